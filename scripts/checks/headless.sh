#!/usr/bin/env bash
# The runs without a window map none of the window's, GL's, sound's, image,
# video or network libraries: the dynamic loader names every file it maps
# (LD_DEBUG=files, kept across an exec), for --verify, --check,
# --record-pilot, --help, --version, a refused command line and the board
# server's start. A capture, which needs the window program, shows that the
# loader's list does name those libraries when they are mapped.
. scripts/checks/lib.sh

window_libraries='lib(SDL2|epoxy|png|GL|EGL|X11|wayland|pulse|asound|av[a-z]*|swscale)[-.]'
network_libraries='lib(ssl|crypto|brotli[a-z]*|sodium)[-.]'
# The libraries a command maps, one file name a line.
mapped() {
  rm -f "$work"/ld.*
  LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld "$@" >/dev/null 2>&1 || true
  cat "$work"/ld.* | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}
journal=$(ls tests/replays/*.ossrep | head -n 1)
while IFS='|' read -r what args; do
  # shellcheck disable=SC2086
  libraries=$(mapped build/ossuvane $args)
  [ -n "$libraries" ] || fail "$what: the loader named no library"
  if found=$(grep -E "$window_libraries|$network_libraries" <<<"$libraries"); then
    fail "$what maps $(tr '\n' ' ' <<<"$found")"
  fi
  pass "$what maps $(wc -l <<<"$libraries") libraries, none of a window, GL, sound or the network"
done <<EOT
--verify|--verify
--check|--check $journal
--record-pilot|--record-pilot $work/pilot.ossrep --level 1
--help|--help
--version|--version
a refused command line|--level 9 --verify
EOT
if [ -x build/ossuvane-board ]; then
  libraries=$(mapped build/ossuvane-board --help)
  if found=$(grep -E "$window_libraries" <<<"$libraries"); then fail "the board server maps $(tr '\n' ' ' <<<"$found")"; fi
  pass "the board server maps none of a window, GL or sound"
fi
libraries=$(mapped build/ossuvane --capture "$work/capture.png" --level 1 --time 1)
[ -s "$work/capture.png" ] || fail "--capture wrote no picture"
grep -qE 'libSDL2' <<<"$libraries" || fail "--capture maps no SDL, so the loader's list above says nothing"
pass "--capture starts the window program and maps SDL"
