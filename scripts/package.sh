#!/usr/bin/env bash
# Makes the Debian package of the game with CPack and prints the path of the
# .deb on its last line.
#   scripts/package.sh            a release build of its own in build-package/
#   scripts/package.sh build      the release build tree build/ as it is built
# Every file's time is the last commit's (SOURCE_DATE_EPOCH), so one tree
# gives the same .deb byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-}
if [ -z "$tree" ]; then
  scripts/install-deps.sh test >/dev/null
  tree=build-package
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF \
    -DOSSUVANE_SANITIZE=OFF -DOSSUVANE_FUZZ=OFF >/dev/null
  cmake --build "$tree" -j"$(nproc)" >/dev/null
fi
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$tree/CMakeCache.txt" || { echo "$tree is not a release build" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
(cd "$tree" && rm -rf _CPack_Packages && cpack -G DEB >cpack.log 2>&1) || { cat "$tree/cpack.log" >&2; exit 1; }
ls -1t "$tree"/*.deb | head -n 1
