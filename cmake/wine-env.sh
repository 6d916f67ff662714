# Sourced by the Wine helper scripts: one private prefix.
# $1 is the prefix folder (inside the build tree), $2 its kind: win32 or win64.
export WINEPREFIX="$1"
export WINEARCH="$2"
# Wine's error messages on (they tell why a program failed to start or
# died; a whole test run prints none), its notes of unfinished parts off.
export WINEDEBUG=fixme-all
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The loader by name: /usr/bin/wine prefers the 32-bit loader whenever it is
# installed, and on a machine that runs no 32-bit code that loader cannot
# even start.
case "$WINEARCH" in
win64) export WINELOADER=/usr/lib/wine/wine64 ;;
*) export WINELOADER=/usr/lib/wine/wine ;;
esac
# Address-space randomisation off, for every Windows program and those it
# starts (they inherit it): Debian's Wine has no preloader to keep the
# system's shared page at 0x7ffe0000 free, and the kernel may start a 64-bit
# program's C heap anywhere in the gigabyte above the loader. A heap that
# reached that page failed the program's start ("failed to map the shared
# user data"), about one start in a few thousand: silently, with Wine's
# messages off, or as a failed CreateProcess in the program that started it.
wine() { setarch "$(uname -m)" -R "$WINELOADER" "$@"; }
