#!/usr/bin/env bash
# The manual pages of section 3 (doc/man/): groff formats each without a warning, every
# name the driver, the core library and the memory module export is documented in one of
# them, and each page's SEE ALSO names only pages that exist.
#   manual_pages_test.sh LIBRARY_DIR SOURCE_DIR
set -euo pipefail
libraries=$1 pages=$2/doc/man
fail() { echo "FAIL: $*" >&2; exit 1; }
status=0

for page in "$pages"/*.3; do
  warnings=$(groff -t -ww -man -z "$page" 2>&1) || fail "groff cannot format $(basename "$page")"
  [ -z "$warnings" ] || { echo "FAIL: $(basename "$page"): $warnings" >&2; status=1; }
  # Every page named under SEE ALSO exists, here or (zanhost) in section 1.
  sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page" | sed -n 's/^\.BR \([a-z-]*\) (\([0-9]\)).*/\1.\2/p' |
    while read -r ref; do
      [ "$ref" = zanhost.1 ] || [ -f "$pages/$ref" ] || { echo "FAIL: $(basename "$page") refers to $ref" >&2; exit 1; }
    done || status=1
done

for library in libznpcx.so libzntiffn.so libznramn.so; do
  names=$(nm -D --defined-only "$libraries/$library" | awk '$2 ~ /^[TW]$/ {print $3}')
  [ -n "$names" ] || fail "$library exports nothing"
  for name in $names; do
    grep -qw -- "$name" "$pages"/*.3 || { echo "FAIL: $name ($library) appears in no manual page" >&2; status=1; }
  done
done
exit $status
