#!/usr/bin/env bash
# The exported video as a player meets it: the game binary itself links no
# libav (only its encoder module does), a short windowed run's journal
# exports, ffprobe reads VP9 and Opus streams of the right size from it and
# ffmpeg pulls a picture out of it. The exports' own tests (frame counts,
# sound, pictures against captures, refusals, Ctrl-C) are in test_video.
# BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
work=$(mktemp -d /tmp/ossuvane-video.XXXXXX)
trap 'rm -rf "$work"' EXIT

if ldd "$build/ossuvane" "$build/ossuvane-window" | grep -E 'libav|libswscale'; then
  echo "the game links the libav libraries; only its encoder module may" >&2
  exit 1
fi
SDL_VIDEODRIVER=offscreen "$build/ossuvane" --tour --level 1 --frames 8 --defaults --record "$work/run.ossrep" \
  >/dev/null 2>"$work/run.txt" || { cat "$work/run.txt"; exit 1; }
"$build/ossuvane" --export-video "$work/run.ossrep" "$work/run.webm" --size 160x90 --fps 30 2>"$work/export.txt" \
  || { cat "$work/export.txt"; exit 1; }
grep '^VIDEO ' "$work/export.txt"
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$work/run.webm" | tr '\n' ' ')
[ "$streams" = "vp9,160,90 opus " ] || { echo "ffprobe found: $streams" >&2; exit 1; }
ffmpeg -v error -ss 0.1 -i "$work/run.webm" -frames:v 1 "$work/picture.png"
[ "$(head -c 8 "$work/picture.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "ffmpeg took no picture" >&2; exit 1; }
echo "ok ffprobe: $streams; ffmpeg took a picture at 0.1 s"
