#!/usr/bin/env bash
# Installs what is missing, builds Ossuvane and runs the whole test suite:
# the unit tests, the same tests under AddressSanitizer and UBSan, the
# render tests on a strict GL 4.1 core profile, the verification run
# (compared across g++ -O2, g++ -O0 and clang++ -O2 builds), a headless
# capture of every level, a short windowed run under Xvfb and a bounded
# fuzzing run of every fuzz target (FUZZ_SECONDS each, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
work=$root/build-test
mkdir -p "$work"

scripts/install-deps.sh

# Every section runs in a home of its own, with its own XDG folders, so no
# run reads or writes the real records, replays, screenshots or settings.
homes=$work/homes
rm -rf "$homes"
section_count=0
section() {
  printf '\n== %s\n' "$*"
  section_count=$((section_count + 1))
  local home=$homes/$section_count
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/state" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
  export XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime
}
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

# Headless GL: SDL's offscreen driver on Mesa's software rasteriser.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# The leak checker walks each thread's dynamic TLS as it tracked it through
# __tls_get_addr; with Mesa's drivers loaded and unloaded that record goes
# stale and the checker itself crashes at exit. Static TLS is still scanned.
export ASAN_OPTIONS="intercept_tls_get_addr=0"

section "release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

section "unit tests"
ctest --test-dir build --output-on-failure -j"$jobs"

section "the board on PostgreSQL" && scripts/checks/board.sh
section "a video export read back with ffprobe and ffmpeg" && scripts/checks/video.sh

section "render tests on a strict OpenGL 4.1 core profile"
MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410 \
  ctest --test-dir build --output-on-failure -j"$jobs" -L test_render

section "sanitizer build (address, undefined, float-cast-overflow)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DOSSUVANE_SANITIZE=ON -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

section "help and version"
build/ossuvane --level 9 --help >"$work/help.txt" 2>"$work/help-err.txt" || fail "--help exited non-zero"
[ ! -s "$work/help-err.txt" ] || fail "--help wrote to standard error"
grep -q '^  --help ' "$work/help.txt" || fail "--help does not list itself"
for option in $(grep -oE '^  --[a-z-]+' "$work/help.txt"); do
  grep -q -- "$option" README.md || fail "$option is in --help but not in the README"
