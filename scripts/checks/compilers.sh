#!/usr/bin/env bash
# The verification and the corpus give the same bytes from the g++ -O0 build
# of the headless verifier (build-O0) and the clang++ -O1 one of the
# sanitizer tree (build-sanitize, with AddressSanitizer and UBSan) as from
# the g++ -O2 release build.
. scripts/checks/lib.sh

report=$(reference_verify)
for b in O0 sanitize; do
  verifier=build-$b/ossuvane_verify
  [ -x "$verifier" ] || fail "$verifier was not built"
  name=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "build-$b/CMakeCache.txt")
  name=${name##*/}
  "$verifier" --verify 2>"$work/verify-$b.txt" || true
  cmp "$report" "$work/verify-$b.txt" || { diff "$report" "$work/verify-$b.txt" || true; fail "the $b build's verification differs"; }
  pass "the $name build-$b verifier's verification is the release build's"
  "$verifier" --check tests/replays/*.ossrep 2>"$work/corpus-$b.txt" || { cat "$work/corpus-$b.txt"; fail "the $b build does not check the corpus"; }
  pass "the $name build-$b verifier checks the corpus"
done
