#!/usr/bin/env bash
# Makes the store screenshot the AppStream metainfo points at
# (data/linux/com.braxo.Ossuvane.metainfo.xml): the game captures it itself,
# headless, from a prepared state of the port heist. Run at release time
# after a build; the result is docs/screenshot-port-heist.png (1440x900),
# which is published at the metainfo's screenshot address.
set -euo pipefail
cd "$(dirname "$0")/.."
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
  build/ossuvane --capture docs/screenshot-port-heist.png --level 4 --time 8 --view side
