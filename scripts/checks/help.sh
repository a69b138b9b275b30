#!/usr/bin/env bash
# --help and --version: their exact answers on standard output, every option
# of --help described in the README.
. scripts/checks/lib.sh

build/ossuvane --level 9 --help >"$work/help.txt" 2>"$work/help-err.txt" || fail "--help exited non-zero"
[ ! -s "$work/help-err.txt" ] || fail "--help wrote to standard error"
pass "--help answers on standard output alone"
grep -q '^  --help ' "$work/help.txt" || fail "--help does not list itself"
for option in $(grep -oE '^  --[a-z-]+' "$work/help.txt"); do
  grep -q -- "$option" README.md || fail "$option is in --help but not in the README"
done
pass "every option of --help is in the README"
[ "$(build/ossuvane --time nan --version 2>&1)" = "ossuvane $version" ] || fail "--version does not print ossuvane $version"
pass "--version prints ossuvane $version"
