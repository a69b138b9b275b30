#!/usr/bin/env bash
# Builds SDL2, libepoxy and libpng for 64-bit Windows with MinGW-w64 from
# Debian's own source packages, at the versions Debian 12 ships, into a cache
# outside the clone (rebuilt only when a version or this script changes).
# Prints the prefix on its last line. zlib comes from libz-mingw-w64-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${OSSUVANE_THIRDPARTY:-/var/tmp/ossuvane-thirdparty}
triple=x86_64-w64-mingw32
packages=(libsdl2 libepoxy libpng1.6)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Source entries for the release this machine runs (binary entries only, here).
sources=/etc/apt/sources.list.d/ossuvane-src.sources
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package: libsdl2'; then
  . /etc/os-release
  "${sudo_cmd[@]}" tee "$sources" >/dev/null <<EOT
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $VERSION_CODENAME-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOT
  "${sudo_cmd[@]}" apt-get update >/dev/null
fi

# The version of each package's binary we build against on Linux pins its source.
version_of() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1; }
key=$(for p in "${packages[@]}"; do printf '%s=%s ' "$p" "$(version_of "$p")"; done)
key="$key$(sha256sum "$0" "$here/../../cmake/toolchains/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-12)"
stamp=$(printf '%s' "$key" | sha256sum | cut -c1-16)
prefix=$cache/mingw64-$stamp
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$stamp
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
jobs=$(nproc)

fetch() {  # package -> extracted upstream source folder
  local p=$1 v upstream
  v=$(version_of "$p")
  upstream=${v%-*}
  upstream=${upstream#*:}
  (cd "$work" && apt-get source --download-only "$p=$v" >/dev/null 2>&1 || true)
  local orig
  orig=$(ls "$work/${p}_${upstream}.orig.tar."* 2>/dev/null | head -n 1)
  [ -n "$orig" ] || { echo "no source for $p $v" >&2; exit 1; }
  mkdir -p "$work/$p"
  tar -xf "$orig" -C "$work/$p" --strip-components=1
  echo "$work/$p"
}

cross=(-DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake"
       -DOSSUVANE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

src=$(fetch libsdl2)
cmake -S "$src" -B "$work/sdl2-build" "${cross[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF >"$work/sdl2.log" 2>&1
cmake --build "$work/sdl2-build" -j"$jobs" >>"$work/sdl2.log" 2>&1 || { tail -n 40 "$work/sdl2.log"; exit 1; }
cmake --install "$work/sdl2-build" >>"$work/sdl2.log" 2>&1

src=$(fetch libpng1.6)
cmake -S "$src" -B "$work/png-build" "${cross[@]}" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include \
  >"$work/png.log" 2>&1
cmake --build "$work/png-build" -j"$jobs" >>"$work/png.log" 2>&1 || { tail -n 40 "$work/png.log"; exit 1; }
cmake --install "$work/png-build" >>"$work/png.log" 2>&1

src=$(fetch libepoxy)
cat >"$work/meson-cross.txt" <<EOT
[binaries]
c = '$triple-gcc-posix'
ar = '$triple-gcc-ar-posix'
strip = '$triple-strip'
windres = '$triple-windres'
pkg-config = 'false'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOT
meson setup "$work/epoxy-build" "$src" --cross-file "$work/meson-cross.txt" --prefix "$prefix" \
  --buildtype release -Dtests=false -Ddocs=false -Degl=no -Dglx=no -Dx11=false >"$work/epoxy.log" 2>&1 \
  || { tail -n 40 "$work/epoxy.log"; exit 1; }
ninja -C "$work/epoxy-build" -j"$jobs" install >>"$work/epoxy.log" 2>&1 || { tail -n 40 "$work/epoxy.log"; exit 1; }

printf '%s\n' "$key" >"$prefix/versions.txt"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
