#!/usr/bin/env bash
# All tests: install what is missing, then build and run every test three times: with
# the sanitizers, as a plain optimised build, and built for 32-bit Windows (mingw-w64)
# under Wine. Arguments go to each ctest run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# run_suite FOLDER BUILD_TYPE SANITIZE [CTEST_ARGS...]: configures and builds one
# build folder of the tests, then runs them.
run_suite() {
  local folder=$top/$1 type=$2 sanitize=$3
  shift 3
  cmake -S "$top" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZAN_TESTS=ON \
    -DZAN_SANITIZE="$sanitize" >/dev/null
  cmake --build "$folder"
  ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" "$@"
}

# AddressSanitizer and UndefinedBehaviorSanitizer, unoptimised.
sanitizer_suite() {
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    run_suite build-test Debug ON "$@"
}

# Optimised without sanitizers, linked as the main job links (Debian's --as-needed).
release_suite() {
  run_suite build-release-test Release OFF "$@"
}

# The same tests built for Windows: each program runs under Wine through the build's
# wine_run.sh, in a Wine prefix inside the build folder (made at the first run) with one
# persistent wineserver, ended here. The cases of tests/linux_only_cases.txt stay out. The
# C host's outputs are compared with those of the optimised Linux build's.
windows_suite() {
  local folder=$top/build-test-windows
  cmake -S "$top" -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DZAN_TESTS=ON -DZAN_LINUX_TEST_BUILD="$top/build-release-test" >/dev/null
  cmake --build "$folder"
  trap 'WINEPREFIX="$top/build-test-windows/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
  local linux_only
  linux_only=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$top/tests/linux_only_cases.txt" | paste -sd'|')
  ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" -E "$linux_only" "$@"
}

"$top/scripts/install-deps.sh"
sanitizer_suite "$@"
release_suite "$@"
windows_suite "$@"
