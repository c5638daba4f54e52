#!/usr/bin/env bash
# A maker's signing of the sample distribution: a throwaway certificate made here, setup.exe
# and the language modules signed with osslsigncode and verified, a changed byte caught by the
# verification, and the signed setup.exe installing and removing the sample under Wine.
#
#   signing.sh BUILD
set -u
build=$(cd "$1" && pwd)
run="$build/wine-run"
walk="$build/tools/sample/walk.exe"
inikey=QuendalSignedTest
# Outside the build tree, whose programs another test checks while this one runs.
work=$(mktemp -d "${TMPDIR:-/tmp}/setupbuild-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quendal Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
check "a throwaway certificate is made" '[ -s "$work/cert.pem" ]'

dist="$work/dist"
cp -r "$build/sample-dist" "$dist"
signed=1
for f in setup.exe setupenglish.dll setupgerman.dll setupfrench.dll setuphungarian.dll; do
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Quillfern Setup" \
    -in "$dist/$f" -out "$dist/$f.signed" >"$work/sign.log" 2>&1 && mv "$dist/$f.signed" "$dist/$f" || signed=0
done
check "setup.exe and the modules are signed" '[ $signed = 1 ] && ! cmp -s "$dist/setup.exe" "$build/sample-dist/setup.exe"'
for f in setup.exe setupgerman.dll; do
  check "$f verifies against the certificate" \
    'osslsigncode verify -CAfile "$work/cert.pem" -in "$dist/$f" >"$work/verify.log" 2>&1 && grep -q "Signature verification: ok" "$work/verify.log"'
done
cp "$dist/setup.exe" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
check "a changed byte fails the verification" '! osslsigncode verify -CAfile "$work/cert.pem" -in "$work/changed.exe" >/dev/null 2>&1'

# The copy gets a record, folder, group, shortcut and file type of its own: the test prefix is
# shared. The archives stay as built, so their digests still hold.
sed -i -e "s/^IniKey=.*/IniKey=$inikey\r/" -e 's/^StartmenuName=.*/StartmenuName=Quillfern Signed Test\r/' \
  -e 's/^InstallPath=.*/InstallPath=Quillfern Signed Test\r/' \
  -e 's/^FileTypes=\.qfn;Quillfern\.Note=/FileTypes=.qfnsignedtest;QuendalSignedTest.Note=/' \
  -e 's/^\(StartmenuOpts[^=]*\)=Quillfern;/\1=Quillfern Signed Test;/' "$dist/setup.cfg"
check "the distribution names the archives' digests" 'grep -q "^SetupFilSha256=" "$dist/setup.cfg"'

"$run" "$walk" install "$dist" >"$work/install.log" 2>&1
status=$?
check "the signed setup.exe installs the sample" '[ $status = 0 ] || { cat "$work/install.log"; false; }'
target=$("$run" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$inikey" /v UninstallPath /reg:32 2>/dev/null |
         tr -d '\r' | sed -n 's/^ *UninstallPath *REG_SZ *//p')
folder=$([ -n "$target" ] && "$run" winepath -u "$target" 2>/dev/null | tr -d '\r')
check "the program and the read-me are installed" '[ -n "$folder" ] && [ -f "$folder/quillfern.exe" ] && [ -f "$folder/readme.txt" ]'

"$run" "$walk" remove "$inikey" >"$work/remove.log" 2>&1
status=$?
check "the installation is removed again" '[ $status = 0 ] && [ ! -f "$folder/quillfern.exe" ] || { cat "$work/remove.log"; false; }'

echo "$passed passed, $failed failed"
[ $failed = 0 ]
