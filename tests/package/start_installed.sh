#!/bin/sh
# Inside an X server (DISPLAY set): starts the program installed under ROOT the way the menu
# does, by its desktop entry's command, with HOME as the user's home, twice. The first start
# shows the message of a missing settings file; the main window's class is the entry's
# StartupWMClass; the menu's exit writes the settings into the folder the entry starts in,
# and the second start reads them back without a message.
#   start_installed.sh ROOT HOME DESKTOP_FILE_NAME
set -eu
root=$1
home=$2
desktop=$root/usr/share/applications/$3
fail() { echo "FAIL: $*" >&2; exit 1; }
key() { sed -n "s/^$1=//p" "$desktop"; }

command=$(key Exec | tr -d '"')
case $command in /usr/*) ;; *) fail "Exec=$command is not under /usr" ;; esac
title='ミラボ　Ｖｅｒ3.83S'
caption='ミラボ Ver 3.83S'

# The first visible window named exactly NAME, within a minute.
window() {
  i=0
  while [ $i -lt 600 ]; do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing \"$1\""
    sleep 0.1
    i=$((i + 1))
  done
  fail "no window \"$1\""
}
start() {
  # The program under the desktop's own platform, not the tests' offscreen one.
  # No scanner backend at all: nothing is looked for on the network.
  mkdir -p -m 700 "$home/.run" "$home/.sane"
  : >"$home/.sane/dll.conf"
  (cd / && env -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$home/.run" SANE_CONFIG_DIR="$home/.sane" \
    "$root$command") &
  pid=$!
}
stop() {
  xdotool windowfocus --sync "$1" key alt+x
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

start
box=$(window "$title")
[ -z "$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null || true)" ] ||
  fail "the main window came before the first start's message"
xdotool windowfocus --sync "$box" key Return
main=$(window "$caption")
class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[ "$class" = "$(key StartupWMClass)" ] || fail "the window class is \"$class\", the entry says \"$(key StartupWMClass)\""
stop "$main"
[ -f "$home/ミラボ/ミラボ.ini" ] || fail "no settings file in the start folder: $(ls -A "$home")"

# The settings file is there now: no message, the main window at once.
start
main=$(window "$caption")
stop "$main"
echo "started from the desktop entry: ok"
