#!/usr/bin/env bash
# Installs the Debian 12 packages Ossuvane needs to build, test and run.
# Idempotent; run as root or with sudo available.
set -euo pipefail

packages=(
  cmake g++ clang pkg-config make
  libfmt-dev libglm-dev libpng-dev zlib1g-dev libsdl2-dev libepoxy-dev libtomlplusplus-dev
  # the video export's encoder module (VP9 and Opus in WebM)
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libegl-mesa0 libegl1
  xvfb xauth
  # packaging and desktop checks, the German locale of the locale test,
  # the colour count of the software-driver capture
  desktop-file-utils appstream dpkg-dev file locales imagemagick
  # reading an exported video back (ffprobe, ffmpeg)
  ffmpeg
  # the icon sizes are rasterised from its SVG at build time
  librsvg2-bin
  # libFuzzer and the sanitizer runtimes for clang++ (fuzz targets)
  libclang-rt-14-dev
  # the board server, built when these are present (the game never needs
  # them), and the PostgreSQL server its tests start
  libcpp-httplib-dev libsoci-dev libsqlite3-dev libpq-dev nlohmann-json3-dev libsodium-dev postgresql
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  # sudo drops the caller's environment: the variable goes on its command line.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The test command compares the program's output under a German locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
