#!/usr/bin/env bash
# Speed, memory and size of setup.exe, each beside the bare program that sets its floor, from
# one run: rounds interleave the programs and every figure is the median of the rounds.
#
#   bash scripts/bench.sh [rounds]      (3 rounds unless given; the build must exist)
#
# Payloads: 5,000 files of 1-16 KiB in 50 folders, and 20 files of 10 MiB of which every
# second one is random. The bare programs are tools/bench/bare_unzip (one pass over the
# archive with libzip), bare_delete (a recursive delete) and bare_dialog (one dialog).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDAL_BUILD:-$here/build}
rounds=${1:-3}
cmake --build "$build" --target bench >/dev/null
run="$build/wine-run"
bin="$build/tools/bench"
work="$build/bench"
prefix="$build/wineprefix"
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
mkdir -p "$work"
"$run" cmd /c exit >/dev/null 2>&1

# Silent installation needs /VERYSILENT; without it only the wizard figures are taken.
silent=0
grep -q VERYSILENT "$here/setup/"*.cpp 2>/dev/null && silent=1

# One distribution folder per payload; its archive carries the program for the removal.
make_dist() {  # name kind args...
  local name=$1 kind=$2; shift 2
  local dist="$work/dist-$name"
  mkdir -p "$dist"
  if ! cmp -s "$build/bin/setup.exe" "$dist/setup.exe" || [ ! -f "$dist/setup.fil" ]; then
    cp "$build/bin/setup.exe" "$build"/bin/setup*.dll "$dist/"
    (cd "$dist" && python3 "$here/tools/bench/make_payload.py" "$kind" setup.fil "$@" \
       --add setup.exe --add setupenglish.dll --add setupgerman.dll --add setupfrench.dll \
       --add setuphungarian.dll)
  fi
  cat >"$dist/setup.cfg" <<CFG
AppName=Quendal Bench $name
AppVersion=1.0
IniKey=QuendalBench$name
StartmenuName=Quendal Bench $name
InstallPath=Quendal Bench $name
InstallSkipInstallType=1
InstallSkipLicense=1
InstallLicenseAgree=1
InstallSkipInstallDir=1
InstallSkipStartMenu=1
InstallSkipCopyComplete=1
InstallSkipAdvertise=1
NoFinalPopup=1
CFG
}
make_dist small small 5000 50
make_dist large large 20
make_dist k1 small 1000 10
make_dist k10 small 10000 100
make_dist m21 large 2


record_value() {  # name value
  "$run" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuendalBench$1" \
    /v "$2" /reg:32 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}
declare -A times
add() { times[$1]="${times[$1]:-} $2"; }
last() { printf '%s\n' ${times[$1]:-} | tail -n 1; }
diff_ms() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a=="-"||b=="-"||a==""||b=="") print "-"; else printf "%.0f", a-b }'; }
# Runs the harness and adds its milliseconds (or "-" when the program failed) under key, and
# the peak working set in KB under key-peak.
take() {  # key mode "command line"
  local out ms kb
  out=$("$run" "$bin/bench_run.exe" "$2" "$3" 2>&1 | tr -d '\r') || true
  kb=$(printf '%s\n' "$out" | sed -n 's/.*peak working set \([0-9]*\) KB.*/\1/p' | head -n 1)
  ms=$(printf '%s\n' "$out" | sed -n 's/^\([0-9.]*\) ms.*exit code 0$/\1/p;s/^first window \([0-9.]*\) ms$/\1/p' | head -n 1)
  add "$1" "${ms:--}"
  add "$1-peak" "${kb:--}"
}

# The first round starts without the bench products as well: an installation left by an
# earlier run would make it an update.
for p in small large k1 k10 m21; do
  rm -rf "$prefix/drive_c/Program Files/Quendal Bench $p"
  "$run" reg delete "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuendalBench$p" /f /reg:32 \
    >/dev/null 2>&1 || true
done

