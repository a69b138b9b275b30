#!/usr/bin/env bash
# A short windowed run and a windowed tour with sound under Xvfb.
. scripts/checks/lib.sh

unset SDL_VIDEODRIVER
# While the run goes on, its window's class is read as a desktop reads it
# (xprop): it must be the desktop entry's, so the window gets its icon.
run_and_probe() {
  build/ossuvane --level 1 --frames 40 2>"$1/window.txt" &
  local game=$! id="" tries=0
  while [ -z "$id" ] && [ "$tries" -lt 150 ] && kill -0 "$game" 2>/dev/null; do
    sleep 0.2
    tries=$((tries + 1))
    id=$(xwininfo -root -tree 2>/dev/null | awk '/^ +0x[0-9a-f]+ "[^"]*Ossuvane/ { print $1; exit }')
  done
  if [ -n "$id" ]; then xprop -id "$id" WM_CLASS >"$1/wm-class.txt" 2>&1 || true; fi
  wait "$game"
}
rm -f "$work/wm-class.txt"
xvfb-run -a -s "-screen 0 1440x900x24" bash -c "$(declare -f run_and_probe); run_and_probe \"\$1\"" _ "$work" \
  || { cat "$work/window.txt"; fail "windowed run"; }
cat "$work/window.txt"
grep -Eq '^FRAME_TIMES median=[0-9.]+ms p95=[0-9.]+ms frames=40$' "$work/window.txt" \
  || fail "windowed run printed no FRAME_TIMES line for 40 frames"
pass "a windowed run of 40 frames"
cat "$work/wm-class.txt" 2>/dev/null || true
grep -qx 'WM_CLASS(STRING) = "com.braxo.Ossuvane", "com.braxo.Ossuvane"' "$work/wm-class.txt" 2>/dev/null \
  || fail "the running window's WM_CLASS is not the desktop entry's com.braxo.Ossuvane"
pass "the running window's WM_CLASS is com.braxo.Ossuvane, the desktop entry's"
audio_file=$work/tour-audio.raw
rm -f "$audio_file"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio_file" \
  xvfb-run -a -s "-screen 0 1440x900x24" build/ossuvane --tour --frames 40 2>"$work/tour.txt" \
  || { cat "$work/tour.txt"; fail "windowed tour"; }
[ -s "$audio_file" ] || fail "the tour wrote no audio"
[ "$(LC_ALL=C tr -d '\000' <"$audio_file" | head -c 1 | wc -c)" -eq 1 ] || fail "the tour's audio is silent"
pass "a windowed tour that sounds"
