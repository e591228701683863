#!/usr/bin/python3
"""Container operations against the disk and the peers: a table of ratios and peak memory.

    bench/run_benchmarks.py [--runs N] [--build DIR] [--work DIR] [--skip-build] [--rows WORD...] [--cpus LIST]

Builds the project (Release, into build-bench/ unless --build names another folder), makes
the anchor files from the committed fax page tests/fixtures/fax_page.pcx (1728 x 2200 at
1 bit), and times each operation of the reference host zanhost against its yardstick in
the same run: cp or cat of the same bytes, split of them into as many files as pages, tiffcp
and netpbm for make and render, curl for http reads (piped into split for http extract), and
Pillow and ImageMagick where they are installed; bench_driver edits times the driver alone
(built-in table, a host's own table, "mem:") against cp. Each pair runs N times (5 unless
given), ours and the yardstick in turn; the table shows medians, their ratio, the goal, and
the peak resident memory and the bytes and calls of reading and writing of one run of ours
(from /proc/PID/io).

Anchor files, in a temporary folder removed at the end (or --work DIR, kept):
    fax200.dcx       200 copies of the fax page (25 MB)
    fax20.dcx        20 copies, for the peers
    smallN.dcx       N pages of 30 lines cut from the fax page with netpbm, N = 1000, 4000, 16000
    pcx/NNN.pcx      200 copies of the fax page as PCX files, joined into one DCX
    small_pcx/NNNNN.pcx  16000 copies of the small page as PCX files; the first 1000, 4000, 16000 joined
    g4x200.tif       the fax page as a Group 4 TIFF page (netpbm), 200 times (tiffcp), for make

Each row is a function of its own (row_...); --rows WORD... runs only those whose name holds
one of the words. --cpus LIST (e.g. 1-3,6) keeps this script and everything it starts, ours and
the yardsticks alike, on those cores: on a virtual machine whose cores do not run at one speed
(some share their hardware with other guests), a process that lands on a slow core is slower by
half again, which moves a median more than the differences measured. Run by hand; the test
command does not run it.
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
    os.makedirs(os.path.join(work, "small_pcx"), exist_ok=True)
    for i in range(SMALL_COUNTS[-1]):
        with open(os.path.join(work, "small_pcx", "%05d.pcx" % i), "wb") as out:
            out.write(small)
    g4_tiff(work)
    return len(fax), len(small)


def g4_tiff(work):
    """The fax page as a Group 4 TIFF page by netpbm, copied 200 times into one file by tiffcp."""
    page = os.path.join(work, "g4.tif")
    subprocess.run("pcxtoppm %s | ppmtopgm | pamthreshold -simple | pamtopnm | pamtotiff -g4 > %s" % (FAX_PAGE, page),
                   shell=True, check=True, stderr=subprocess.DEVNULL)
    subprocess.run(["tiffcp"] + [page] * 200 + [os.path.join(work, "g4x200.tif")], check=True)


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


def pillow_python():
    """A Python that has Pillow: this one, else Debian's (where the build installs python3-pil), else None."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import PIL"],
                                                     stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def start_http(root):
    proc = subprocess.Popen([sys.executable, SERVERS, "http", root], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(proc.stdout.readline())
    return proc, "http://127.0.0.1:%d/" % port


class Bench:
    """What every row needs: the run count, the work folder, zanhost, the table."""

    def __init__(self, runs, work, bin_dir, table, env):
        self.runs, self.work, self.bin_dir, self.table, self.env = runs, work, bin_dir, table, env
        self.zanhost = os.path.join(bin_dir, "zanhost")
        self.server = None

    def w(self, *names):
        return os.path.join(self.work, *names)

    def tool(self, *a, env=None):
        return lambda: run([self.zanhost] + list(a), env=env or self.env)

    def clean_out(self):
        shutil.rmtree(self.w("out"), ignore_errors=True)
        os.makedirs(self.w("out"))

    def fresh(self, source, target="edit.dcx"):
        """Copies source to target untimed, so that every run edits the same file."""
        return lambda: shutil.copyfile(self.w(source), self.w(target))

    def growth(self, name, per_page, goal=1.3):
        """A note on how the time per page grew from the first page count to the last."""
        counts = sorted(per_page)
        g = per_page[counts[-1]] / per_page[counts[0]]
        self.table.note("  growth %d -> %d" % (counts[0], counts[-1]),
                        "%s: time per page x%.2f (linear: about 1; goal <= %g: %s)"
                        % (name, g, goal, "met" if g <= goal else "NOT MET"))


def split_into(b, source, files):
    """split of the same bytes into as many files as pages: the disk's cost of extract."""
    return lambda: run(["split", "-a", "5", "-n", str(files), b.w(source), b.w("out/split-")])


# ---- Reading: info and extract. ----

def row_info_fax200(b):
    a, y = pair(b.runs, b.tool("info", b.w("fax200.dcx")), lambda: run(["cat", b.w("fax200.dcx")]))
    b.table.add("info fax200", a, y, "cat", goal_peak=8 * MIB)


def row_info_small16000(b):
    small16 = b.w("small16000.dcx")
    a, y = pair(b.runs, b.tool("info", small16), lambda: run(["cat", small16]))
    b.table.add("info small16000", a, y, "cat", goal_ratio=4, goal_peak=8 * MIB)


def row_extract_fax200(b):
    a, y = pair(b.runs, b.tool("extract", b.w("fax200.dcx"), "1-", b.w("out/p")), split_into(b, "fax200.dcx", 200),
                before=b.clean_out)
    b.table.add("extract 200 pages of fax200", a, y, "split", goal_ratio=1.2, goal_peak=8 * MIB)


def row_extract_small(b):
    per_page = {}
    for n in SMALL_COUNTS:
        source = "small%d.dcx" % n
        a, y = pair(b.runs, b.tool("extract", b.w(source), "1-", b.w("out/p")), split_into(b, source, n),
                    before=b.clean_out)
        per_page[n] = median(a) / n
        b.table.add("extract %d pages of small%d" % (n, n), a, y, "split", goal_ratio=1.2, goal_peak=8 * MIB,
                    note="%.2f us per page" % (per_page[n] * 1e6))
    b.growth("extract", per_page)


# ---- Editing in place: every run edits a fresh copy, made untimed. ----

def row_delete_fax200(b):
    a, y = pair(b.runs, b.tool("delete", b.w("edit.dcx"), "1"), lambda: run(["cp", b.w("fax200.dcx"), b.w("copy.dcx")]),
                before=b.fresh("fax200.dcx"))
    after = os.path.getsize(b.w("fax200.dcx")) - 4 * 1025 - b.fax_bytes
    b.table.add("delete page 1 of fax200", a, y, "cp", goal_ratio=2, note="bytes after page 1: %.1f MB" % (after / MB))


def row_delete_half_small(b):
    per_page = {}
    for n in SMALL_COUNTS:
        a, y = pair(b.runs, b.tool("delete", b.w("edit.dcx"), "1-%d" % (n // 2)),
                    lambda: run(["cp", b.w("small%d.dcx" % n), b.w("copy.dcx")]), before=b.fresh("small%d.dcx" % n))
        per_page[n] = median(a) / (n // 2)
        b.table.add("delete pages 1-%d of small%d" % (n // 2, n), a, y, "cp",
                    note="%.2f us per page deleted" % (per_page[n] * 1e6))
    b.growth("delete half", per_page, goal=2)


def edit_rows(b, label, argv_after_file):
    """One edit of each small file, on a local path and on "mem:", against cp of the file: the
    compaction moves every page after the edited one, so the time per page of the file shows growth."""
    for prefix in ("", "mem:"):
        per_page = {}
        for n in SMALL_COUNTS:
            a, y = pair(b.runs, b.tool(argv_after_file[0], prefix + b.w("edit.dcx"), *argv_after_file[1:]),
                        lambda: run(["cp", b.w("small%d.dcx" % n), b.w("copy.dcx")]), before=b.fresh("small%d.dcx" % n))
            per_page[n] = median(a) / n
            b.table.add("%s%s of small%d" % (prefix, label, n), a, y, "cp", goal_ratio=3,
                        note="%.3f us per page of the file" % (per_page[n] * 1e6))
        b.growth(prefix + label, per_page)


def row_delete_page1_small(b):
    edit_rows(b, "delete page 1", ["delete", "1"])


def row_replace_page100_small(b):
    edit_rows(b, "replace page 100", ["replace", "100", b.w("small.pcx")])


def row_driver_edits(b):
    """The same two edits through the driver's entry points (bench_driver edits): the built-in table,
    a host's own table and "mem:", each against cp of a file of the same size."""
    out = subprocess.run([os.path.join(b.bin_dir, "bench_driver"), "edits"], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    cp = {}
    for n in SMALL_COUNTS:
        cp[n] = median([run(["cp", b.w("small%d.dcx" % n), b.w("copy.dcx")]) for _ in range(b.runs)])
    per_page = {}
    for line in out.splitlines():
        _, io, step, pages, seconds = line.split()
        n, t = int(pages), float(seconds)
        per_page.setdefault((io, step), {})[n] = t / n
        ratio = t / cp[n]
        b.table.note("driver %s %s, %d pages" % (io, step, n), "%.1f ms, %.2fx cp of small%d (goal <= 3x: %s)"
                     % (t * 1e3, ratio, n, "met" if ratio <= 3 else "NOT MET"))
    for (io, step), pp in per_page.items():
        b.growth("driver %s %s" % (io, step), pp)


# ---- Writing: join, make. ----

def row_join_200(b):
    inputs = [b.w("pcx/%03d.pcx" % i) for i in range(200)]
    a, y = pair(b.runs, b.tool("join", b.w("out/joined.dcx"), *inputs),
                lambda: run(["cat"] + inputs, stdout=b.w("out/joined.cat")), before=b.clean_out)
    b.table.add("join 200 PCX", a, y, "cat", goal_ratio=1.5)


def row_join_small(b):
    per_page = {}
    for n in SMALL_COUNTS:
        inputs = [b.w("small_pcx/%05d.pcx" % i) for i in range(n)]
        a, y = pair(b.runs, b.tool("join", b.w("out/joined.dcx"), *inputs),
                    lambda: run(["cat"] + inputs, stdout=b.w("out/joined.cat")), before=b.clean_out)
        per_page[n] = median(a) / n
        b.table.add("join %d small PCX" % n, a, y, "cat", goal_ratio=2, note="%.2f us per page" % (per_page[n] * 1e6))
    b.growth("join", per_page)


def row_make_g4(b):
    a, y = pair(b.runs, b.tool("make", b.w("out/made.dcx"), b.w("g4x200.tif")),
                lambda: run(["tiffcp", "-c", "g4", b.w("g4x200.tif"), b.w("out/copy.tif")]), before=b.clean_out)
    b.table.add("make from 200-page G4 TIFF", a, y, "tiffcp", goal_ratio=1, goal_peak=16 * MIB)


def row_render_fax(b):
    netpbm = lambda: run(["sh", "-c", 'pcxtoppm "$1" | pnmtopng > "$2"', "sh", FAX_PAGE, b.w("out/netpbm.png")])
    for ext in ("png", "tif"):
        a, y = pair(b.runs, b.tool("render", FAX_PAGE, "1", b.w("out/page." + ext)), netpbm, before=b.clean_out)
        b.table.add("render the fax page to %s" % ext.upper(), a, y, "pcxtoppm|pnmtopng", goal_ratio=0.1)


# ---- Reading over http, the codec, and the peers. ----

def row_http(b):
    if not have("curl"):
        b.table.note("http", "curl is not installed")
        return
    b.server, url = start_http(b.work)
    url200 = url + "fax200.dcx"
    cache = b.w("cache")
    net = dict(b.env, ZAN_INTERNET_CACHE_DIR=cache)

    def empty_cache():
        shutil.rmtree(cache, ignore_errors=True)
        b.clean_out()

    curl = lambda: run(["curl", "-s", "-o", "/dev/null", url200])
    # Extract writes the bytes it fetched into 200 files: its yardstick downloads them and
    # splits them into as many (split cannot count a pipe's size, so the piece size is given).
    piece = -(-os.path.getsize(b.w("fax200.dcx")) // 200)
    curl_split = lambda: run(["bash", "-c", "set -o pipefail; curl -s \"$1\" | split -a 5 -b %d - \"$2\"" % piece,
                              "curl_split", url200, b.w("out/split-")])
    for label, argv, yard, yard_name in (("info", ["info", url200], curl, "curl"),
                                         ("extract", ["extract", url200, "1-", b.w("out/p")], curl_split,
                                          "curl|split")):
        a, y = pair(b.runs, b.tool(*argv, env=net), yard, before=empty_cache)
        b.table.add("http %s fax200, cold" % label, a, y, yard_name, goal_ratio=2)
        run([b.zanhost, "info", url200], env=net)
        a, y = pair(b.runs, b.tool(*argv, env=net), yard, before=b.clean_out)
        b.table.add("http %s fax200, warm" % label, a, y, yard_name, goal_ratio=2)


def row_codec(b):
    """The codec against Pillow's decoder, each timed inside its own process."""
    codec = subprocess.run([os.path.join(b.bin_dir, "bench_rle_codec"), "50", FAX_PAGE], check=True,
                           stdout=subprocess.PIPE, text=True).stdout
    ours_ms = float(codec.split(":")[1].split()[0])
    python = pillow_python()
    if python is None:
        b.table.note("decode the fax page", "ours %.3f ms; Pillow is not installed" % ours_ms)
        return
    pillow = ("import statistics, time\nfrom PIL import Image\nt = []\nfor _ in range(20):\n"
              "    s = time.perf_counter(); Image.open(%r).load(); t.append(time.perf_counter() - s)\n"
              "print(statistics.median(t) * 1e3)\n" % FAX_PAGE)
    pillow_ms = float(subprocess.run([python, "-c", pillow], check=True, stdout=subprocess.PIPE,
                                     text=True).stdout)
    b.table.note("decode the fax page", "ours %.3f ms, Pillow %.3f ms: %.1fx faster (keep 3.5x or more: %s)"
                 % (ours_ms, pillow_ms, pillow_ms / ours_ms, "met" if pillow_ms / ours_ms >= 3.5 else "NOT MET"))


def row_peers(b):
    """The peers on a 20-page fax."""
    fax20 = b.w("fax20.dcx")
    ours20 = []
    for _ in range(b.runs):
        b.clean_out()
        ours20.append(run([b.zanhost, "extract", fax20, "1-", b.w("out/p")]))
    python = pillow_python()
    if python is not None:
        script = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                  "for i in range(im.n_frames):\n    im.seek(i); im.save('%s-%d.pcx' % (sys.argv[2], i))\n")
        peer = [run([python, "-c", script, fax20, b.w("out/pil")]) for _ in range(b.runs)]
        b.table.add("extract fax20: Pillow", ours20, peer, "Pillow")
    if have("convert"):
        peer = [run(["convert", fax20, b.w("out/im-%d.pcx")]) for _ in range(b.runs)]
        b.table.add("extract fax20: ImageMagick", ours20, peer, "convert")


# The rows in the order the table shows them; --rows picks some by a part of their name.
ROWS = [row_info_fax200, row_info_small16000, row_extract_fax200, row_extract_small, row_delete_fax200,
        row_delete_half_small, row_delete_page1_small, row_replace_page100_small, row_driver_edits, row_join_200,
        row_join_small, row_make_g4, row_render_fax, row_http, row_codec, row_peers]


def cpu_list(text):
    """The cores of a list such as 1-3,6."""
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(TOP, "build-bench"))
    parser.add_argument("--work")
    parser.add_argument("--skip-build", action="store_true")
    parser.add_argument("--rows", nargs="*", help="only the rows whose function name holds one of these words")
    parser.add_argument("--cpus", help="cores for every process of the run, as taskset takes them (1-3,6)")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, cpu_list(args.cpus))
    runs = max(1, args.runs)
    rows = [r for r in ROWS if not args.rows or any(word in r.__name__ for word in args.rows)]

    if not args.skip_build:
        subprocess.run(["cmake", "-S", TOP, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", args.build], check=True, stdout=subprocess.DEVNULL)
    bin_dir = os.path.join(args.build, "bin")
    global PEAK_RUN
    PEAK_RUN = os.path.join(bin_dir, "bench_peak_run")

    work = args.work or tempfile.mkdtemp(prefix="zan_bench_")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
        env.pop(name, None)
    b = Bench(runs, work, bin_dir, Table(), env)
    try:
        b.fax_bytes, small_bytes = make_anchors(work)
        pinned = " (this run on cores %s)" % args.cpus if args.cpus else ""
        print("%d cores%s; fax page %d bytes, small page %d bytes; %d runs each, medians"
              % (os.cpu_count(), pinned, b.fax_bytes, small_bytes, runs))
        print()
        for row in rows:
            row(b)
        b.table.print()
    finally:
        if b.server:
            b.server.send_signal(signal.SIGKILL)
            b.server.wait()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
