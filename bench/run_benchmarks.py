#!/usr/bin/python3
"""Container operations against the disk and the peers: a table of ratios and peak memory.

    bench/run_benchmarks.py [--runs N] [--build DIR] [--work DIR] [--skip-build]

Builds the project (Release, into build-bench/ unless --build names another folder), makes
the anchor files from the committed fax page tests/fixtures/fax_page.pcx (1728 x 2200 at
1 bit), and times each operation of the reference host zanhost against its yardstick in
the same run: cp or cat of the same bytes, curl for http reads, and Pillow and ImageMagick
where they are installed. Each pair runs N times (5 unless given), ours and the yardstick
in turn; the table shows medians, their ratio, the goal, and the peak resident memory and
the bytes and calls of reading and writing of one run of ours (from /proc/PID/io).

Anchor files, in a temporary folder removed at the end (or --work DIR, kept):
    fax200.dcx       200 copies of the fax page (25 MB)
    fax20.dcx        20 copies, for the peers
    faxN.tif         N copies in CCITT Group 4 (netpbm and tiffcp), N = 20, 200, for make
    smallN.dcx       N pages of 30 lines cut from the fax page with netpbm, N = 1000, 4000, 16000
    pcx/NNN.pcx      200 copies of the fax page as PCX files, joined into one DCX

Run by hand; the test command does not run it.
"""
import argparse
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAX_PAGE = os.path.join(TOP, "tests", "fixtures", "fax_page.pcx")
SERVERS = os.path.join(TOP, "tests", "support", "servers.py")
SMALL_COUNTS = (1000, 4000, 16000)
MB = 1e6
MIB = 1 << 20


def write_dcx(path, pages):
    """A DCX of the given page files' bytes, its table as large as the pages need (1024 at least)."""
    capacity = max(1024, len(pages))
    offset = 4 * (capacity + 1)
    table = [0x3ADE68B1]
    for page in pages:
        table.append(offset)
        offset += len(page)
    table += [0] * (capacity + 1 - len(table))
    with open(path, "wb") as out:
        out.write(struct.pack("<%dI" % len(table), *table))
        for page in pages:
            out.write(page)


