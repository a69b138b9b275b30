#!/usr/bin/env bash
# A headless capture of every level, then level 1 on Mesa's softpipe, which
# has no 4x multisampled RGBA16F: the same picture but for edges and rounding.
# softpipe draws on one core for about a minute: it starts first, beside the
# others.
. scripts/checks/lib.sh

soft=$work/capture-softpipe.png
rm -f "$soft"
GALLIUM_DRIVER=softpipe MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410 \
  build/ossuvane --capture "$soft" --level 1 --time 20 --view side 2>"$work/capture-softpipe.txt" &
softpipe=$!
trap 'kill "$softpipe" 2>/dev/null || true' EXIT

for level in 1 2 3 4; do
  png=$work/capture-level$level.png
  rm -f "$png"
  build/ossuvane --capture "$png" --level $level --time 20 --view side 2>"$work/capture-level$level.txt" \
    || { cat "$work/capture-level$level.txt"; fail "capture of level $level"; }
  cat "$work/capture-level$level.txt"
  [ -s "$png" ] || fail "capture of level $level wrote no image"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "capture of level $level is not a PNG"
  pass "capture of level $level"
  progress "$level" 5
done

wait "$softpipe" || { cat "$work/capture-softpipe.txt"; fail "capture on softpipe"; }
cat "$work/capture-softpipe.txt"
grep -q '^Ossuvane / softpipe / OpenGL$' "$work/capture-softpipe.txt" || fail "the softpipe capture ran on another driver"
colours=$(identify -format '%k' "$soft")
[ "$colours" -gt 1000 ] || fail "the softpipe capture has $colours colours: it drew nothing"
differ=$(compare -metric AE -fuzz 15% "$soft" "$work/capture-level1.png" null: 2>&1 || true)
[ "$differ" -lt 12960 ] || fail "the softpipe capture differs from llvmpipe's in $differ pixels"
pass "softpipe capture: $colours colours, $differ of 1296000 pixels differ from llvmpipe's"
