#!/usr/bin/env bash
# The verification run: 22 lines on standard error, every route won, every
# idle run lost, the same bytes whatever other options are given.
. scripts/checks/lib.sh

report=$(reference_verify)
cat "$report"
build/ossuvane --verify 2>/dev/null >"$work/verify-stdout.txt"
[ ! -s "$work/verify-stdout.txt" ] || fail "--verify wrote to standard output"
[ "$(wc -l <"$report")" -eq 22 ] || fail "--verify printed $(wc -l <"$report") lines, expected 22"
pass "--verify prints 22 lines on standard error alone"
[ "$(grep -c '^VERIFY level=[1-4] route=[0-3] phase=Won ' "$report")" -eq 10 ] || fail "not every route was won"
[ "$(grep -c '^VERIFY level=[1-4] idle death ' "$report")" -eq 4 ] || fail "not every idle run was lost"
pass "every route won, every idle run lost"
[ "$(grep -c '^PORT stage=' "$report")" -eq 4 ] || fail "missing PORT lines"
[ "$(grep -c '^GRAVITY hp=' "$report")" -eq 4 ] || fail "missing GRAVITY lines"
pass "the port and gravity lines"
build/ossuvane --level 2 --verify --time 5 2>"$work/verify-options.txt"
cmp "$report" "$work/verify-options.txt" || fail "--verify with other options printed different bytes"
pass "--verify with other options prints the same bytes"
