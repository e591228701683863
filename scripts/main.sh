#!/usr/bin/env bash
# The main job: install what is missing, build, and run the reference host.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build"
"$top/build/bin/zanhost" "$@"
