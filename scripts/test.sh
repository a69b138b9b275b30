#!/usr/bin/env bash
# The whole test suite, from the project root: installs what is missing
# (scripts/install-deps.sh test), makes every build it uses with the options
# it needs stated below, whatever the build folders' caches hold, and runs the
# sections in order. Each section prints one line with its time; its whole
# output goes to build-test/logs/<n>-<name>.log and is shown only when it
# fails. The line before the last gives each suite's count, the last line is
# "N passed, M failed"; the status is 0 only when nothing failed.
#
# The kinds of section:
#   step NAME TAG COMMAND...               a step the rest needs; its failure stops the run
#   build NAME DIR TARGET CMAKE-OPTION...  configure DIR (Ninja) and build TARGET, as a step
#   tests NAME SUITE DIR [CTEST-OPTION...] ctest in DIR (no tests found is a failure)
#   check NAME SCRIPT                      runs scripts/checks/SCRIPT.sh
#   early NAME DIR TARGET CMAKE-OPTION...  a build started now beside what follows,
#   await DIR                              reported here (see `early` below)
# A new section is ONE line below, e.g.
#   check "board server" board
# with its body in scripts/checks/board.sh: executable, `. scripts/checks/lib.sh`
# first (it says what a check gets), one `pass "..."` per thing that held,
# `fail "..."` when one does not; a check that passes nothing fails. The
# packages it needs go in the test list of scripts/install-deps.sh.
#
# JOBS (default: the number of cores) and FUZZ_SECONDS (default 60, shared
# by all fuzz targets) can be set in the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
work=$root/build-test
logs=$work/logs

rm -rf "$work"
mkdir -p "$logs"
# Each section's temporary folder (TMPDIR) is its own, in one the run makes
# and removes at its end; a test suite that leaves anything in its folder
# fails. The names are short: a socket's path has at most 107 bytes.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ossuvane.XXXXXX")

# Headless GL: SDL's offscreen driver on Mesa's software rasteriser.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
# Mesa's compiled shaders are kept for the run in one folder that every
# section and every game a test starts share: tests give each game a home of
# its own, where it would compile every shader again (LLVM's work, a second
# or two of each start). The run starts with it empty.
export MESA_SHADER_CACHE_DIR=$work/mesa-shader-cache
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# The leak checker walks each thread's dynamic TLS as it tracked it through
# __tls_get_addr; with Mesa's drivers loaded and unloaded that record goes
# stale and the checker itself crashes at exit. Static TLS is still scanned.
export ASAN_OPTIONS="intercept_tls_get_addr=0"
export JOBS=$jobs
# A compiler cache speeds up a second run; nothing needs it.
launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=
if command -v ccache >/dev/null; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

section_count=0 passed=0 failed=0
suites=()
declare -A suite_count

