#!/bin/sh
# `cmake --install` under a prefix given only at install time: the files in place, the
# desktop entry and the AppStream data valid by their own validators, the icon at every
# size, the manual page free of warnings.
#   installed_files_test.sh BUILD_DIR
set -eu
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/some prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=io.github.mirabo.mirabo
sizes="16 22 24 32 48 64 128 256"
{
  echo bin/mirabo
  echo libexec/mirabo/mirabo-scanner
  echo libexec/mirabo/mirabo-start
  echo "share/applications/$id.desktop"
  for s in $sizes; do echo "share/icons/hicolor/${s}x$s/apps/mirabo.png"; done
  echo share/icons/hicolor/scalable/apps/mirabo.svg
  echo share/man/man1/mirabo.1.gz
  echo "share/metainfo/$id.metainfo.xml"
  echo share/mirabo/ミラボ.hlp
} | LC_ALL=C sort >"$work/expected"
(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
diff -u "$work/expected" "$work/found" || fail "installed files differ"
[ -x "$prefix/bin/mirabo" ] && [ -x "$prefix/libexec/mirabo/mirabo-start" ] &&
  [ -x "$prefix/libexec/mirabo/mirabo-scanner" ] || fail "not executable"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Name)" = "ミラボ" ] || fail "Name=$(key Name)"
[ -n "$(key Comment)" ] && [ -n "$(key 'Comment\[ja\]')" ] || fail "the English or the Japanese comment is missing"
[ "$(key Categories)" = "Graphics;Scanning;Office;" ] || fail "Categories=$(key Categories)"
[ "$(key Icon)" = mirabo ] || fail "Icon=$(key Icon)"
[ "$(key Exec)" = "\"$prefix/libexec/mirabo/mirabo-start\"" ] || fail "Exec=$(key Exec) under $prefix"
[ -n "$(key StartupWMClass)" ] || fail "no StartupWMClass"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
for want in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
            '<summary xml:lang="ja">' '<screenshot type="default">' '<content_rating type="oars-1.1"'; do
  grep -qF "$want" "$metainfo" || fail "metainfo lacks $want"
done

for s in $sizes; do
  file -b "$prefix/share/icons/hicolor/${s}x$s/apps/mirabo.png" | grep -q "PNG image data, $s x $s," ||
    fail "the ${s}px icon is $(file -b "$prefix/share/icons/hicolor/${s}x$s/apps/mirabo.png")"
done

warnings=$(zcat "$prefix/share/man/man1/mirabo.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
zcat "$prefix/share/man/man1/mirabo.1.gz" | grep -q '^\.TH MIRABO 1 ' || fail "the manual page's title"
echo "installed files: ok"
