#!/usr/bin/env bash
# The Windows build (MinGW-w64) under wine: the same verification report, byte
# for byte, as the Linux build; the corpus checks; journals recorded on one
# system check on the other; a short windowed run under Xvfb draws a frame.
# The third-party libraries come from their cache (scripts/windows/build-deps.sh);
# the game itself is built afresh every time.
. scripts/checks/lib.sh

report=$(reference_verify)
progress 0 5
prefix=$(scripts/windows/build-deps.sh | tail -n 1)
# Held while this check runs: a build of newer libraries leaves it in place.
exec 9<"$prefix/.complete"
flock -s 9
pass "SDL2, libepoxy and libpng for Windows from Debian's sources ($(basename "$prefix"))"
# One wine session for every run, on an Xvfb display of its own from the
# start (the windowed run needs the session's desktop to have a display), in
# a prefix of its own made before the first run, so its first-run lines stay
# out of what is compared; nothing is fetched (no Mono, no Gecko). The server
# stays up between the runs and is stopped at the end. The prefix is made
# while the game compiles: wineboot keeps about one core busy for ten seconds.
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp 5>"$work/display.txt" 2>"$work/xvfb.txt" &
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all WINEPREFIX=$work/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="
# The jobs started in the background (wineboot, packing) end with the check.
trap 'wineserver64 -k 2>/dev/null || true; kill $(jobs -p) 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/display.txt" ] && break; sleep 0.1; done
[ -s "$work/display.txt" ] || { cat "$work/xvfb.txt"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n 1 "$work/display.txt")
mkdir -p "$WINEPREFIX"
wineserver64 -p
# Wine's desktop process (explorer) starts with the first program that needs
# a window and ends a moment after the last one has gone; a window opened
# while it starts may find no display at all. So the one wineboot starts is
# kept for the whole session by a console that waits on a pipe this script
# holds open (and that ends with it).
mkfifo "$work/desktop"
exec 7<>"$work/desktop"
(
  wine64 wineboot -i >"$work/wineboot.txt" 2>&1 || exit 1
  wine64 cmd.exe <"$work/desktop" >/dev/null 2>&1 &
) &
boot=$!
progress 1 5
rm -rf build-windows
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" -DOSSUVANE_WINDOWS_DEPS="$prefix" \
  -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >"$work/configure.txt" 2>&1 || { cat "$work/configure.txt"; fail "configure"; }
cmake --build build-windows --target ossuvane -j"${JOBS:-$(nproc)}" >"$work/build.txt" 2>&1 \
  || { tail -n 40 "$work/build.txt"; fail "the Windows build"; }
cmake --install build-windows --prefix "$work/game" >/dev/null
exe=$work/game/ossuvane.exe
pass "ossuvane.exe built and installed with $(cd "$work/game" && ls ./*.dll | wc -l) DLLs"
# The zip and the installer are packed from the same build beside the runs
# below (one core, a few seconds), and looked at at the end.
OSSUVANE_INSTALLER_COMPRESSOR=zlib scripts/package-windows.sh >"$work/packages.txt" 2>"$work/packing.txt" &
packing=$!
progress 2 5

wait $boot || { cat "$work/wineboot.txt"; fail "wineboot"; }

wine64 "$exe" --verify 2>"$work/verify-windows.txt" >"$work/verify-windows-out.txt" \
  || { cat "$work/verify-windows.txt"; fail "--verify under wine exited non-zero"; }
cmp "$report" "$work/verify-windows.txt" || { diff "$report" "$work/verify-windows.txt" || true; fail "the Windows build's verification differs"; }
[ ! -s "$work/verify-windows-out.txt" ] || fail "--verify under wine wrote to standard output"
pass "the Windows build's verification is the Linux build's, byte for byte"
journals=$(same_corpus_check Windows wine64 "$exe")
pass "the Windows build checks the corpus as the Linux build does ($journals journals)"
progress 3 5

# Z: is the root of the Linux file system in every wine prefix.
windows_path() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }
wine64 "$exe" --record-pilot "$(windows_path "$work")\\from-windows.ossrep" --level 4 2>"$work/record-windows.txt" \
  || { cat "$work/record-windows.txt"; fail "--record-pilot under wine"; }
build/ossuvane --check "$work/from-windows.ossrep" 2>"$work/check-linux.txt" \
  || { cat "$work/check-linux.txt"; fail "a journal recorded on Windows does not check on Linux"; }
build/ossuvane --record-pilot "$work/from-linux.ossrep" --level 2 --route 1 2>/dev/null
wine64 "$exe" --check "$(windows_path "$work/from-linux.ossrep")" 2>"$work/check-windows.txt" \
  || { cat "$work/check-windows.txt"; fail "a journal recorded on Linux does not check on Windows"; }
pass "a journal recorded on Windows checks on Linux, and one recorded on Linux checks on Windows"
progress 4 5

# A short windowed run: the window appears, shows the scene, and the game
# ends by itself after its frames (bounded in time as well).
windowed_run() {  # FRAMES: the run's exit status; sets $mean, the screen's brightness
  env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 120 wine64 "$exe" --level 1 --frames "$1" \
    >"$work/window.txt" 2>&1 &
  local game=$! tries=0
  mean=0
  # Once the window is there, the screen is read while the game runs (at
  # most 300 times) until it shows more than black. (grep reads the whole
  # tree: with -q it would cut the listing short, a failure under pipefail.)
  while [ "$tries" -lt 300 ] && kill -0 $game 2>/dev/null; do
    tries=$((tries + 1))
    if xwininfo -root -tree 2>/dev/null | grep -E '"[^"]*Ossuvane' >/dev/null && import -window root "$shot" 2>/dev/null; then
      mean=$(identify -format '%[fx:int(mean*1000)]' "$shot")
      [ "$mean" -le 20 ] || break
    fi
    sleep 0.2
  done
  wait $game
}
shot=$work/windowed.png
frames=10
windowed_run $frames || { cat "$work/window.txt"; fail "the windowed run under wine exited with an error"; }
if [ "$mean" -le 20 ]; then
  # A loaded machine may draw the first frame only as the run ends: once
  # more, long enough to be seen.
  frames=40
  windowed_run $frames || { cat "$work/window.txt"; fail "the windowed run under wine exited with an error"; }
fi
grep -q '^Ossuvane / .* / OpenGL$' "$work/window.txt" || { cat "$work/window.txt"; fail "the windowed run made no GL renderer"; }
[ "$mean" -gt 20 ] || fail "the windowed run's screen stayed black (mean $mean/1000)"
pass "a windowed run of $frames frames under wine and Xvfb draws the scene (mean brightness $mean/1000) and exits cleanly"
progress 5 5

wait $packing || { cat "$work/packing.txt"; fail "scripts/package-windows.sh"; }
packages=$(cat "$work/packages.txt")
zip_file=$(sed -n 1p <<<"$packages")
setup=$(sed -n 2p <<<"$packages")
unzip -Z1 "$zip_file" | sed 's|^[^/]*/||' | LC_ALL=C sort >"$work/zip.txt"
for f in ossuvane.exe SDL2.dll libepoxy-0.dll libpng16.dll libwinpthread-1.dll README.md licences/SDL2.txt licences/libpng.txt; do
  grep -qx "$f" "$work/zip.txt" || fail "the zip has no $f"
done
file "$setup" | grep -q 'PE32' || fail "the installer is not a Windows program"
pass "$(basename "$zip_file") ($(du -k "$zip_file" | cut -f1) KiB, $(wc -l <"$work/zip.txt") files) and its installer"
