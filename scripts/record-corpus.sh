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
for level in 1 2 3 4; do
  build/ossuvane --record-pilot "tests/replays/L$level-route0.ossrep" --level "$level" --route 0
done
build/ossuvane --record-pilot tests/replays/L4-route3.ossrep --level 4 --route 3
OSSUVANE_CORPUS_DIR=$PWD/tests/replays build/test_app --gtest_filter=AppJournal.SyntheticPlayReplaysToTheSameState >/dev/null
build/ossuvane --check tests/replays/*.ossrep
