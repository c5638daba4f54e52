#!/usr/bin/env bash
# Runs a test program under Wine at another screen DPI: in a Wine prefix of its own (the DPI is
# the prefix's setting, read when a program starts, and other tests share the usual prefix).
#   run_at_dpi.sh RUNNER PREFIX DPI PROGRAM [ARGUMENTS...]
set -u
runner=$1 prefix=$2 dpi=$3
shift 3
export QUENDAL_WINEPREFIX=$prefix
"$runner" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
exec "$runner" "$@"
