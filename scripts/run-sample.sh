#!/usr/bin/env bash
# The main-job command: installs the sample product Quillfern with setup.exe under Wine.
#
#   bash scripts/run-sample.sh            install the sample product
#   bash scripts/run-sample.sh --remove   remove it again, by the command its uninstall record holds
#
# It installs what is missing (scripts/setup.sh), builds the sample distribution in the test
# command's build folder and starts setup.exe from it. With a display you click through the
# wizard yourself; without one a walk program clicks as a person would and saves a picture of
# every page into <build>/sample-pictures, each drawn by its own window inside setup.exe.
# Either way it ends by listing what the installation left: the installed files, the
# uninstall record and the shortcuts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDAL_BUILD:-$here/build}
mode=install
case "${1:-}" in
  "") ;;
  --remove) mode=remove ;;
  *) echo "usage: $0 [--remove]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then bash "$here/scripts/setup.sh"; else sudo bash "$here/scripts/setup.sh"; fi
# The build's own messages only matter when it fails.
mkdir -p "$build"
log="$build/run-sample-build.log"
if ! { cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -Wno-dev &&
       cmake --build "$build" -j"$(nproc)" --target sample_dist sample_walk; } >"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | tail -n 60 >&2
  echo "run-sample: the build failed; its whole output is in $log" >&2
  exit 1
fi

run="$build/wine-run"
dist="$build/sample-dist"
pictures="$build/sample-pictures"
walk="$build/tools/sample/walk.exe"
inikey=$(sed -n 's/^IniKey=//p' "$dist/setup.cfg" | tr -d '\r')
record="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$inikey"

# A value of the uninstall record; empty when the record or the value is missing.
record_value() {
  local out
  out=$("$run" reg query "$record" /v "$1" /reg:32 2>/dev/null) || return 0
  printf '%s\n' "$out" | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}

# Stops the build's Wine session and its Xvfb, as the test command does at its end.
stop_wine() {
  WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
  [ -f "$build/.xvfb.pid" ] && kill "$(cat "$build/.xvfb.pid")" 2>/dev/null || true
}

status=0
if [ "$mode" = install ]; then
  if [ -n "${DISPLAY:-}" ]; then
    echo "Starting setup.exe from $dist: click through the wizard."
    (cd "$dist" && "$run" setup.exe) || status=$?
  else
    echo "No display: walking the wizard as a person would; pictures go to $pictures."
    rm -rf "$pictures"
    mkdir -p "$pictures"
    "$run" "$walk" install "$dist" "$pictures" || status=$?
  fi
else
  uninstall=$(record_value UninstallString)
  if [ -z "$uninstall" ]; then
    echo "Quillfern is not installed: the record $record has no UninstallString." >&2
    exit 1
  fi
  # The list below shows what the removal left, so it needs the folder before the record goes.
  target=$(record_value UninstallPath)
  echo "Running the uninstall command as Windows would: $uninstall"
  if [ -n "${DISPLAY:-}" ]; then
    "$run" "$walk" remove "$inikey" --by-hand || status=$?
  else
    echo "No display: walking the removal as a person would; pictures go to $pictures-remove."
    rm -rf "$pictures-remove"
    mkdir -p "$pictures-remove"
    "$run" "$walk" remove "$inikey" "$pictures-remove" || status=$?
  fi
fi

echo
[ "$mode" = remove ] || target=$(record_value UninstallPath)
if [ -n "$target" ]; then
  folder=$("$run" winepath -u "$target" 2>/dev/null | tr -d '\r')
  if [ "$mode" = remove ]; then echo "== Files left in $target"; else echo "== Installed files in $target"; fi
  if [ -d "$folder" ]; then
    (cd "$folder" && find . -mindepth 1 \( -type d -printf '    folder  %P/\n' -o -printf '%10s  %P\n' \) |
       sort -k2)
  else
    echo "(the folder is gone)"
  fi
else
  echo "== No installed files: the uninstall record names no folder"
fi
echo
echo "== Uninstall record $record"
if values=$("$run" reg query "$record" /reg:32 2>/dev/null); then
  printf '%s\n' "$values" | tr -d '\r' | sed '/^$/d'
else
  echo "(no record)"
fi
echo
echo "== Shortcuts"
"$run" "$walk" shortcuts "$inikey" || true

if [ -n "${DISPLAY:-}" ] && [ -t 0 ]; then
  echo
  read -r -p "Press Enter to end the Wine session (closes the windows Setup opened). " _ || true
fi
stop_wine
exit $status
