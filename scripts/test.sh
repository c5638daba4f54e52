#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDAL_BUILD:-$here/build}
if [ "$(id -u)" -eq 0 ]; then bash "$here/scripts/setup.sh"; else sudo bash "$here/scripts/setup.sh"; fi
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -Wno-dev >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
# Stop the build's Wine session (wineserver, desktop) and its Xvfb so nothing outlives the run.
WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
[ -f "$build/.xvfb.pid" ] && kill "$(cat "$build/.xvfb.pid")" 2>/dev/null || true
exit $status
