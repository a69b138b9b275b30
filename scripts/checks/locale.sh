#!/usr/bin/env bash
# The same verification and the same command-line errors under a German
# locale, where the decimal point is a comma.
. scripts/checks/lib.sh

[ "$(LC_ALL=de_DE.UTF-8 locale -k decimal_point 2>&1)" = 'decimal_point=","' ] \
  || fail "the de_DE.UTF-8 locale cannot be set (scripts/install-deps.sh test makes it)"
report=$(reference_verify)
LC_ALL=de_DE.UTF-8 build/ossuvane --verify 2>"$work/verify-de.txt" || true
cmp "$report" "$work/verify-de.txt" || { diff "$report" "$work/verify-de.txt" || true; fail "the verification differs under de_DE.UTF-8"; }
pass "the verification is the same under de_DE.UTF-8"
for args in "--time 1.5e39" "--time 1,5" "--time 2.5e-50 --level 0" "--level 5" "--level -2" "--route x" \
            "--time nan" "--time INF" "--frames 1.5"; do
  # shellcheck disable=SC2086
  c=$(LC_ALL=C build/ossuvane $args 2>&1 >/dev/null; echo "status $?")
  # shellcheck disable=SC2086
  de=$(LC_ALL=de_DE.UTF-8 build/ossuvane $args 2>&1 >/dev/null; echo "status $?")
  [ "$c" = "$de" ] || fail "ossuvane $args: '$c' in C, '$de' under de_DE.UTF-8"
  case "$c" in *"status 1") ;; *) fail "ossuvane $args did not fail: $c" ;; esac
  pass "ossuvane $args fails alike in C and de_DE.UTF-8"
done
