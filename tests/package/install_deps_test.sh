#!/bin/sh
# The install script on a machine where it has run: every name is a real, installed package
# (a virtual name is never reported installed and would start apt-get at every run), the
# run-time set carries what the program loads at run time, and a second run, of either set,
# installs nothing and asks for nothing.
#   install_deps_test.sh SOURCE_DIR
set -eu
src=$1
script=$src/scripts/install-deps
fail() { echo "FAIL: $*" >&2; exit 1; }

runtime=$("$script" --list)
all=$("$script" --list test)
for p in $all; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$p is not an installed package"
done

# The packages that hold what the program finds only at run time.
in_runtime() { echo "$runtime" | grep -qx "$1" || fail "$2 comes from $1, which is not in the run-time set"; }
owner() { dpkg -S "$1" 2>/dev/null | head -n 1 | cut -d: -f1; }
qt_ja=$(owner 'qtbase_ja.qm')
[ -n "$qt_ja" ] || fail "no package holds Qt's Japanese translation"
in_runtime "$qt_ja" "Qt's Japanese translation"
airscan=$(owner 'libsane-airscan.so*')
[ -n "$airscan" ] || fail "no package holds SANE's eSCL backend"
in_runtime "$airscan" "the network scanner backend"
# The faces that stand in for the forms' fonts, and the one that fills in missing glyphs.
for face in "UmePlus P Gothic" "UmePlus Gothic" "IPAPGothic" "BIZ UDMincho" "Noto Sans CJK JP"; do
  [ "$(fc-match -f '%{family[0]}' "$face")" = "$face" ] || fail "no font \"$face\""
  in_runtime "$(owner "$(readlink -f "$(fc-match -f '%{file}' "$face")")")" "the font \"$face\""
done
# The tests' tools stay out of the run-time set.
for p in libgtest-dev cups imagemagick xvfb; do
  echo "$runtime" | grep -qx "$p" && fail "$p is in the run-time set"
done

# Second runs: apt-get and sudo stand-ins that record any call and fail.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$work" >"$work/$tool"
  chmod +x "$work/$tool"
done
for set in "" test; do
  # shellcheck disable=SC2086
  PATH="$work:$PATH" "$script" $set </dev/null >"$work/out" 2>&1 || fail "install-deps $set: $(cat "$work/out")"
  [ ! -s "$work/out" ] || fail "install-deps $set said: $(cat "$work/out")"
done
[ ! -e "$work/calls" ] || fail "a second run called: $(cat "$work/calls")"
echo "install-deps: ok"
