#!/bin/sh
# `make package`'s Debian package: its fields, its files, its dependencies (all of them
# present on this machine, where the program runs), and the program installed from it
# (extracted into a fresh root) started under Xvfb from its desktop entry.
#   package_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/mirabo_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mirabo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description"

id=io.github.mirabo.mirabo
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/files"
for f in usr/bin/mirabo usr/libexec/mirabo/mirabo-start usr/libexec/mirabo/mirabo-scanner "usr/share/applications/$id.desktop" \
         usr/share/icons/hicolor/scalable/apps/mirabo.svg usr/share/icons/hicolor/16x16/apps/mirabo.png \
         usr/share/icons/hicolor/256x256/apps/mirabo.png "usr/share/metainfo/$id.metainfo.xml" \
         usr/share/man/man1/mirabo.1.gz usr/share/mirabo/ミラボ.hlp; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
grep -q render_icon "$work/files" && fail "a build tool went into the package"

# Linked libraries as dpkg-shlibdeps found them, and what is loaded at run time.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for p in libqt6widgets6 libcups2 libsane1 libqt6svg6 qt6-translations-l10n \
         fonts-noto-cjk fonts-umeplus fonts-ipafont-gothic fonts-morisawa-bizud-mincho sane-airscan; do
  echo "$depends" | grep -qx "$p" || fail "Depends lacks $p: $(field Depends)"
done
# Installing it here would bring in nothing else (what it recommends aside).
apt-get -s --no-install-recommends install "$deb" 2>&1 | grep '^Inst ' >"$work/inst" || true
[ "$(cat "$work/inst")" = "$(grep '^Inst mirabo ' "$work/inst")" ] ||
  fail "unmet dependencies: $(cat "$work/inst")"

mkdir -p "$work/root" "$work/home"
dpkg -x "$deb" "$work/root"
# An X server of its own: Xvfb takes the first free display itself and names it once it
# is ready (-displayfd), so that suites run side by side never share one (xvfb-run -a
# picks a number first and starts the server after, which two runs can do at once). It
# is not reset when its last client goes (-noreset): the second start comes right after
# the first one's end, and a server resetting then refuses it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
i=0
until [ -s "$work/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  i=$((i + 1))
  [ $i -lt 300 ] || fail "Xvfb did not start within 30 s"
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")" \
  "$here/start_installed.sh" "$work/root" "$work/home" "$id.desktop"
echo "package: ok"