def small_page(work):
    """Lines 300 to 329 of the fax page, cut by netpbm: a page of about 2 KB."""
    cut = ("pcxtoppm %s | pamcut -top 300 -height 30 | ppmtopgm | pamthreshold -simple | pamtopnm | ppmtopcx"
           % FAX_PAGE)
    data = subprocess.run(cut, shell=True, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    with open(os.path.join(work, "small.pcx"), "wb") as out:
        out.write(data)
    return data


def make_anchors(work):
    with open(FAX_PAGE, "rb") as f:
        fax = f.read()
    write_dcx(os.path.join(work, "fax200.dcx"), [fax] * 200)
    write_dcx(os.path.join(work, "fax20.dcx"), [fax] * 20)
    small = small_page(work)
    for n in SMALL_COUNTS:
        write_dcx(os.path.join(work, "small%d.dcx" % n), [small] * n)
    os.makedirs(os.path.join(work, "pcx"), exist_ok=True)
    for i in range(200):
        shutil.copyfile(FAX_PAGE, os.path.join(work, "pcx", "%03d.pcx" % i))
    return len(fax), len(small)


def make_fax_tiffs(work):
    """fax20.tif and fax200.tif: the fax page in CCITT Group 4, 20 and 200 times (netpbm, tiffcp)."""
    page = os.path.join(work, "fax_page.tif")
    cut = ("pcxtoppm %s | ppmtopgm | pamthreshold -simple | pamtopnm | pamtotiff -g4 > %s" % (FAX_PAGE, page))
    subprocess.run(cut, shell=True, check=True, stderr=subprocess.DEVNULL)
    for n in (20, 200):
        subprocess.run(["tiffcp"] + [page] * n + [os.path.join(work, "fax%d.tif" % n)], check=True)


def add_fax_image_rows(table, runs, zanhost, w):
    """render of the fax page to PNG and TIFF against netpbm, make from Group 4 TIFFs against tiffcp.
    Every run writes a new file: replacing one makes ext4 write the new one out at once (auto_da_alloc)."""
    def no_outputs():
        for name in ("out/page.png", "out/page.tif", "out/netpbm.png", "out/made.dcx", "out/copy.tif"):
            if os.path.exists(w(name)):
                os.remove(w(name))

    netpbm = lambda: run(["sh", "-c", "pcxtoppm %s | pnmtopng > %s" % (FAX_PAGE, w("out/netpbm.png"))])
    for ext in ("png", "tif"):
        a, b = pair(runs, lambda: run([zanhost, "render", FAX_PAGE, "1", w("out/page." + ext)]), netpbm,
                    before=no_outputs)
        table.add("render the fax page to %s" % ext.upper(), a, b, "pcxtoppm|pnmtopng", goal_ratio=0.1)
    make_fax_tiffs(w(""))
    for n in (20, 200):
        a, b = pair(runs, lambda: run([zanhost, "make", w("out/made.dcx"), w("fax%d.tif" % n)]),
                    lambda: run(["tiffcp", w("fax%d.tif" % n), w("out/copy.tif")]), before=no_outputs)
        table.add("make from fax%d.tif (Group 4)" % n, a, b, "tiffcp", goal_ratio=1, goal_peak=16 * MIB)


class Run:
    """One finished process: seconds, peak resident bytes, and its reading and writing."""

    def __init__(self, seconds, peak, io):
        self.seconds, self.peak, self.io = seconds, peak, io


PEAK_RUN = None  # bench_peak_run of the build, set by main()


def run(cmd, env=None, stdout=None, check=True):
    """Runs cmd through bench_peak_run: a child of this script would count the script's own memory
    as its peak (Linux keeps the peak of the process that forked it), so the launcher forks it."""
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    fd, report = tempfile.mkstemp(prefix="zan_peak_")
    os.close(fd)
    try:
        start = time.perf_counter()
        proc = subprocess.run([PEAK_RUN, report] + list(cmd), stdout=out, stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
        counts = {}
        with open(report) as f:
            for line in f:
                name, value = line.split(":")
                counts[name] = int(value)
    finally:
        os.unlink(report)
        if stdout:
            out.close()
    if check and proc.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), proc.stderr.decode(errors="replace")))
    peak = counts.pop("peak", 0)
    return Run(seconds, peak, counts)


def pair(runs, ours, yardstick, before=None):
    """Medians of ours and of the yardstick, run in turn; before() runs untimed ahead of each."""
    a, b = [], []
    for _ in range(runs):
        if before:
            before()
        a.append(ours())
        if before:
            before()
        b.append(yardstick())
    return a, b


