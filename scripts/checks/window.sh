#!/usr/bin/env bash
# A short windowed run and a windowed tour with sound under Xvfb.
. scripts/checks/lib.sh

unset SDL_VIDEODRIVER
xvfb-run -a -s "-screen 0 1440x900x24" build/ossuvane --level 1 --frames 40 2>"$work/window.txt" \
  || { cat "$work/window.txt"; fail "windowed run"; }
cat "$work/window.txt"
grep -Eq '^FRAME_TIMES median=[0-9.]+ms p95=[0-9.]+ms frames=40$' "$work/window.txt" \
  || fail "windowed run printed no FRAME_TIMES line for 40 frames"
pass "a windowed run of 40 frames"
audio_file=$work/tour-audio.raw
rm -f "$audio_file"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio_file" \
  xvfb-run -a -s "-screen 0 1440x900x24" build/ossuvane --tour --frames 40 2>"$work/tour.txt" \
  || { cat "$work/tour.txt"; fail "windowed tour"; }
[ -s "$audio_file" ] || fail "the tour wrote no audio"
[ "$(LC_ALL=C tr -d '\000' <"$audio_file" | head -c 1 | wc -c)" -eq 1 ] || fail "the tour's audio is silent"
pass "a windowed tour that sounds"
