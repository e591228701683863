#!/usr/bin/env bash
# Builds every Debian package into build/packages/ (an optimised build in build/) and
# checks them with lintian. Arguments go to CMake's configure step (for example
# -DZAN_PACKAGE_MAINTAINER="Name <address>").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$top/build"
rm -rf "$top/build/packages"
(cd "$top/build" && cpack)
lintian --fail-on error,warning "$top"/build/packages/*.deb
ls "$top"/build/packages/*.deb
