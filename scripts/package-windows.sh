#!/usr/bin/env bash
# Builds the Windows game (scripts/windows/build-deps.sh for its libraries)
# and packs it: build-windows/ossuvane-<version>-windows-x64.zip (the game,
# the DLLs it loads, the README and the bundled libraries' licences) and,
# with Debian's nsis, build-windows/ossuvane-<version>-windows-x64-setup.exe.
# Prints the two files' paths. OSSUVANE_INSTALLER_COMPRESSOR (zlib, bzip2 or
# lzma) overrides the installer's solid LZMA: the test command packs with zlib,
# the same installer in a tenth of the time.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(ossuvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
prefix=$(scripts/windows/build-deps.sh | tail -n 1)
# Held while packing: a build of newer libraries leaves it in place.
exec 9<"$prefix/.complete"
flock -s 9
build=build-windows
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" -DOSSUVANE_WINDOWS_DEPS="$prefix" \
  -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target ossuvane >/dev/null
name=ossuvane-$version-windows-x64
stage=$build/$name
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
cp README.md "$stage/README.md"
mkdir -p "$stage/licences"
cp /usr/share/doc/libsdl2-2.0-0/copyright "$stage/licences/SDL2.txt"
cp /usr/share/doc/libepoxy0/copyright "$stage/licences/libepoxy.txt"
cp /usr/share/doc/libpng16-16/copyright "$stage/licences/libpng.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
# The same tree gives the same archive: the last commit's time on every file.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$stage" -exec touch -h -d "@$stamp" {} +
zip_file=$PWD/$build/$name.zip
rm -f "$zip_file"
(cd "$build" && find "$name" -type f | LC_ALL=C sort | zip -q -X -@ "$zip_file")
setup=$PWD/$build/$name-setup.exe
compressor=()
if [ -n "${OSSUVANE_INSTALLER_COMPRESSOR:-}" ]; then
  compressor=("-XSetCompressor /FINAL $OSSUVANE_INSTALLER_COMPRESSOR")
fi
makensis -V2 "${compressor[@]}" -DVERSION="$version" -DSTAGE="$(realpath "$stage")" -DOUT="$setup" data/windows/installer.nsi >/dev/null
echo "$zip_file"
echo "$setup"
