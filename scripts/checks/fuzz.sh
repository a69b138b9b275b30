#!/usr/bin/env bash
# Every libFuzzer target in tests/fuzz (built with AddressSanitizer and UBSan
# in the sanitizer tree, build-sanitize, or in FUZZ_BUILD): first its whole
# seed corpus replayed, then new inputs for an equal share of FUZZ_SECONDS
# (default 60 CPU-seconds for all targets together), the targets side by
# side on the cores there are. A finding fails the run and leaves its input
# under build-test/.../fuzz/<name>/.
. scripts/checks/lib.sh

tree=${FUZZ_BUILD:-build-sanitize}
budget=${FUZZ_SECONDS:-60}
sources=(tests/fuzz/*.cpp)
count=${#sources[@]}
share=$(( budget / count > 0 ? budget / count : 1 ))
jobs=${JOBS:-$(nproc)}

fuzz_one() {
  local name=$1 seeds=tests/fuzz/corpus/$1 found=$work/fuzz/$1
  rm -rf "$found"
  mkdir -p "$found/corpus"
  [ -d "$seeds" ] || { echo "fuzz target $name has no seed corpus in $seeds"; return 1; }
  "$tree/fuzz_$name" -runs=0 -max_len=16384 -artifact_prefix="$found/" "$seeds" >"$found/replay.txt" 2>&1 \
    || { tail -n 60 "$found/replay.txt"; echo "fuzz target $name fails on its seed corpus; see $found/"; return 1; }
  "$tree/fuzz_$name" -max_total_time="$share" -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$found/" "$found/corpus" "$seeds" >"$found/log.txt" 2>&1 \
    || { tail -n 60 "$found/log.txt"; echo "fuzz target $name found a fault; its input is in $found/"; return 1; }
  local runs
  runs=$(grep -o 'number_of_executed_units: [0-9]*' "$found/log.txt" | grep -o '[0-9]*$' || true)
  pass "fuzz $name: $(ls "$seeds" | wc -l) seeds replayed, ${runs:-?} inputs in $share s, no finding"
}

running=0 done_count=0 failed=0
for source in "${sources[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1)) done_count=$((done_count + 1))
    progress "$done_count" "$count"
  fi
  fuzz_one "$(basename "$source" .cpp)" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1)) done_count=$((done_count + 1))
  progress "$done_count" "$count"
done
[ "$failed" -eq 0 ] || fail "a fuzz target failed"
