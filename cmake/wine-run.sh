#!/usr/bin/env bash
# wine-run.sh <prefix> win32|win64 <program.exe> [args...]
# The Windows trees' test emulator: runs one Windows program in the private
# prefix. Its output goes to a file that is printed afterwards (with Unix line
# endings), so no Wine process ever holds the caller's pipes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
prefix="$1"; arch="$2"; shift 2
"$here/wine-prefix.sh" "$prefix" "$arch" start || exit 1
. "$here/wine-env.sh" "$prefix" "$arch"

out=$(mktemp "${TMPDIR:-/tmp}/korvo-wine.XXXXXX")
wine "$@" </dev/null >"$out" 2>&1
rc=$?
tr -d '\r' <"$out"
rm -f "$out"
# CTest shows a failed test's output but not its exit code, which tells a
# crash (139) or a kill (137) from a test that failed (1).
[ $rc -eq 0 ] || echo "wine-run.sh: $1 ended with exit code $rc"
exit $rc
