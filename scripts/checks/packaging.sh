#!/usr/bin/env bash
# What `cmake --install` puts where, the desktop entry, the metainfo, the
# icons and the manual page; the Debian package made from the release build
# tree, twice, byte for byte the same, and its game's --verify.
. scripts/checks/lib.sh

app_id=com.braxo.Ossuvane
stage=$work/stage
cmake --install build --prefix "$stage/usr" >/dev/null
(cd "$stage/usr" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
cat "$work/installed.txt"
cat >"$work/expected-installed.txt" <<EOT
games/ossuvane
lib/games/ossuvane/libossuvane_video_encoder.so
lib/games/ossuvane/ossuvane-window
share/applications/$app_id.desktop
share/doc/ossuvane/changelog.gz
share/doc/ossuvane/copyright
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man6/ossuvane.6.gz
share/metainfo/$app_id.metainfo.xml
EOT
diff "$work/expected-installed.txt" "$work/installed.txt" || fail "cmake --install put other files than expected"
pass "cmake --install puts $(wc -l <"$work/installed.txt") files where expected"
desktop=$stage/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Categories=Game;ActionGame;' "$desktop" || fail "the desktop entry's categories"
pass "the desktop entry validates"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not validate"
grep -q "<release version=\"$version\"" "$stage/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo has no release $version"
pass "the metainfo validates and has release $version"
for size in 48 128 256; do
  file "$stage/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size," \
    || fail "the ${size}px icon is not a $size x $size PNG"
done
pass "the icons are 48, 128 and 256 pixels square"
build/ossuvane --help >"$work/help.txt"
man=$work/ossuvane.6
gzip -dc "$stage/usr/share/man/man6/ossuvane.6.gz" >"$man" || fail "the manual page is not gzip-compressed"
for option in $(grep -oE '^  --[a-z-]+' "$work/help.txt"); do
  grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$man" || fail "$option is in --help but not in the manual page"
done
grep -q "^\.TH OSSUVANE 6 .* \"ossuvane $version\"" "$man" || fail "the manual page's version"
pass "the manual page describes every option of --help and has version $version"
for file in records-v1.txt splits-v1.txt replays/ screenshots/ videos/ board-accounts.txt board-queue/ board-cache/ \
            settings.toml gamecontrollerdb.txt auto-render-scale-v1.txt; do
  sed -n '/^\.SH FILES/,/^\.SH /p' "$man" | grep -qF -- "$(printf '%s' "$file" | sed 's/-/\\-/g')" \
    || fail "the manual page's FILES does not name $file"
done
pass "the manual page's FILES names every file the game reads or writes"
gzip -dc "$stage/usr/share/doc/ossuvane/changelog.gz" | head -n 1 | grep -q "^ossuvane ($version) " \
  || fail "the changelog's first entry is not version $version"
grep -q '^Format: .*copyright-format/1.0/' "$stage/usr/share/doc/ossuvane/copyright" || fail "the copyright file's format"
for library in SDL libepoxy fmt toml++ libpng zlib Mesa GLM libavcodec; do
  grep -qF "$library" "$stage/usr/share/doc/ossuvane/copyright" || fail "the copyright file does not name $library"
done
pass "the changelog is at $version, the copyright file names the libraries' licences"

deb=$(scripts/package.sh build | tail -n 1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"
cp "$deb" "$work/first.deb"
deb=$(scripts/package.sh build | tail -n 1)
cmp "$work/first.deb" "$deb" || fail "packaging the same build tree twice gave different bytes"
pass "packaging the same build tree twice gives the same bytes"
dpkg-deb -f "$deb" Depends | tee "$work/deb-depends.txt"
for dependency in libsdl2 libgl1 libegl1; do
  grep -q "$dependency" "$work/deb-depends.txt" || fail "the package does not depend on $dependency"
done
pass "the package depends on SDL 2 and the OpenGL and EGL it loads"
dpkg-deb -f "$deb" Description >"$work/deb-description.txt"
[ "$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$work/deb-description.txt")" -lt 80 ] \
  || fail "the package's description has lines of 80 columns or more"
[ "$(wc -l <"$work/deb-description.txt")" -gt 1 ] || fail "the package's description has no long part"
pass "the package's description is wrapped under 80 columns"
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the package"
pass "lintian finds no error or warning in the package"
unpacked=$work/deb-root
dpkg-deb -x "$deb" "$unpacked"
"$unpacked/usr/games/ossuvane" --verify 2>"$work/verify-deb.txt" || { cat "$work/verify-deb.txt"; fail "the packaged --verify"; }
cmp "$(reference_verify)" "$work/verify-deb.txt" || fail "the packaged game's verification differs"
[ "$("$unpacked/usr/games/ossuvane" --version)" = "ossuvane $version" ] || fail "the packaged --version"
pass "$(basename "$deb"): its game's --verify and --version are the build's"
