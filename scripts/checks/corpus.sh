#!/usr/bin/env bash
# Every journal in tests/replays replays to its stored hashes (a rules change
# re-records them with scripts/record-corpus.sh and bumps RULES_VERSION); the
# pilot's journal records and plays back as a timed demo.
. scripts/checks/lib.sh

build/ossuvane --check tests/replays/*.ossrep 2>"$work/corpus.txt" || { cat "$work/corpus.txt"; fail "a corpus journal no longer checks"; }
cat "$work/corpus.txt"
pass "$(ls tests/replays/*.ossrep | wc -l) corpus journals check"
journal=$work/pilot-L1.ossrep
build/ossuvane --record-pilot "$journal" --level 1 2>"$work/record.txt"
grep -qx "RECORD $journal level=1 frames=2489 phase=Won t=19.94" "$work/record.txt" || { cat "$work/record.txt"; fail "--record-pilot"; }
pass "--record-pilot journals the pilot's win of level 1"
build/ossuvane --timedemo "$journal" --frames 3 2>"$work/timedemo.txt" || { cat "$work/timedemo.txt"; fail "--timedemo"; }
grep -Eq '^TIMEDEMO frames=3 seconds=[0-9.]+ fps=[0-9.]+ median=[0-9.]+ms p95=[0-9.]+ms build=[0-9.]+ms$' "$work/timedemo.txt" \
  || { cat "$work/timedemo.txt"; fail "no TIMEDEMO line"; }
pass "--timedemo plays the journal back"
