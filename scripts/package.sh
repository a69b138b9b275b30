#!/usr/bin/env bash
# Builds the Debian package of the game with CPack: a release build in
# build-package/, installed under /usr, dependencies from the shared
# libraries it uses. Prints the path of the .deb on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
ls -1t build-package/*.deb | head -n 1
