#!/usr/bin/env bash
# Installs what is missing, builds Ossuvane and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build --target ossuvane -j"$(nproc)"
exec build/ossuvane --continue "$@"
