#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, for one of two uses:
#   scripts/install-deps.sh play   what building and running the game needs
#   scripts/install-deps.sh test   that and what the test command needs
# Idempotent; run as root or with sudo available. The README lists both.
set -euo pipefail

# Building the game (the compiler, CMake with Ninja, the libraries it links)
# and running it (Mesa's OpenGL and EGL drivers).
play=(
  cmake ninja-build g++ pkg-config
  libfmt-dev libglm-dev libpng-dev zlib1g-dev libsdl2-dev libepoxy-dev libtomlplusplus-dev
  # the video export's encoder module (VP9 and Opus in WebM)
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libgl1-mesa-dri libegl-mesa0 libegl1
)
# The test command's tools, by the sections that use them. A new section's
# packages go at the end of this list.
test=(
  # the unit tests and the benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the clang++ verifier build; libFuzzer and the sanitizer runtimes for clang++
  clang libclang-rt-14-dev
  # the windowed run, and the class of its window (xwininfo, xprop)
  xvfb xauth x11-utils
  # the German locale of the locale test, the colour count of the softpipe capture
  locales imagemagick
  # the package and desktop checks (lintian on the .deb); the icon sizes are rasterised from its SVG
  desktop-file-utils appstream dpkg-dev file librsvg2-bin lintian
  # reading an exported video back (ffprobe, ffmpeg)
  ffmpeg
  # the board server, built when these are present (the game never needs
  # them), and the PostgreSQL server its tests start
  libcpp-httplib-dev libsoci-dev libsqlite3-dev libpq-dev nlohmann-json3-dev libsodium-dev postgresql
  # the Windows build (SDL2, libepoxy and libpng built from Debian's sources
  # with meson for libepoxy) run under wine, with a screenshot of its window
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libz-mingw-w64 meson wine64 x11-utils nsis zip unzip
  # the arm64 verifier run under qemu (zlib of the arm64 architecture)
  g++-aarch64-linux-gnu qemu-user-static zlib1g-dev:arm64
)

case "${1:-}" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/install-deps.sh play|test" >&2; exit 2 ;;
esac

# The arm64 verifier links multiarch's arm64 zlib.
if [ "$1" = test ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  [ "$(id -u)" -eq 0 ] && dpkg --add-architecture arm64 || sudo dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  # sudo drops the caller's environment: the variable goes on its command line.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The test command compares the program's output under a German locale.
if [ "$1" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
