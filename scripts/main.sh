#!/usr/bin/env bash
# The main job: install what is missing, build, and run the reference host on the bundled sample
# (its info, and page 1 rendered to a PNG). With arguments, runs the reference host with them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build"
tool="$top/build/bin/zanhost"
if [ $# -gt 0 ]; then
  exec "$tool" "$@"
fi
sample="$top/samples/sample.dcx"
out="$top/build/sample-page1.png"
"$tool" info "$sample"
"$tool" render "$sample" 1 "$out"
echo "Page 1 of samples/sample.dcx is now the PNG $out"
