#!/usr/bin/python3
"""A fax archive to PDF: zanhost render against libtiff's tiff2pdf and img2pdf, and its memory.

    bench/pdf_benchmarks.py [--runs N] [--build DIR] [--work DIR] [--skip-build]

Builds as bench/run_benchmarks.py does (Release, build-bench/ unless --build names another
folder) and makes its anchors from the committed fax page tests/fixtures/fax_page.pcx: the page
alone, and DCX files of 5, 200 and 500 copies. Rows:
    render N pages to PDF        against the two-step route the peers need: render to TIFF
                                 (Group 4), then tiff2pdf, or img2pdf, of that TIFF; the note
                                 gives the three PDFs' sizes (goal: within 2% of theirs) and
                                 the goal is to be faster than the two steps
    render 500 pages vs 5 pages  peak resident memory of each (goal: within 2 MB); 50 pages too,
                                 where the worker threads are as busy as they get
Every PDF is checked with qpdf --check. Run by hand; the test command does not run it.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_benchmarks as rb  # noqa: E402  (the runner, the table and the anchors' writer)

MIB = 1 << 20


def checked(pdf):
    proc = subprocess.run(["qpdf", "--check", pdf], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        sys.exit("qpdf --check fails on %s:\n%s" % (pdf, proc.stdout.decode(errors="replace")))
    return os.path.getsize(pdf)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(rb.TOP, "build-bench"))
    parser.add_argument("--work")
    parser.add_argument("--skip-build", action="store_true")
    args = parser.parse_args()
    runs = max(1, args.runs)
    if not args.skip_build:
        subprocess.run(["cmake", "-S", rb.TOP, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", args.build], check=True, stdout=subprocess.DEVNULL)
    zanhost = os.path.join(args.build, "bin", "zanhost")
    rb.PEAK_RUN = os.path.join(args.build, "bin", "bench_peak_run")
    for program in ("tiff2pdf", "img2pdf", "qpdf"):
        if not shutil.which(program):
            sys.exit("%s is not installed (scripts/packages.txt lists it)" % program)

    work = args.work or tempfile.mkdtemp(prefix="zan_pdf_bench_")
    os.makedirs(work, exist_ok=True)
    w = lambda name: os.path.join(work, name)
    try:
        with open(rb.FAX_PAGE, "rb") as f:
            fax = f.read()
        for n in (5, 50, 200, 500):
            rb.write_dcx(w("fax%d.dcx" % n), [fax] * n)
        print("%d cores; fax page %d bytes; %d runs each, medians" % (os.cpu_count(), len(fax), runs))
        print()
        table = rb.Table()
        sizes = []
        for name, source in (("the fax page", rb.FAX_PAGE), ("fax200", w("fax200.dcx"))):
            ours = lambda: rb.run([zanhost, "-q", "render", source, "1-", w("a.pdf")])
            two_step = "%s -q render %s 1- %s && %s" % (zanhost, source, w("a.tif"), "%s")
            via_tiff2pdf = lambda: rb.run(["sh", "-c", two_step % ("tiff2pdf -o %s %s" % (w("t.pdf"), w("a.tif")))])
            via_img2pdf = lambda: rb.run(["sh", "-c", two_step % ("img2pdf -o %s %s" % (w("i.pdf"), w("a.tif")))])
            a, b = rb.pair(runs, ours, via_tiff2pdf)
            _, c = rb.pair(1, lambda: None, via_img2pdf)
            c += [via_img2pdf() for _ in range(runs - 1)]
            ours_size, t2p_size, i2p_size = checked(w("a.pdf")), checked(w("t.pdf")), checked(w("i.pdf"))
            sizes.append((name, ours_size, t2p_size, i2p_size))
            note = "PDF %d bytes; tiff2pdf's %d (%+.2f%%), img2pdf's %d (%+.2f%%)" % (
                ours_size, t2p_size, 100.0 * (ours_size - t2p_size) / t2p_size, i2p_size,
                100.0 * (ours_size - i2p_size) / i2p_size)
            table.add("render %s to PDF" % name, a, b, "render .tif + tiff2pdf", goal_ratio=1, note=note)
            table.add("render %s to PDF" % name, a, c, "render .tif + img2pdf", goal_ratio=1)
        peaks = {}
        for n in (5, 50, 500):
            peaks[n] = [rb.run([zanhost, "-q", "render", w("fax%d.dcx" % n), "1-", w("p%d.pdf" % n)]) for _ in range(runs)]
            checked(w("p%d.pdf" % n))
        top = {n: max(r.peak for r in peaks[n]) for n in peaks}
        for base in (5, 50):
            grows = top[500] - top[base]
            table.add("render fax500 to PDF", peaks[500], peaks[base], "render fax%d" % base,
                      note="peak %.1f MiB vs %.1f MiB: %+.2f MB (goal: within 2 MB: %s)" % (
                          top[500] / MIB, top[base] / MIB, grows / 1e6, "met" if grows <= 2e6 else "NOT MET"))
        table.print()
        print()
        for name, ours, t2p, i2p in sizes:
            within = abs(ours - t2p) <= 0.02 * t2p and abs(ours - i2p) <= 0.02 * i2p
            print("size of %s: ours %d, tiff2pdf %d, img2pdf %d: within 2%% of both: %s"
                  % (name, ours, t2p, i2p, "met" if within else "NOT MET"))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
