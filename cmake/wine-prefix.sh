#!/usr/bin/env bash
# wine-prefix.sh <prefix> win32|win64 start|stop
#   start: creates the prefix once (fonts, settings) and starts its server
#          with stdio on /dev/null, so Wine's helper processes never hold the
#          pipes of whoever runs the tests; a server started for another X
#          display is replaced.
#   stop:  shuts the prefix's server down.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh" "$1" "$2"

case "${3:-start}" in
stop)
  [ -d "$WINEPREFIX" ] && wineserver -k </dev/null >/dev/null 2>&1
  exit 0
  ;;
start) ;;
*) echo "usage: wine-prefix.sh <prefix> win32|win64 start|stop" >&2; exit 2 ;;
esac

# Parallel test runs race to prepare the prefix and its server: a directory
# is the lock (no file descriptor that the server could inherit).
# under_lock <needed> <action>: runs the action when the check says it is
# needed, asked again once the lock is held.
lock="$WINEPREFIX.lock"
under_lock() {
  "$1" || return 0
  for _ in $(seq 1 600); do
    if mkdir "$lock" 2>/dev/null; then
      if "$1"; then "$2"; fi
      rmdir "$lock"
      return 0
    fi
    sleep 0.2
  done
}

# The server keeps the screen its first program met: after one that had no
# display (run from a plain shell) every later program, in Xvfb or not,
# takes the screen to be Wine's stand-in of 1024 x 768, and their windows
# are cut off at its edge. The X server the server was started for is noted
# beside the prefix; a display number is used again by later X servers, and
# the local one's process tells them apart.
x_server() {
  [ -n "${DISPLAY:-}" ] || { echo none; return; }
  number=${DISPLAY#*:}
  number=${number%%.*}
  echo "$DISPLAY $(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)"
}
shown="$WINEPREFIX/.korvo-display"
wanted=$(x_server)

ready="$WINEPREFIX/.korvo-ready"
unprepared() { [ ! -e "$ready" ]; }
prepare() {
  mkdir -p "$WINEPREFIX"
  # (The server is persistent: never wait for it to exit here.)
  wineserver -p </dev/null >/dev/null 2>&1
  echo "$wanted" >"$shown"
  wine wineboot -i </dev/null >/dev/null 2>&1
  # Debian's Wine does not find its own fonts (no Tahoma, no generic
  # sans-serif family for GDI+) unless they are in the prefix.
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  for f in /usr/share/wine/fonts/*.ttf; do
    [ -e "$f" ] && ln -sf "$f" "$fonts/"
  done
  # Without a window manager DestroyWindow waits about 2 s.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  # A test that crashes prints a backtrace and ends, instead of waiting
  # on a crash dialog nobody answers.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
  touch "$ready"
}
under_lock unprepared prepare
[ -e "$ready" ] || { echo "wine-prefix.sh: could not prepare $WINEPREFIX" >&2; exit 1; }

# A server started for another X server (or for none) is replaced.
for_another_display() { [ "$(cat "$shown" 2>/dev/null)" != "$wanted" ]; }
restart() {
  wineserver -k </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  echo "$wanted" >"$shown"
}
under_lock for_another_display restart
# A persistent server with stdio on /dev/null; a no-op when one is running.
wineserver -p </dev/null >/dev/null 2>&1
exit 0
