#!/bin/sh
# screen-after-no-display.sh <prefix script> <prefix> <kind> <runner> <screen_size.exe>:
# what programs with the display take the screen to be, before and after a
# program ran in the prefix without a display, the first of its server (as
# one run from a plain shell is). Both must be the display's.
set -u
prefix_script="$1"; prefix="$2"; kind="$3"; runner="$4"; program="$5"
screen() { "$runner" "$program" | grep '^screen'; }
before=$(screen)
"$prefix_script" "$prefix" "$kind" stop
env -u DISPLAY "$runner" "$program" >/dev/null 2>&1
after=$(screen)
echo "with the display: $before; after a program without one: $after"
[ -n "$before" ] && [ "$after" = "$before" ]
