#!/usr/bin/env bash
# Builds the optimised native tree and the Windows tree and runs the engine
# benchmarks in both (the Windows ones under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target engine_bench controller_bench knob_drag_bench
cmake --preset cross >/dev/null
cmake --build --preset cross --target engine_bench knob_drag_bench editor_load_bench
echo "== native"
build/native/tests/bench/engine_bench
echo "== native: a volume controller's audio-thread cost"
build/native/tests/bench/controller_bench
echo "== native: a knob drag's audio-thread cost"
build/native/tests/bench/knob_drag_bench
echo "== Windows build under Wine"
trap 'cmake/wine-prefix.sh "$root/build/cross/wineprefix" win32 stop' EXIT
build/cross/wine-run build/cross/tests/bench/engine_bench.exe
echo "== Windows build under Wine: a knob drag's audio-thread cost"
build/cross/wine-run build/cross/tests/bench/knob_drag_bench.exe
echo "== Windows build under Wine: the editors during an unpaced render"
xvfb-run -a -s "-screen 0 1920x1200x24" build/cross/wine-run build/cross/tests/bench/editor_load_bench.exe
