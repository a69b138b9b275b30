#!/usr/bin/env bash
# Re-records the journal corpus in tests/replays: one scripted pilot route per
# level and one run of real play driven by synthetic input events. Run it in
# the commit that changes the rules, together with bumping RULES_VERSION in
# src/game/rules.h. Needs a release build in build/. The journals in
# tests/replays/previous-build/ were saved by an earlier build and are never
# re-recorded: they stay as they are, and are refused once the rules change.
set -euo pipefail
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cmake --build build -j"$(nproc)" --target ossuvane test_app
mkdir -p tests/replays
rm -f tests/replays/*.ossrep
# Route 0 of every level (the usage line of --level says how many there
# are), and route 3 of every level whose pilot knows one (the port levels).
levels=$(build/ossuvane --help | sed -n 's/.*level to play, 1\.\.\([0-9]*\).*/\1/p')
for level in $(seq 1 "$levels"); do
  build/ossuvane --record-pilot "tests/replays/L$level-route0.ossrep" --level "$level" --route 0
done
for level in $(build/ossuvane --verify 2>&1 >/dev/null | sed -n 's/^VERIFY level=\([0-9]*\) route=3 .*/\1/p'); do
  build/ossuvane --record-pilot "tests/replays/L$level-route3.ossrep" --level "$level" --route 3
done
OSSUVANE_CORPUS_DIR=$PWD/tests/replays build/test_app --gtest_filter=AppJournal.SyntheticPlayReplaysToTheSameState >/dev/null
build/ossuvane --check tests/replays/*.ossrep
