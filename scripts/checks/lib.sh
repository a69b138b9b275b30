# Sourced by every scripts/checks/<name>.sh. scripts/test.sh runs a check
# from the repository root with a home and XDG folders of its own, headless
# video and audio, and OSSUVANE_WORK set to a scratch folder of its own; the
# check's output goes to a log that is shown only when it fails.
#   pass TEXT          one check held: "ok TEXT" (test.sh counts these lines;
#                      a check that passes nothing fails)
#   fail TEXT          the check failed: says why and stops the script
#   progress K N       K of N steps done, shown while a long check runs
#   reference_verify   the path of the release build's --verify report
set -euo pipefail

: "${OSSUVANE_WORK:=build-test/manual/$(basename "$0" .sh)}"
mkdir -p "$OSSUVANE_WORK"
work=$OSSUVANE_WORK
version=$(sed -n 's/^project(ossuvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

pass() { printf 'ok %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
progress() { printf 'progress %s/%s\n' "$1" "$2"; }

# The verification report of the release build, made once per test run and
# shared by the checks that compare against it.
reference_verify() {
  local report=build-test/verify-O2.txt
  if [ ! -s "$report" ]; then
    build/ossuvane --verify 2>"$report.part" >/dev/null || { cat "$report.part" >&2; fail "--verify exited non-zero"; }
    mv "$report.part" "$report"
  fi
  printf '%s\n' "$report"
}
