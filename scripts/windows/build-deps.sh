#!/usr/bin/env bash
# Builds SDL2, libepoxy and libpng for 64-bit Windows with MinGW-w64 from
# Debian's own source packages, at the versions Debian 12 ships, into a cache
# outside the clone (rebuilt only when a version or this script changes).
# Prints the prefix on its last line. zlib comes from libz-mingw-w64-dev.
# Each library is built with only what the game uses, the three side by side
# (JOBS, default the number of cores, parallel jobs each). One build at a time
# per cache; a finished build removes the other stamps' prefixes, but not one
# that a build of the game holds (a shared flock on its .complete).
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
# The files' contents, not their paths: every clone of the same commit shares a stamp.
key="$key$(cat "$0" "$here/../../cmake/toolchains/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-12)"
stamp=$(printf '%s' "$key" | sha256sum | cut -c1-16)
prefix=$cache/mingw64-$stamp
mkdir -p "$cache"
exec 8>"$cache/.lock"
flock 8

# Removes what older stamps left: unfinished work and prefixes no build holds.
prune() {
  local old
  for old in "$cache"/work-* "$cache"/mingw64-*; do
    [ -e "$old" ] && [ "$old" != "$prefix" ] || continue
    if [ -f "$old/.complete" ]; then
      (flock -n -x 7 || exit 1; rm -rf "$old") 7<"$old/.complete" || continue
    else
      rm -rf "$old"
    fi
  done
}
if [ -f "$prefix/.complete" ]; then
  prune
  echo "$prefix"
  exit 0
fi

work=$cache/work-$stamp
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
jobs=${JOBS:-$(nproc)}

# The three source packages in one call; each is unpacked beside its tarballs.
spec=()
for p in "${packages[@]}"; do spec+=("$p=$(version_of "$p")"); done
(cd "$work" && apt-get source --download-only "${spec[@]}" >"$work/fetch.log" 2>&1) || true
source_of() {  # package -> extracted upstream source folder
  local p=$1 v upstream orig
  v=$(version_of "$p")
  upstream=${v%-*}
  upstream=${upstream#*:}
  orig=$(ls "$work/${p}_${upstream}.orig.tar."* 2>/dev/null | head -n 1)
  [ -n "$orig" ] || { cat "$work/fetch.log" >&2; echo "no source for $p $v" >&2; exit 1; }
  mkdir -p "$work/$p"
  tar -xf "$orig" -C "$work/$p" --strip-components=1
  echo "$work/$p"
}

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake"
       -DOSSUVANE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

# SDL with the subsystems the game calls: windows with OpenGL, audio, game
# controllers (XInput, DirectInput, raw input), events, timers and threads.
# No 2-D renderer, haptics, HID drivers, sensors, power, locale, Vulkan, GLES,
# disk audio or test library; one shared library.
build_sdl2() {
  local src=$1
  cmake -S "$src" -B "$work/sdl2-build" "${cross[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_RENDER=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF \
    -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_DISKAUDIO=OFF
  cmake --build "$work/sdl2-build" -j"$jobs"
  cmake --install "$work/sdl2-build"
}

# libpng: the shared library only, no tests or tools.
build_png() {
  local src=$1
  cmake -S "$src" -B "$work/png-build" "${cross[@]}" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include
  cmake --build "$work/png-build" -j"$jobs"
  cmake --install "$work/png-build"
}

# libepoxy: the WGL side only, no tests or docs.
build_epoxy() {
  local src=$1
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
    --buildtype release -Dtests=false -Ddocs=false -Degl=no -Dglx=no -Dx11=false
  ninja -C "$work/epoxy-build" -j"$jobs" install
}

# Side by side: SDL's long configure runs on one core while the others compile.
names=(sdl2 png epoxy)
srcdirs=()
for p in libsdl2 libpng1.6 libepoxy; do
  dir=$(source_of "$p") || exit 1
  srcdirs+=("$dir")
done
pids=()
for i in "${!names[@]}"; do
  "build_${names[i]}" "${srcdirs[i]}" >"$work/${names[i]}.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  wait "${pids[i]}" || { tail -n 40 "$work/${names[i]}.log" >&2; echo "building ${names[i]} failed" >&2; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1

printf '%s\n' "$key" >"$prefix/versions.txt"
rm -rf "$work"
touch "$prefix/.complete"
prune
echo "$prefix"