def median(results):
    return statistics.median(r.seconds for r in results)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, ours, yard, yard_name, goal_ratio=None, goal_peak=None, note=""):
        o, y = median(ours), median(yard)
        ratio = o / y if y > 0 else float("inf")
        peak = max(r.peak for r in ours)
        io = ours[-1].io
        met = []
        if goal_ratio is not None:
            met.append(ratio <= goal_ratio)
        if goal_peak is not None:
            met.append(peak < goal_peak)
        goal = []
        if goal_ratio is not None:
            goal.append("<= %gx" % goal_ratio)
        if goal_peak is not None:
            goal.append("< %d MB" % (goal_peak // MIB))
        self.rows.append([
            name, "%.1f" % (o * 1e3), "%s %.1f" % (yard_name, y * 1e3), "%.2fx" % ratio, " ".join(goal) or "-",
            ("met" if all(met) else "NOT MET") if met else "-", "%.1f" % (peak / MIB),
            "%.1f / %.1f" % (io.get("rchar", 0) / MB, io.get("wchar", 0) / MB) if io else "-",
            "%d" % (io.get("syscr", 0) + io.get("syscw", 0)) if io else "-", note])

    def note(self, name, text):
        self.rows.append([name, "-", "-", "-", "-", "-", "-", "-", "-", text])

    def print(self):
        head = ["operation", "ours ms", "yardstick ms", "ratio", "goal", "", "peak MiB", "read / written MB",
                "r+w calls", "note"]
        rows = [head] + self.rows
        widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
        for k, r in enumerate(rows):
            print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
            if k == 0:
                print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


def have(program):
    return shutil.which(program) is not None


def have_pillow():
    return subprocess.run([sys.executable, "-c", "import PIL"], stderr=subprocess.DEVNULL).returncode == 0


def start_http(root):
    proc = subprocess.Popen([sys.executable, SERVERS, "http", root], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(proc.stdout.readline())
    return proc, "http://127.0.0.1:%d/" % port


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(TOP, "build-bench"))
    parser.add_argument("--work")
    parser.add_argument("--skip-build", action="store_true")
    args = parser.parse_args()
    runs = max(1, args.runs)

    if not args.skip_build:
        subprocess.run(["cmake", "-S", TOP, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", args.build], check=True, stdout=subprocess.DEVNULL)
    bin_dir = os.path.join(args.build, "bin")
    zanhost = os.path.join(bin_dir, "zanhost")
    global PEAK_RUN
    PEAK_RUN = os.path.join(bin_dir, "bench_peak_run")

    work = args.work or tempfile.mkdtemp(prefix="zan_bench_")
    os.makedirs(work, exist_ok=True)
    server = None
    try:
        fax_bytes, small_bytes = make_anchors(work)
        w = lambda name: os.path.join(work, name)
        print("%d cores; fax page %d bytes, small page %d bytes; %d runs each, medians"
              % (os.cpu_count(), fax_bytes, small_bytes, runs))
        print()
        table = Table()
        env = dict(os.environ)
        for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
            env.pop(name, None)

        def tool(*a, **k):
            return lambda: run([zanhost] + list(a), env=k.get("env", env))

        def clean_out():
            shutil.rmtree(w("out"), ignore_errors=True)
            os.makedirs(w("out"))

        # Reading: info, and extract of every page.
        a, b = pair(runs, tool("info", w("fax200.dcx")), lambda: run(["cat", w("fax200.dcx")]))
        table.add("info fax200", a, b, "cat", goal_peak=8 * MIB)
        a, b = pair(runs, tool("extract", w("fax200.dcx"), "1-", w("out/p")),
                    lambda: run(["cp", w("fax200.dcx"), w("out/copy.dcx")]), before=clean_out)
        table.add("extract 200 pages of fax200", a, b, "cp", goal_ratio=2)
        small16 = w("small16000.dcx")
        a, b = pair(runs, tool("info", small16), lambda: run(["cat", small16]))
        table.add("info small16000", a, b, "cat", goal_ratio=3, goal_peak=8 * MIB)

        # Editing in place: every run edits a fresh copy, made untimed.
        def fresh(source):
            return lambda: shutil.copyfile(w(source), w("edit.dcx"))

        a, b = pair(runs, tool("delete", w("edit.dcx"), "1"), lambda: run(["cp", w("fax200.dcx"), w("copy.dcx")]),
                    before=fresh("fax200.dcx"))
        after = os.path.getsize(w("fax200.dcx")) - 4 * 1025 - fax_bytes
        table.add("delete page 1 of fax200", a, b, "cp", goal_ratio=2,
                  note="bytes after page 1: %.1f MB" % (after / MB))
        per_page = {}
        for n in SMALL_COUNTS:
            a, b = pair(runs, tool("delete", w("edit.dcx"), "1-%d" % (n // 2)),
                        lambda: run(["cp", w("small%d.dcx" % n), w("copy.dcx")]), before=fresh("small%d.dcx" % n))
            per_page[n] = median(a) / (n // 2)
            table.add("delete pages 1-%d of small%d" % (n // 2, n), a, b, "cp",
                      note="%.2f us per page deleted" % (per_page[n] * 1e6))
        growth = per_page[SMALL_COUNTS[-1]] / per_page[SMALL_COUNTS[0]]
        table.note("  growth 1000 -> 16000", "time per page x%.2f (linear: about 1; goal <= 2: %s)"
                   % (growth, "met" if growth <= 2 else "NOT MET"))

        # Writing: join 200 PCX files into one DCX, against cat of the inputs into one file.
        inputs = [w("pcx/%03d.pcx" % i) for i in range(200)]
        a, b = pair(runs, tool("join", w("out/joined.dcx"), *inputs),
                    lambda: run(["cat"] + inputs, stdout=w("out/joined.cat")), before=clean_out)
        table.add("join 200 PCX", a, b, "cat", goal_ratio=1.5)

        # http over loopback, cold (empty cache) and warm (filled), against curl.
        if have("curl"):
            server, url = start_http(work)
            url200 = url + "fax200.dcx"
            cache = w("cache")
            net = dict(env, ZAN_INTERNET_CACHE_DIR=cache)

            def empty_cache():
                shutil.rmtree(cache, ignore_errors=True)
                clean_out()

            curl = lambda: run(["curl", "-s", "-o", "/dev/null", url200])
            for label, argv in (("info", ["info", url200]), ("extract", ["extract", url200, "1-", w("out/p")])):
                a, b = pair(runs, tool(*argv, env=net), curl, before=empty_cache)
                table.add("http %s fax200, cold" % label, a, b, "curl", goal_ratio=2)
                run([zanhost, "info", url200], env=net)
                a, b = pair(runs, tool(*argv, env=net), curl, before=clean_out)
                table.add("http %s fax200, warm" % label, a, b, "curl", goal_ratio=2)
        else:
            table.note("http", "curl is not installed")

        # Fax pages as images: render to PNG and TIFF, make from Group 4 TIFFs.
        if all(have(p) for p in ("pcxtoppm", "pnmtopng", "pamtotiff", "tiffcp")):
            clean_out()
            add_fax_image_rows(table, runs, zanhost, w)
        else:
            table.note("render and make", "netpbm or tiffcp is not installed")

        # The codec against Pillow's decoder, each timed inside its own process.
        codec = subprocess.run([os.path.join(bin_dir, "bench_rle_codec"), "50", FAX_PAGE], check=True,
                               stdout=subprocess.PIPE, text=True).stdout
        ours_ms = float(codec.split(":")[1].split()[0])
        if have_pillow():
            pillow = ("import statistics, time\nfrom PIL import Image\nt = []\nfor _ in range(20):\n"
                      "    s = time.perf_counter(); Image.open(%r).load(); t.append(time.perf_counter() - s)\n"
                      "print(statistics.median(t) * 1e3)\n" % FAX_PAGE)
            pillow_ms = float(subprocess.run([sys.executable, "-c", pillow], check=True, stdout=subprocess.PIPE,
                                             text=True).stdout)
            table.note("decode the fax page", "ours %.3f ms, Pillow %.3f ms: %.1fx faster (keep 3.5x or more: %s)"
                       % (ours_ms, pillow_ms, pillow_ms / ours_ms, "met" if pillow_ms / ours_ms >= 3.5 else "NOT MET"))
        else:
            table.note("decode the fax page", "ours %.3f ms; Pillow is not installed" % ours_ms)

        # The peers on a 20-page fax.
        fax20 = w("fax20.dcx")
        ours20 = []
        for _ in range(runs):
            clean_out()
            ours20.append(run([zanhost, "extract", fax20, "1-", w("out/p")]))
        if have_pillow():
            script = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                      "for i in range(im.n_frames):\n    im.seek(i); im.save('%s-%d.pcx' % (sys.argv[2], i))\n")
            peer = [run([sys.executable, "-c", script, fax20, w("out/pil")]) for _ in range(runs)]
            table.add("extract fax20: Pillow", ours20, peer, "Pillow")
        if have("convert"):
            peer = [run(["convert", fax20, w("out/im-%d.pcx")]) for _ in range(runs)]
            table.add("extract fax20: ImageMagick", ours20, peer, "convert")

        table.print()
    finally:
        if server:
            server.send_signal(signal.SIGKILL)
            server.wait()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
