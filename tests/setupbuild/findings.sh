#!/usr/bin/env bash
# setupbuild's findings: one faulty SOURCE folder per fault, each with the line the tool must
# print and the exit code it must give; a clean folder gives no finding at all.
#
#   findings.sh BUILD
set -u
build=$(cd "$1" && pwd)
run="$build/wine-run"
tool="$build/bin/setupbuild.exe"
# Outside the build tree, whose programs another test checks while this one runs.
work=$(mktemp -d "${TMPDIR:-/tmp}/setupbuild-findings.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The clean product: a program, its settings file and the three agreements.
base() {
  local dir=$1
  mkdir -p "$dir/files"
  printf 'AppName=Demo\r\nAppVersion=1.0\r\nIniKey=QuendalBuildTest\r\nInstallPath=Demo\r\nStartmenuOpts=Demo;*demo.exe\r\nProtectedFiles=demo.ini\r\n' >"$dir/setup.cfg"
  printf 'MZ' >"$dir/files/demo.exe"
  printf '[demo]\r\n' >"$dir/files/demo.ini"
  for f in LICENSE.TXT LIZENZ.TXT LICENSEFR.TXT; do printf 'Terms\r\n' >"$dir/$f"; done
}
cfg() { printf '%s\r\n' "$2" >>"$1/setup.cfg"; }

# name | how the clean folder is spoilt | the line | exit code
case_setup() {
  local dir=$1
  case $2 in
    clean) ;;
    key-typo) cfg "$dir" 'InstalPath=Demo' ;;
    wrong-kind) cfg "$dir" 'DesktopIcon=yes' ;;
    bad-escape) cfg "$dir" 'WelcomeMsg=Welcome\xZ1' ;;
    unknown-escape) cfg "$dir" 'WelcomeMsg=C:\Demo' ;;
    bad-base64) cfg "$dir" 'FinishMsg=={{RG9uZQ*=}}' ;;
    missing-target) cfg "$dir" 'CopyToDest=' ; sed -i 's/^StartmenuOpts=.*/StartmenuOpts=Demo;*demo.exe|Help;help.txt\r/' "$dir/setup.cfg" ;;
    unmatched-pattern) sed -i 's/^ProtectedFiles=.*/ProtectedFiles=*.cfg\r/' "$dir/setup.cfg" ;;
    protected-custom) mkdir -p "$dir/custom"; printf '[site]\r\n' >"$dir/custom/demo.ini" ;;
    hostile-name) printf 'x' >"$dir/files/aux.txt" ;;
    device-shortcut) sed -i 's/^StartmenuOpts=.*/StartmenuOpts=Demo;*demo.exe|CON.txt;demo.exe\r/' "$dir/setup.cfg" ;;
    case-clash) printf 'x' >"$dir/files/DEMO.INI" ;;
    duplicate-key) cfg "$dir" 'AppName=Other' ;;
    no-language) cfg "$dir" 'WelcomeMsg.es=Bienvenido' ;;
    continuation) cfg "$dir" 'WelcomeMsg=Hello' ; cfg "$dir" 'WelcomeMsg_24= there' ;;
    utf8) cfg "$dir" $'FinishMsg=Fertig f\xc3\xbcr Sie' ;;
    utf16) iconv -f CP1252 -t UTF-16 "$dir/setup.cfg" >"$dir/utf16" && mv "$dir/utf16" "$dir/setup.cfg" ;;
    mixed-code-pages) cfg "$dir" $'FinishMsg=Fertig f\xc3\xbcr Sie' ; cfg "$dir" $'WelcomeMsg=Caf\xe9' ;;
    no-equals) cfg "$dir" 'FinishMsg' ;;
    empty-archive) rm -f "$dir/files/"*; sed -i '/^StartmenuOpts=/d; /^ProtectedFiles=/d' "$dir/setup.cfg" ;;
  esac
}

cases=(
  "clean||0"
  "key-typo|setup.cfg:7: error: InstalPath: unknown key; did you mean InstallPath?|1"
  "wrong-kind|setup.cfg:7: error: DesktopIcon: \"yes\" is not a number; the installer reads 0|1"
  "bad-escape|setup.cfg:7: error: bad escape \"\\xZ1\": \"\\x\" takes two hexadecimal digits|1"
  "unknown-escape|setup.cfg:7: @: unknown escape \"\\D\"; the installer keeps it as written (write \"\\\\\" for a backslash)|1"
  "bad-base64|setup.cfg:7: error: bad Base64 value: \"*\" is no Base64 character|1"
  "missing-target|setup.cfg:5: error: StartmenuOpts: shortcut target \"help.txt\" is not in the distribution|1"
  "unmatched-pattern|setup.cfg:6: warning: ProtectedFiles: \"*.cfg\" matches no entry of setup.fil|1"
  "protected-custom|setup.cfg:6: warning: ProtectedFiles: \"demo.ini\" matches \"demo.ini\" of custom.fil, where protection does not apply|1"
  "hostile-name|files/aux.txt: error: the name is a device name; the installer refuses the entry|1"
  "device-shortcut|setup.cfg:5: error: StartmenuOpts: shortcut name \"CON.txt\" is no plain file name (a device name, blanks and dots only, or a separator); the installer skips the entry|1"
  "case-clash|files/demo.ini: error: \"demo.ini\" and \"DEMO.INI\" differ only in letter case; Windows keeps one file|1"
  "duplicate-key|setup.cfg:7: error: AppName: key given twice; the installer uses the value of line 1 and ignores this one|1"
  "no-language|setup.cfg:7: warning: WelcomeMsg.es: no language module has the suffix \".es\"; the installer drops the key|1"
  "continuation|setup.cfg:8: warning: WelcomeMsg_24: continuations run from _0 to _23; the installer never reads this one|1"
  "utf8||0"
  "utf16||0"
  "mixed-code-pages|setup.cfg:7: warning: the line is written in UTF-8, but the file is not UTF-8 throughout; the installer reads it in code page 1252 and shows other letters|1"
  "no-equals|setup.cfg:7: @: the line has no \"=\"; the installer cannot read it|1"
  "empty-archive|files/: error: the folder holds no file; setup.fil would be empty|1"
)

passed=0
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected code <<<"$entry"
  dir="$work/$name"
  base "$dir"
  case_setup "$dir" "$name"
  got_code=$(cd "$dir" && "$run" "$tool" --check --werror . >"$dir.out" 2>&1; echo $?)
  out=$(tr -d '\r' <"$dir.out")
  findings=$(printf '%s\n' "$out" | grep -v '^setupbuild: ')
  # "@" stands for either severity: whether the loader asserts on it is its own business.
  pattern=$(printf '%s' "$expected" | sed 's/[][\.*^$]/\\&/g; s/@/\\(error\\|warning\\)/')
  ok=1
  if [ -z "$expected" ]; then
    [ -z "$findings" ] || ok=0
  else
    [ "$(printf '%s\n' "$findings" | wc -l)" -eq 1 ] && printf '%s\n' "$findings" | grep -qx "$pattern" || ok=0
  fi
  printf '%s\n' "$out" | tail -n1 | grep -q '^setupbuild: [0-9]* errors\?, [0-9]* warnings\?; checked only$' || ok=0
  [ "$got_code" = "$code" ] || ok=0
  if [ $ok = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s: wanted "%s" (exit %s), got exit %s:\n%s\n' "$name" "$expected" "$code" "$got_code" "$out"
  fi
done
echo "$passed passed, $failed failed"
[ $failed = 0 ]
