#!/usr/bin/env bash
# Installs what is missing to build and run the game (scripts/install-deps.sh
# play), builds the game alone and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
# A folder configured by another generator is configured afresh.
if [ -f build/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt; then
  rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF \
  -DOSSUVANE_SANITIZE=OFF -DOSSUVANE_FUZZ=OFF >/dev/null
cmake --build build --target ossuvane -j"$(nproc)"
exec build/ossuvane --continue "$@"
