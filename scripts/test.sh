#!/usr/bin/env bash
# All tests: install what is missing, build with the sanitizers, run every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAN_TESTS=ON -DZAN_SANITIZE=ON >/dev/null
cmake --build "$top/build-test"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ctest --test-dir "$top/build-test" --output-on-failure -j "$(nproc)" "$@"
