# Sourced by every scripts/checks/<name>.sh. scripts/test.sh runs a check
# from the repository root with a home and XDG folders of its own, headless
# video and audio, and OSSUVANE_WORK set to a scratch folder of its own; the
# check's output goes to a log that is shown only when it fails.
#   pass TEXT          one check held: "ok TEXT" (test.sh counts these lines;
#                      a check that passes nothing fails)
#   fail TEXT          the check failed: says why and stops the script
#   progress K N       K of N steps done, shown while a long check runs
#   reference_verify   the path of the release build's --verify report
#   same_corpus_check NAME COMMAND...
#                      COMMAND --check on the corpus gives the release build's
#                      lines (NAME: the build, in messages); prints the count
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

# The corpus checked by another build (COMMAND, e.g. under an emulator), line
# for line as the release build checks it; prints how many journals held.
same_corpus_check() {
  local name=$1 journals=(tests/replays/*.ossrep tests/replays/previous-build/*.ossrep)
  shift
  local own=$work/corpus-${name//[^A-Za-z0-9]/-}.txt reference=$work/corpus-release.txt
  "$@" --check "${journals[@]}" 2>"$own" || { cat "$own" >&2; fail "the $name build does not check the corpus"; }
  build/ossuvane --check "${journals[@]}" 2>"$reference" || { cat "$reference" >&2; fail "the release build does not check the corpus"; }
  cmp -s "$reference" "$own" || { diff "$reference" "$own" >&2 || true; fail "the $name build's corpus check differs"; }
  grep -c ' ok ' "$own"
}