for round in $(seq 1 "$rounds"); do
  for p in small large; do
    bare="$prefix/drive_c/bare-$p"
    rm -rf "$bare"
    take "bare-unzip-$p" run "\"$(winpath "$bin/bare_unzip.exe")\" \"$(winpath "$work/dist-$p/setup.fil")\" C:\\bare-$p"
    take "bare-delete-$p" run "\"$(winpath "$bin/bare_delete.exe")\" C:\\bare-$p"
    if [ $silent = 1 ]; then
      take "silent-$p" run "\"$(winpath "$work/dist-$p/setup.exe")\" /VERYSILENT"
      take "silent-remove-$p" run "$(record_value "$p" UninstallString) /VERYSILENT"
      # The removal keeps the product's folders by default; the wizard's installation starts
      # from the state the silent one started from, without them.
      rm -rf "$prefix/drive_c/Program Files/Quendal Bench $p"
    fi
    take "wizard-$p" wizard "\"$(winpath "$work/dist-$p/setup.exe")\""
    # The wizard's cost over the silent run is taken within the round, against that round's
    # silent figure.
    if [ $silent = 1 ]; then
      add "wizard-over-silent-$p" "$(diff_ms "$(last "wizard-$p")" "$(last "silent-$p")")"
      add "wizard-silent-pair-$p" "$(last "wizard-$p")/$(last "silent-$p")"
    fi
    take "wizard-remove-$p" wizard "$(record_value "$p" UninstallString)"
    # The removal keeps the product's folders by default; the next round starts without them.
    rm -rf "$prefix/drive_c/Program Files/Quendal Bench $p"
  done
  for p in k1 k10 m21; do
    if [ $silent = 1 ]; then
      take "install-$p" run "\"$(winpath "$work/dist-$p/setup.exe")\" /VERYSILENT"
    else
      take "install-$p" wizard "\"$(winpath "$work/dist-$p/setup.exe")\""
    fi
    take "remove-$p" wizard "$(record_value "$p" UninstallString)"
    rm -rf "$prefix/drive_c/Program Files/Quendal Bench $p"
  done
  take "start-bare" start "\"$(winpath "$bin/bare_dialog.exe")\""
  take "start-setup" start "\"$(winpath "$work/dist-small/setup.exe")\""
done

median() { printf '%s\n' $1 | grep -v '^-$' | sort -n | awk '{v[NR]=$1} END{if (NR==0) print "-"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
m() { median "${times[$1]:-}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a=="-"||b=="-"||b==0) print "-"; else printf "%.2f", a/b }'; }
echo "rounds: $rounds (medians; times in ms)"
for p in small large; do
  echo "[$p] bare one-pass extraction $(m bare-unzip-$p)"
  [ $silent = 1 ] && echo "[$p] silent installation $(m silent-$p)  ratio $(ratio "$(m silent-$p)" "$(m bare-unzip-$p)")  (goal <= 1.2)"
  echo "[$p] wizard installation, pages answered at once $(m wizard-$p)  ratio to bare $(ratio "$(m wizard-$p)" "$(m bare-unzip-$p)")"
  [ $silent = 1 ] && echo "[$p] wizard installation with every page answered at once, beside the silent one of its round (wizard/silent):${times[wizard-silent-pair-$p]}  wizard minus silent $(m wizard-over-silent-$p)  (goal <= 700)"
  echo "[$p] bare recursive delete $(m bare-delete-$p)"
  [ $silent = 1 ] && echo "[$p] silent removal $(m silent-remove-$p)  ratio $(ratio "$(m silent-remove-$p)" "$(m bare-delete-$p)")  (goal <= 1.2)"
  echo "[$p] wizard removal, pages answered at once $(m wizard-remove-$p)  ratio to bare $(ratio "$(m wizard-remove-$p)" "$(m bare-delete-$p)")"
done
echo "[linear] 1,000 entries $(m install-k1), 10,000 entries $(m install-k10)  ratio $(ratio "$(m install-k10)" "$(m install-k1)")  (goal <= 11)"
big=wizard-large; [ $silent = 1 ] && big=silent-large
echo "[memory] peak working set 21 MB install $(m install-m21-peak) KB, 210 MB install $(m $big-peak) KB  ratio $(ratio "$(m $big-peak)" "$(m install-m21-peak)")  (goal <= 1.10)"
echo "[start] bare dialog $(m start-bare), setup.exe first page $(m start-setup)  difference $(diff_ms "$(m start-setup)" "$(m start-bare)")  (goal <= 150)"
echo "[size] setup.exe $(stat -c %s "$build/bin/setup.exe") bytes (limit 614400); modules: $(for f in "$build"/bin/setup*.dll; do printf '%s %s  ' "$(basename "$f")" "$(stat -c %s "$f")"; done)(limit 102400 each)"
