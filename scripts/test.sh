#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDAL_BUILD:-$here/build}
if [ "$(id -u)" -eq 0 ]; then bash "$here/scripts/setup.sh"; else sudo bash "$here/scripts/setup.sh"; fi
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -Wno-dev >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# The Wine prefixes the tests run in are made before the tests start, all at once: making one
# is part of the setup, and the first tests would otherwise each wait for it.
# The renames that the tests' removals leave pending for the next system start are never
# carried out in the shared prefix (the tests that restart Wine have a prefix of their own):
# the list starts empty, so that it does not grow from one run to the next.
"$build/wine-run" reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations /f >/dev/null 2>&1 &
QUENDAL_WINEPREFIX="$build/wineprefix-restart" "$build/wine-run" cmd /c exit &
for dpi in 96 144 192; do
  QUENDAL_WINEPREFIX="$build/wineprefix-$dpi" "$build/wine-run" reg add 'HKCU\Control Panel\Desktop' \
    /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 &
done
wait
status=0
started=$(date +%s.%N)
ctest --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "test command: ctest phase %.1f s\n", b - a }'
# Stop the build's Wine session (wineserver, desktop) and its Xvfb so nothing outlives the run.
for prefix in "$build/wineprefix" "$build/wineprefix-restart" "$build/wineprefix-96" "$build/wineprefix-144" \
  "$build/wineprefix-192"; do
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
done
[ -f "$build/.xvfb.pid" ] && kill "$(cat "$build/.xvfb.pid")" 2>/dev/null || true
exit $status
