#!/usr/bin/env bash
# Checks every Windows program and module of a build: PE32 for i386, and no DLL of the
# compiler's runtime among its imports (the programs must run from a bare folder).
# setup.exe may import only DLLs that Windows maps from its known-DLL list (and comctl32,
# which the manifest binds side by side), so no DLL planted beside it can be picked up, and
# maps only advapi32, kernel32 and msvcrt at its start (the others on their first call).
# In a release build setup.exe stays within 600 KB and each language module within 100 KB.
set -u
build=${1:?build folder}
objdump=i686-w64-mingw32-objdump
known='^(advapi32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|ws2_32|comctl32|crypt32|rpcrt4|setupapi|imagehlp|wldap32|normaliz|psapi|sechost|difxapi|clbcatq|combase|gdiplus|imm32|msctf|nsi|version)\.dll$'
status=0 count=0
setup_limit=$((600 * 1024)) module_limit=$((100 * 1024))
buildtype=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
case "$buildtype" in Release|MinSizeRel|'') sizes=1 ;; *) sizes=0 ;; esac
while IFS= read -r -d '' f; do
  count=$((count + 1))
  # pei-i386 is the 32-bit PE format for Intel 80386; 64-bit programs show pei-x86-64.
  if ! $objdump -f "$f" 2>/dev/null | grep -q 'file format pei-i386'; then
    echo "not PE32 for i386: $f"; status=1; continue
  fi
  imports=$($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  if echo "$imports" | grep -Eq 'libgcc|libstdc\+\+|libwinpthread|libz|libzip'; then
    echo "imports a runtime DLL: $f: $(echo $imports)"; status=1
  fi
  size=$(stat -c %s "$f")
  case "$sizes:$(basename "$f")" in
    1:setup.exe)
      [ "$size" -le $setup_limit ] || { echo "setup.exe is $size bytes, above $setup_limit: $f"; status=1; } ;;
    1:setupenglish.dll|1:setupgerman.dll|1:setupfrench.dll|1:setuphungarian.dll)
      [ "$size" -le $module_limit ] || { echo "$(basename "$f") is $size bytes, above $module_limit: $f"; status=1; } ;;
  esac
  if [ "$(basename "$f")" = setup.exe ]; then
    # The load-configuration directory must be there with the dependent-load flags set to
    # the system folder (LOAD_LIBRARY_SEARCH_SYSTEM32).
    entry=$($objdump -p "$f" | sed -n 's/^Entry a \([0-9a-f]*\) \([0-9a-f]*\) Load Configuration Directory$/\1 \2/p')
    base=$($objdump -p "$f" | sed -n 's/^ImageBase\s*\([0-9a-f]*\)$/\1/p')
    rva=${entry%% *} size=${entry##* }
    flags=
    if [ -n "$entry" ] && [ $((16#$rva)) -ne 0 ] && [ $((16#$size)) -ge 56 ]; then
      at=$((16#$base + 16#$rva + 54))
      flags=$($objdump -s --start-address=$at --stop-address=$((at + 2)) "$f" | sed -n 's/^ *[0-9a-f]* \([0-9a-f]\{4\}\) .*/\1/p')
    fi
    [ "$flags" = 0008 ] || { echo "$f has no load configuration with dependent-load flags 0x800 ($entry: $flags)"; status=1; }
    for d in $imports; do
      echo "$d" | grep -Eq "$known" || { echo "setup.exe imports $d, which is not a known DLL"; status=1; }
    done
    # The libraries of windows, drawing, the shell, COM and sockets are loaded from the system
    # folder on their first call: at its start the program maps only these.
    [ "$(echo $imports | tr ' ' '\n' | sort | tr '\n' ' ')" = "advapi32.dll kernel32.dll msvcrt.dll " ] ||
      { echo "$f loads at its start more than advapi32, kernel32 and msvcrt: $(echo $imports)"; status=1; }
  fi
# The benchmark's distribution folders hold copies of an earlier build; they are not checked.
done < <(find "$build" \( -path "$build/wineprefix*" -o -path "$build/home" -o -path "$build/bench" \
           -o -name 'CMakeFiles' \) -prune -o \
           -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$count" -gt 0 ] || { echo "no programs found in $build"; exit 1; }
[ $status -eq 0 ] && echo "$count programs and modules checked"
exit $status
