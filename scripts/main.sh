#!/usr/bin/env bash
# The main job: install what is missing, build, and show what the reference host is for on the
# bundled sample: list a DCX, take a page out, fix it and put it back, delete a page, and move the
# document to a multi-page TIFF and back. With arguments, runs the reference host with them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build"
tool="$top/build/bin/zanhost"
if [ $# -gt 0 ]; then
  exec "$tool" "$@"
fi
demo="$top/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
step() { printf '\n== %s\n' "$1"; }

step "List the pages of the bundled DCX"
"$tool" info "$top/samples/sample.dcx"

step "Work on a copy: take page 2 out as a PCX file"
cp "$top/samples/sample.dcx" "$demo/archive.dcx"
"$tool" extract "$demo/archive.dcx" 2 "$demo/page"
extracted=$(ls "$demo"/page-*.pcx)

step "Fix page 2 (recode it as a 1-bit fax page at 200 dpi) and replace it"
"$tool" render "$demo/archive.dcx" 2 "$demo/page2.png"
"$tool" make --bits 1 --dpi 200 "$demo/page2-fixed.pcx" "$demo/page2.png"
"$tool" replace "$demo/archive.dcx" 2 "$demo/page2-fixed.pcx"

step "Put the original page 2 back as page 3, then delete page 1"
"$tool" insert "$demo/archive.dcx" 3 "$extracted"
"$tool" delete "$demo/archive.dcx" 1
"$tool" info "$demo/archive.dcx"

step "Convert the document to one multi-page TIFF, and the TIFF back to a DCX"
"$tool" render "$demo/archive.dcx" 1- "$demo/archive.tif"
"$tool" make "$demo/from-tiff.dcx" "$demo/archive.tif"
"$tool" info "$demo/from-tiff.dcx"

step "Outputs, in build/demo/"
echo "  archive.dcx      the edited copy of samples/sample.dcx (2 pages)"
echo "  ${extracted##*/}       page 2 as it was, coded bytes unchanged"
echo "  page2.png        page 2 rendered to PNG"
echo "  page2-fixed.pcx  page 2 as a 1-bit page at 200 dpi, now page 1 of archive.dcx"
echo "  archive.tif      archive.dcx as a multi-page TIFF (the 1-bit page in CCITT Group 4)"
echo "  from-tiff.dcx    archive.tif as a DCX again"
