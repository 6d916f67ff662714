#!/bin/sh
# full-volume.sh mount|unmount <folder>: a small volume of its own (a tmpfs of
# 2 MB) at folder, for the tests of a disk that fills up; they fill it
# themselves. Mounting needs root (or sudo without a password); a machine
# that allows neither leaves the folder a plain one, and the tests that need
# the volume say so and skip.
set -u
action="$1"
folder="$2"
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo -n "$@"; fi
}
case "$action" in
mount)
  mkdir -p "$folder" || exit 1
  # One left over from a run that was cut short goes first.
  if mountpoint -q "$folder"; then as_root umount "$folder" || exit 1; fi
  as_root mount -t tmpfs -o size=2m,mode=0777 korvo-full-volume "$folder" 2>/dev/null ||
    echo "full-volume.sh: this machine mounts no volume for a test"
  exit 0
  ;;
unmount)
  if mountpoint -q "$folder"; then as_root umount "$folder"; fi
  ;;
*)
  echo "usage: full-volume.sh mount|unmount <folder>" >&2
  exit 2
  ;;
esac
