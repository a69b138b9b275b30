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
progress 2 5

# A prefix of its own, made before the first run so its first-run lines stay
# out of what is compared; nothing is fetched (no Mono, no Gecko).
export PATH=/usr/lib/wine:$PATH WINEDEBUG=-all WINEPREFIX=$work/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="
wine64 wineboot -i >"$work/wineboot.txt" 2>&1 || { cat "$work/wineboot.txt"; fail "wineboot"; }
wineserver64 -w
wine64 "$exe" --verify 2>"$work/verify-windows.txt" >"$work/verify-windows-out.txt" \
  || { cat "$work/verify-windows.txt"; fail "--verify under wine exited non-zero"; }
cmp "$report" "$work/verify-windows.txt" || { diff "$report" "$work/verify-windows.txt" || true; fail "the Windows build's verification differs"; }
[ ! -s "$work/verify-windows-out.txt" ] || fail "--verify under wine wrote to standard output"
pass "the Windows build's verification is the Linux build's, byte for byte"
wine64 "$exe" --check tests/replays/*.ossrep tests/replays/previous-build/*.ossrep 2>"$work/corpus-windows.txt" \
  || { cat "$work/corpus-windows.txt"; fail "the Windows build does not check the corpus"; }
build/ossuvane --check tests/replays/*.ossrep tests/replays/previous-build/*.ossrep 2>"$work/corpus-linux.txt" \
  || { cat "$work/corpus-linux.txt"; fail "the Linux build does not check the corpus"; }
cmp "$work/corpus-linux.txt" "$work/corpus-windows.txt" \
  || { diff "$work/corpus-linux.txt" "$work/corpus-windows.txt" || true; fail "the Windows build's corpus check differs"; }
pass "the Windows build checks the corpus as the Linux build does ($(grep -c ' ok ' "$work/corpus-windows.txt") journals)"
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
# ends by itself after its frames. The session of the headless runs ends
# first: its desktop process has no display, and a window asked of it fails.
wineserver64 -w
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
wine64 "$exe" --level 1 --frames 40 >"$work/window.txt" 2>&1 &
game=$!
# The screen is read while the game runs (at most 300 times) until it shows
# more than black; how soon that is depends on the machine's load.
shot=$work/windowed.png
mean=0
for _ in $(seq 300); do
  kill -0 $game 2>/dev/null || break
  if import -window root "$shot" 2>/dev/null; then
    mean=$(identify -format '%[fx:int(mean*1000)]' "$shot")
    [ "$mean" -le 20 ] || break
  fi
  sleep 0.2
done
wait $game || { cat "$work/window.txt"; fail "the windowed run under wine exited with an error"; }
grep -Eq '^FRAME_TIMES .* frames=40$' "$work/window.txt" || { cat "$work/window.txt"; fail "the windowed run drew no 40 frames"; }
[ "$mean" -gt 20 ] || fail "the windowed run's screen stayed black (mean $mean/1000)"
pass "a windowed run under wine and Xvfb draws a frame (mean brightness $mean/1000) and exits cleanly"
progress 5 5

# The zip and the installer from the same build.
unset DISPLAY
packages=$(scripts/package-windows.sh) || fail "scripts/package-windows.sh"
zip_file=$(sed -n 1p <<<"$packages")
setup=$(sed -n 2p <<<"$packages")
unzip -Z1 "$zip_file" | sed 's|^[^/]*/||' | LC_ALL=C sort >"$work/zip.txt"
for f in ossuvane.exe SDL2.dll libepoxy-0.dll libpng16.dll libwinpthread-1.dll README.md licences/SDL2.txt licences/libpng.txt; do
  grep -qx "$f" "$work/zip.txt" || fail "the zip has no $f"
done
file "$setup" | grep -q 'PE32' || fail "the installer is not a Windows program"
pass "$(basename "$zip_file") ($(du -k "$zip_file" | cut -f1) KiB, $(wc -l <"$work/zip.txt") files) and its installer"