done
version=$(sed -n 's/^project(ossuvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(build/ossuvane --time nan --version 2>&1)" = "ossuvane $version" ] || fail "--version does not print ossuvane $version"

section "verification run"
verify_out=$work/verify-O2.txt
build/ossuvane --verify 2>"$verify_out" >"$work/verify-stdout.txt" || { cat "$verify_out"; fail "--verify exited non-zero"; }
cat "$verify_out"
[ ! -s "$work/verify-stdout.txt" ] || fail "--verify wrote to standard output"
[ "$(wc -l <"$verify_out")" -eq 22 ] || fail "--verify printed $(wc -l <"$verify_out") lines, expected 22"
[ "$(grep -c '^VERIFY level=[1-4] route=[0-3] phase=Won ' "$verify_out")" -eq 10 ] || fail "not every route was won"
[ "$(grep -c '^VERIFY level=[1-4] idle death ' "$verify_out")" -eq 4 ] || fail "not every idle run was lost"
[ "$(grep -c '^PORT stage=' "$verify_out")" -eq 4 ] || fail "missing PORT lines"
[ "$(grep -c '^GRAVITY hp=' "$verify_out")" -eq 4 ] || fail "missing GRAVITY lines"
build/ossuvane --level 2 --verify --time 5 2>"$work/verify-options.txt"
cmp "$verify_out" "$work/verify-options.txt" || fail "--verify with other options printed different bytes"

section "journal corpus"
# Every journal in tests/replays must replay to its stored hashes; a rules
# change re-records them (scripts/record-corpus.sh) and bumps RULES_VERSION.
build/ossuvane --check tests/replays/*.ossrep 2>"$work/corpus.txt" || { cat "$work/corpus.txt"; fail "a corpus journal no longer checks"; }
cat "$work/corpus.txt"
journal=$work/pilot-L1.ossrep
build/ossuvane --record-pilot "$journal" --level 1 2>"$work/record.txt"
grep -qx "RECORD $journal level=1 frames=2489 phase=Won t=19.94" "$work/record.txt" || { cat "$work/record.txt"; fail "--record-pilot"; }
build/ossuvane --timedemo "$journal" --frames 3 2>"$work/timedemo.txt" || { cat "$work/timedemo.txt"; fail "--timedemo"; }
grep -Eq '^TIMEDEMO frames=3 seconds=[0-9.]+ fps=[0-9.]+ median=[0-9.]+ms p95=[0-9.]+ms build=[0-9.]+ms$' "$work/timedemo.txt" || { cat "$work/timedemo.txt"; fail "no TIMEDEMO line"; }

section "the same output under a German locale"
[ "$(LC_ALL=de_DE.UTF-8 locale -k decimal_point 2>&1)" = 'decimal_point=","' ] \
  || fail "the de_DE.UTF-8 locale cannot be set (scripts/install-deps.sh makes it)"
LC_ALL=de_DE.UTF-8 build/ossuvane --verify 2>"$work/verify-de.txt" || true
cmp "$verify_out" "$work/verify-de.txt" || { diff "$verify_out" "$work/verify-de.txt" || true; fail "the verification differs under de_DE.UTF-8"; }
for args in "--time 1.5e39" "--time 1,5" "--time 2.5e-50 --level 0" "--level 5" "--level -2" "--route x" \
            "--time nan" "--time INF" "--frames 1.5"; do
  # shellcheck disable=SC2086
  c=$(LC_ALL=C build/ossuvane $args 2>&1 >/dev/null; echo "status $?")
  # shellcheck disable=SC2086
  de=$(LC_ALL=de_DE.UTF-8 build/ossuvane $args 2>&1 >/dev/null; echo "status $?")
  [ "$c" = "$de" ] || fail "ossuvane $args: '$c' in C, '$de' under de_DE.UTF-8"
  case "$c" in *"status 1") ;; *) fail "ossuvane $args did not fail: $c" ;; esac
done
echo "verification and command-line errors identical in C and de_DE.UTF-8"

section "verification run across builds (g++ -O0, clang++ -O2)"
cmake -S . -B build-O0 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build-O0 --target ossuvane -j"$jobs"
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build-clang --target ossuvane -j"$jobs"
for b in O0 clang; do
  build-$b/ossuvane --verify 2>"$work/verify-$b.txt" || true
  cmp "$verify_out" "$work/verify-$b.txt" || { diff "$verify_out" "$work/verify-$b.txt" || true; fail "the $b build's verification differs"; }
  build-$b/ossuvane --check tests/replays/*.ossrep 2>"$work/corpus-$b.txt" || { cat "$work/corpus-$b.txt"; fail "the $b build does not check the corpus"; }
done
echo "verification identical across g++ -O2, g++ -O0 and clang++ -O2"

section "headless capture of every level"
for level in 1 2 3 4; do
  png=$work/capture-level$level.png
  rm -f "$png"
  build/ossuvane --capture "$png" --level $level --time 20 --view side 2>"$work/capture-level$level.txt" \
    || { cat "$work/capture-level$level.txt"; fail "capture of level $level"; }
  cat "$work/capture-level$level.txt"
  [ -s "$png" ] || fail "capture of level $level wrote no image"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "capture of level $level is not a PNG"
done

section "capture on Mesa's softpipe (no 4x multisampled RGBA16F)"
soft=$work/capture-softpipe.png
rm -f "$soft"
GALLIUM_DRIVER=softpipe MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410 \
  build/ossuvane --capture "$soft" --level 1 --time 20 --view side 2>"$work/capture-softpipe.txt" \
  || { cat "$work/capture-softpipe.txt"; fail "capture on softpipe"; }
cat "$work/capture-softpipe.txt"
grep -q '^Ossuvane / softpipe / OpenGL$' "$work/capture-softpipe.txt" || fail "the softpipe capture ran on another driver"
colours=$(identify -format '%k' "$soft")
[ "$colours" -gt 1000 ] || fail "the softpipe capture has $colours colours: it drew nothing"
# The same picture as on llvmpipe but for edges and rounding.
differ=$(compare -metric AE -fuzz 15% "$soft" "$work/capture-level1.png" null: 2>&1 || true)
[ "$differ" -lt 12960 ] || fail "the softpipe capture differs from llvmpipe's in $differ pixels"
echo "softpipe capture: $colours colours, $differ of 1296000 pixels differ from llvmpipe's"

section "windowed run under Xvfb"
unset SDL_VIDEODRIVER
xvfb-run -a -s "-screen 0 1440x900x24" build/ossuvane --level 1 --frames 40 2>"$work/window.txt" \
  || { cat "$work/window.txt"; fail "windowed run"; }
cat "$work/window.txt"
grep -Eq '^FRAME_TIMES median=[0-9.]+ms p95=[0-9.]+ms frames=40$' "$work/window.txt" || fail "windowed run printed no FRAME_TIMES line for 40 frames"
audio_file=$work/tour-audio.raw
rm -f "$audio_file"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio_file" \
  xvfb-run -a -s "-screen 0 1440x900x24" build/ossuvane --tour --frames 40 2>"$work/tour.txt" \
  || { cat "$work/tour.txt"; fail "windowed tour"; }
[ -s "$audio_file" ] || fail "the tour wrote no audio"
[ "$(LC_ALL=C tr -d '\000' <"$audio_file" | head -c 1 | wc -c)" -eq 1 ] || fail "the tour's audio is silent"

section "install, desktop entry, metainfo and the Debian package"
app_id=com.braxo.Ossuvane
deb=$(scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"
stage=$work/stage
rm -rf "$stage"
cmake --install build-package --prefix "$stage/usr" >/dev/null
(cd "$stage/usr" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
cat "$work/installed.txt"
cat >"$work/expected-installed.txt" <<EOT
bin/ossuvane
lib/ossuvane/libossuvane_video_encoder.so
share/applications/$app_id.desktop
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man6/ossuvane.6
share/metainfo/$app_id.metainfo.xml
EOT
diff "$work/expected-installed.txt" "$work/installed.txt" || fail "cmake --install put other files than expected"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop" || fail "the desktop entry does not validate"
grep -qx 'Categories=Game;ActionGame;' "$stage/usr/share/applications/$app_id.desktop" || fail "the desktop entry's categories"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not validate"
grep -q "<release version=\"$version\"" "$stage/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo has no release $version"
for size in 48 128 256; do
  file "$stage/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size," \
    || fail "the ${size}px icon is not a $size x $size PNG"
done
for option in $(grep -oE '^  --[a-z-]+' "$work/help.txt"); do
  grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$stage/usr/share/man/man6/ossuvane.6" \
    || fail "$option is in --help but not in the manual page"
done
grep -q "^\.TH OSSUVANE 6 .* \"ossuvane $version\"" "$stage/usr/share/man/man6/ossuvane.6" || fail "the manual page's version"
unpacked=$work/deb-root
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -f "$deb" Depends | tee "$work/deb-depends.txt"
grep -q 'libsdl2' "$work/deb-depends.txt" || fail "the package does not depend on SDL2"
"$unpacked/usr/bin/ossuvane" --verify 2>"$work/verify-deb.txt" || { cat "$work/verify-deb.txt"; fail "the packaged --verify"; }
cmp "$verify_out" "$work/verify-deb.txt" || fail "the packaged game's verification differs"
[ "$("$unpacked/usr/bin/ossuvane" --version)" = "ossuvane $version" ] || fail "the packaged --version"
echo "$(basename "$deb"): installs $(wc -l <"$work/installed.txt") files; its --verify matches the build's"

section "fuzzing: every target in tests/fuzz for ${FUZZ_SECONDS:-20} s"
# libFuzzer with AddressSanitizer and UBSan, seeded from tests/fuzz/corpus;
# any finding fails the run and leaves its input under build-test/fuzz/.
fuzz_seconds=${FUZZ_SECONDS:-20}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DOSSUVANE_FUZZ=ON -DOSSUVANE_TESTS=OFF -DOSSUVANE_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$jobs"
for source in tests/fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  seeds=tests/fuzz/corpus/$name
  found=$work/fuzz/$name
  [ -d "$seeds" ] || fail "fuzz target $name has no seed corpus in $seeds"
  rm -rf "$found"
  mkdir -p "$found/corpus"
  build-fuzz/fuzz_"$name" -max_total_time="$fuzz_seconds" -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$found/" "$found/corpus" "$seeds" >"$found/log.txt" 2>&1 \
    || { tail -n 60 "$found/log.txt"; fail "fuzz target $name found a fault; its input is in $found/"; }
  runs=$(grep -o 'number_of_executed_units: [0-9]*' "$found/log.txt" | grep -o '[0-9]*$' || true)
  echo "fuzz $name: ${runs:-?} inputs in ${fuzz_seconds} s, no finding"
done

echo
echo "all checks passed"
