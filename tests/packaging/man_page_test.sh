#!/usr/bin/env bash
# The manual page is a real one: the sections a reader looks for, a section for every command
# the program lists, no warning from groff, and no line over 80 columns at MANWIDTH=80.
#   man_page_test.sh MAN_PAGE ZANHOST
set -euo pipefail
page=$1 zanhost=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "\.SH $section" "$page" || fail "no section $section"
done
for name in $("$zanhost" --help | sed -n '/^commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'); do
  grep -qx "\.SS $name" "$page" || fail "no section for the command $name"
done
warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
# Bold and underline come as overstrikes (a character, a backspace, a character): count one.
long=$(MANWIDTH=80 man -l "$page" 2>/dev/null | sed 's/.\x08//g' | awk 'length($0) > 80')
[ -z "$long" ] || fail "lines over 80 columns: $long"
echo "the manual page is sound"
