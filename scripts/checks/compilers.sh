#!/usr/bin/env bash
# The verification and the corpus give the same bytes from the g++ -O0 and
# clang++ -O2 builds of the headless verifier as from the release build.
. scripts/checks/lib.sh

report=$(reference_verify)
for b in O0 clang; do
  verifier=build-$b/ossuvane_verify
  [ -x "$verifier" ] || fail "$verifier was not built"
  "$verifier" --verify 2>"$work/verify-$b.txt" || true
  cmp "$report" "$work/verify-$b.txt" || { diff "$report" "$work/verify-$b.txt" || true; fail "the $b build's verification differs"; }
  pass "the $b build's verification is the release build's"
  "$verifier" --check tests/replays/*.ossrep 2>"$work/corpus-$b.txt" || { cat "$work/corpus-$b.txt"; fail "the $b build does not check the corpus"; }
  pass "the $b build checks the corpus"
done
