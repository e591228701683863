#!/usr/bin/env bash
# All tests: install what is missing, then build and run every test twice, with the
# sanitizers and as a plain optimised build. Arguments go to each ctest run.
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

"$top/scripts/install-deps.sh"
sanitizer_suite "$@"
release_suite "$@"