duration() { local s=$1; if [ "$s" -ge 60 ]; then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' "$s"; fi; }
report() { printf '%-52s %s\n' "$1" "$2"; }
count() {  # SUITE N: N more passed in SUITE
  [ -n "${suite_count[$1]+set}" ] || { suites+=("$1"); suite_count[$1]=0; }
  suite_count[$1]=$((suite_count[$1] + $2))
  passed=$((passed + $2))
}
summary() {
  local line="" s
  for s in "${suites[@]}"; do line+="${line:+, }$s ${suite_count[$s]}"; done
  echo "${line:-nothing ran}"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

# Starts a command as section NAME, with its output in the section's log, in
# a home with XDG folders of its own so no run reads or writes the real
# records, replays, screenshots or settings. Sets $log, $pid and $began; the
# section's end time goes to $log.end.
start_section() {
  local name=$1 tag=$2; shift 2
  section_count=$((section_count + 1))
  local id; id=$(printf '%02d-%s' "$section_count" "$tag")
  log=$logs/$id.log
  local home=$work/homes/$id
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/state" "$home/runtime" "$work/$id" \
    "$scratch/$section_count"
  chmod 700 "$home/runtime"
  began=$EPOCHSECONDS
  (
    export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
    export XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime OSSUVANE_WORK=$work/$id
    export TMPDIR=$scratch/$section_count
    trap 'echo "$EPOCHSECONDS" >"$log.end"' EXIT
    "$@"
  ) </dev/null >"$log" 2>&1 &
  pid=$!
}

# Waits for section NAME (PID, LOG, BEGAN as start_section set them); sets
# $status and $took. Meanwhile the latest "k/n" of its log (Ninja, ctest or a
# check's `progress`) is shown in place on a terminal, elsewhere once a minute.
watch_section() {
  local name=$1 pid=$2 log=$3 began=$4 every=60 next shown="" at
  if [ -t 1 ]; then every=1; fi
  next=$((EPOCHSECONDS + every))
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.25
    if [ -s "$log.start" ]; then began=$(<"$log.start"); fi
    if [ "$EPOCHSECONDS" -ge "$next" ]; then
      next=$((EPOCHSECONDS + every))
      at=$(tail -c 8192 "$log" | grep -oE '^(\[ *[0-9]+/[0-9]+\]| *[0-9]+/[0-9]+ Test|progress [0-9]+/[0-9]+)' \
        | tail -n 1 | grep -oE '[0-9]+/[0-9]+' || true)
      if [ -t 1 ]; then
        printf '\r\033[K%-52s %s %s' "$name" "${at:-...}" "$(duration $((EPOCHSECONDS - began)))"
        shown=yes
      elif [ -n "$at" ]; then
        printf '  %s: %s after %s\n' "$name" "$at" "$(duration $((EPOCHSECONDS - began)))"
      fi
    fi
  done
  if wait "$pid"; then status=0; else status=$?; fi
  if [ -s "$log.start" ]; then began=$(<"$log.start"); fi
  took=$(duration $(($(cat "$log.end" 2>/dev/null || echo "$EPOCHSECONDS") - began)))
  if [ -n "$shown" ]; then printf '\r\033[K'; fi
}

run_section() {  # NAME TAG COMMAND...: sets $log, $status and $took
  start_section "$@"
  watch_section "$1" "$pid" "$log" "$began"
}

configure_and_build() {  # DIR TARGET CMAKE-OPTION...
  local dir=$1 target=$2; shift 2
  # A folder configured by another generator or compiler is configured afresh.
  local compiler=g++ option cached
  for option in "$@"; do
    case $option in -DCMAKE_CXX_COMPILER=*) compiler=${option#*=} ;; esac
  done
  if [ -f "$dir/CMakeCache.txt" ]; then
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
    if ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt" || [ "${cached##*/}" != "$compiler" ]; then
      rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
  fi
  cmake -S . -B "$dir" -G Ninja "$launcher" -DCMAKE_CXX_COMPILER="$compiler" "$@"
  cmake --build "$dir" --target "$target" -j"$jobs"
}

step() {  # NAME TAG COMMAND...: a step the rest needs; its failure stops the run
  run_section "$@"
  step_result "$1"
}
step_result() {  # NAME: reports a step from $status, $took and $log
  local name=$1
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    report "$name" "FAILED after $took"
    echo "  log: ${log#"$root"/}"
    failed=$((failed + 1))
    summary || exit 1
  fi
  report "$name" "$took"
}
build() {  # NAME DIR TARGET CMAKE-OPTION...
  step "$1" "build-$(basename "$2")" configure_and_build "${@:2}"
}

# A build the sections after it do not need starts early, beside them:
# `early NAME DIR TARGET CMAKE-OPTION...` queues it and `await DIR` prints
# its line where it stands, waiting for it if needed. The early builds run
# one after another. With 8 jobs or more they take half the jobs and the
# sections in front keep theirs; with fewer they take all the jobs at the
# lowest priority (the idle scheduling class), so they get only the time
# the sections in front leave idle, and one still going when awaited goes
# on at full priority: moved there as it runs, or where that is not allowed,
# stopped and started again (Ninja keeps what it has built, but the
# compilations under way start over). Its line gives its time since it
# started and how long the sections after it waited for it.
declare -A early_args early_pid early_log early_began early_build
early_last=""
early() {  # NAME DIR TARGET CMAKE-OPTION...
  local dir=$2
  start_section "$1" "build-$(basename "$dir")" in_lane "$early_last" configure_and_build "${@:2}"
  early_args[$dir]=$1 early_pid[$dir]=$pid early_log[$dir]=$log early_began[$dir]=$began
  early_build[$dir]=$(printf '%q ' "${@:2}")
  early_last=$pid
}
in_lane() {  # PID COMMAND...: runs COMMAND in the early lane once the process PID has ended
  local before=$1; shift
  if [ "$jobs" -ge 8 ]; then
    jobs=$(((jobs + 1) / 2))
    JOBS=$jobs
  fi
  while [ -n "$before" ] && kill -0 "$before" 2>/dev/null; do sleep 0.5; done
  # Linux's idle scheduling class where there is one, else the lowest priority.
  if [ "$jobs" -lt 8 ]; then chrt --idle -p 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null; fi
  echo "$EPOCHSECONDS" >"$log.start"
  "$@"
}
descendants() {  # PID: every process PID started, and theirs
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
stop_tree() {  # PID: stops the section PID; a build's Ninja is stopped first, so it tidies up its commands
  local all p ninjas=""
  all=$(descendants "$1")
  for p in $all; do
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = ninja ]; then ninjas+=" $p"; fi
  done
  # shellcheck disable=SC2086
  if [ -n "$ninjas" ]; then kill -TERM $ninjas 2>/dev/null || true; else kill -TERM $all "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
}
raise_tree() {  # PID: moves the section PID and what it started out of the idle class, if allowed
  local p pass
  # Twice: what Ninja started while the first pass went on is caught by the second.
  for pass in 1 2; do
    for p in "$1" $(descendants "$1"); do
      if ! { chrt --other -p 0 "$p" && renice -n 0 -p "$p"; } >/dev/null 2>&1; then
        if kill -0 "$p" 2>/dev/null; then return 1; fi
      fi
    done
  done
}
await() {  # DIR
  local dir=$1
  log=${early_log[$dir]}
  if [ "$jobs" -lt 8 ] && kill -0 "${early_pid[$dir]}" 2>/dev/null && ! raise_tree "${early_pid[$dir]}"; then
    stop_tree "${early_pid[$dir]}"
    (
      trap 'echo "$EPOCHSECONDS" >"$log.end"' EXIT
      if [ ! -s "$log.start" ]; then echo "$EPOCHSECONDS" >"$log.start"; fi
      echo "(going on at full priority)"
      eval "configure_and_build ${early_build[$dir]}"
    ) </dev/null >>"$log" 2>&1 &
    early_pid[$dir]=$!
  fi
  local asked=$EPOCHSECONDS
  watch_section "${early_args[$dir]}" "${early_pid[$dir]}" "$log" "${early_began[$dir]}"
  unset "early_pid[$dir]"
  # Its time since it started early, and how long the sections after it waited for it.
  took="$took (started early; waited $(duration $((EPOCHSECONDS - asked))))"
  step_result "${early_args[$dir]}"
}
# A run that stops early stops the early builds too.
stop_early() {
  local p
  for p in "${early_pid[@]}"; do
    if kill -0 "$p" 2>/dev/null; then stop_tree "$p"; fi
  done
  rm -rf "$scratch"
}
trap stop_early EXIT

# The tests that draw on Mesa's software rasteriser (resource "gl", see
# CMakeLists.txt) share a quarter as many slots as there are jobs, so they
# do not crowd each other off the cores; two at least, or on a small machine
# they run one after another while the other cores wait for them.
gl_slots=$(( (jobs + 3) / 4 ))
if [ "$gl_slots" -lt 2 ]; then gl_slots=2; fi
printf '{"version": {"major": 1, "minor": 0}, "local": [{"gl": [{"id": "0", "slots": %d}]}]}\n' "$gl_slots" \
  >"$work/resources.json"

tests() {  # NAME SUITE DIR [CTEST-OPTION...]
  local name=$1 suite=$2 dir=$3; shift 3
  run_section "$name" "$suite" ctest --test-dir "$dir" --no-tests=error --output-on-failure -j"$jobs" \
    --resource-spec-file "$work/resources.json" "$@"
  local line total bad
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")
  bad=$(sed -nE 's/.*passed, ([0-9]+) tests? failed.*/\1/p' <<<"$line")
  if [ -z "$line" ] || [ "$total" -eq 0 ]; then total=0 bad=1; fi
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  # What the tests made in their temporary folder, they remove.
  local left left_note=""
  left=$(cd "$scratch/$section_count" && ls -A | head -n 5 | tr '\n' ' ')
  if [ -n "$left" ]; then
    echo "left in the temporary folder: $left" >>"$log"
    left_note=", files left in the temporary folder"
  fi
  # ctest counts a skipped test as passed; it is said apart.
  local skipped skip_note=""
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log" || true)
  if [ "$skipped" -gt 0 ]; then skip_note=", $skipped skipped"; fi
  count "$suite" $((total - bad - skipped))
  if [ "$bad" -ne 0 ] || [ -n "$left" ]; then
    # ctest pads its result lines with dots past 200 columns: shown with three.
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Passed|\*\*\*Skipped)|^ +Start +[0-9]+: ' "$log" | sed -E 's/ \.{4,}/ .../' | tail -n 200
    failed=$((failed + bad))
    if [ -n "$left" ]; then failed=$((failed + 1)); fi
    report "$name" "$((total - bad - skipped)) passed$skip_note, $bad FAILED$left_note $took"
    echo "  log: ${log#"$root"/}"
  else
    report "$name" "$((total - skipped)) passed$skip_note $took"
  fi
}

check() {  # NAME SCRIPT
  local name=$1 script=scripts/checks/$2.sh
  run_section "$name" "$2" "$script"
  local ok
  ok=$(grep -c '^ok ' "$log" || true)
  if [ "$status" -eq 0 ] && [ "$ok" -gt 0 ]; then
    count checks "$ok"
    report "$name" "$ok passed $took"
  else
    tail -n 60 "$log"
    [ "$ok" -gt 0 ] || echo "$script passed nothing"
    count checks "$ok"
    failed=$((failed + 1))
    report "$name" "$ok passed, FAILED $took"
    echo "  log: ${log#"$root"/}"
  fi
}

step "packages (scripts/install-deps.sh test)" packages scripts/install-deps.sh test
# The game's code at -O2, as it ships; the test programs' own sources at -Og,
# with gtest's header precompiled.
build "release build (g++, game -O2, tests -Og)" build all -DCMAKE_BUILD_TYPE=Release \
  -DOSSUVANE_TEST_OPTIMIZATION=-Og -DOSSUVANE_TEST_OPTIMIZATION_WALKS= -DOSSUVANE_BOARD_OPTIMIZATION= \
  -DOSSUVANE_TEST_PCH=ON -DOSSUVANE_TESTS=ON -DOSSUVANE_BENCH=ON -DOSSUVANE_SANITIZE=OFF -DOSSUVANE_FUZZ=OFF
# One sanitized tree, with clang++, which compiles it in half g++'s time:
# the game's code at -O1 with line tables only (-g1, enough for the reports),
# the tests' own sources at -O0 but for the two suites whose own code walks
# whole scenes (-O1), the board's server and client, which mostly wait, at
# -O0 too, and libFuzzer's coverage in the pure libraries, so the fuzz
# targets and the clang++ verifier come from it as well.
early "sanitizer build (clang++ -O1, tests -O0, fuzz)" build-sanitize all -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DOSSUVANE_TEST_OPTIMIZATION=-O0 \
  -DOSSUVANE_TEST_OPTIMIZATION_WALKS=-O1 -DOSSUVANE_BOARD_OPTIMIZATION=-O0 -DOSSUVANE_TEST_PCH=ON \
  -DOSSUVANE_SANITIZE=ON -DOSSUVANE_FUZZ=ON -DOSSUVANE_TESTS=ON -DOSSUVANE_BENCH=OFF
early "g++ -O0 verifier build" build-O0 ossuvane_verify -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF -DOSSUVANE_SANITIZE=OFF -DOSSUVANE_FUZZ=OFF
tests "unit tests" unit build
check "the board on PostgreSQL" board
check "a video export read back with ffprobe and ffmpeg" video
# (variables before a function call reach only that call)
MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410 \
  tests "render tests on a strict OpenGL 4.1 core profile" gl41 build -L test_render
check "help and version" help
check "headless runs load no window, GL, sound or network" headless
check "verification run" verify
check "journal corpus" corpus
check "the same output under a German locale" locale
check "headless capture of every level and on softpipe" capture
check "windowed run under Xvfb" window
check "install, desktop entry and the Debian package" packaging
await build-sanitize
# A fresh tree starts its longest tests first as the release suite measured them.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -s "build-sanitize/$costs" ] && [ -s "build/$costs" ]; then
  mkdir -p "build-sanitize/${costs%/*}" && cp "build/$costs" "build-sanitize/$costs"
fi
tests "sanitizer tests" sanitizer build-sanitize
check "fuzzing: every target in tests/fuzz" fuzz
check "the arm64 verifier under qemu" arm64
check "the Windows build under wine" windows
await build-O0
check "verification across g++ -O2, g++ -O0 and clang++ -O1" compilers

summary
