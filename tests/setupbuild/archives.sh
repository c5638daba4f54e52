#!/usr/bin/env bash
# setupbuild's archives: sorted entries with their folders, each deflated or, when that does
# not shrink it, stored; two builds of the same SOURCE byte for byte the same, and with a
# fixed time the same even when the files' own times differ.
#
#   archives.sh BUILD
set -u
build=$(cd "$1" && pwd)
run="$build/wine-run"
tool="$build/bin/setupbuild.exe"
# Outside the build tree, whose programs another test checks while this one runs.
work=$(mktemp -d "${TMPDIR:-/tmp}/setupbuild-archives.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

src="$work/src"
mkdir -p "$src/files/doc/empty" "$src/files/bin" "$src/custom"
printf 'AppName=Demo\r\nAppVersion=1.0\r\nInstallPath=Demo\r\nStartmenuOpts=Demo;*bin/demo.exe\r\nAdvertise=ad/advert.cfg\r\nCopyToDest=ad/logo.txt\r\n' >"$src/setup.cfg"
mkdir -p "$src/ad"
printf 'Product=Demo Plus\r\n' >"$src/ad/advert.cfg"
printf 'logo\r\n' >"$src/ad/logo.txt"
for f in LICENSE.TXT LIZENZ.TXT LICENSEFR.TXT; do printf 'Terms\r\n' >"$src/$f"; done
head -c 4096 /dev/urandom >"$src/files/bin/demo.exe"
for i in $(seq 1 200); do echo "line $i of the manual"; done >"$src/files/doc/Manual.txt"
printf 'a' >"$src/files/a.txt"
printf 'o' >"$src/files/doc/Ωmega.txt"
printf '[site]\r\n' >"$src/custom/site.ini"

build_into() { (cd "$work" && "$run" "$tool" "$@" >"$work/last.out" 2>&1); }

build_into src out1
status=$?
check "a clean build exits 0" '[ $status = 0 ] && grep -q "0 errors, 0 warnings; out1 written" "$work/last.out"'
build_into src out2
for f in setup.fil custom.fil setup.cfg; do
  check "two builds give the same $f" 'cmp -s "$work/out1/$f" "$work/out2/$f"'
done

cp -r "$src" "$work/copy"
touch -d '2001-02-03 04:05:06' "$work/copy/files/a.txt"
build_into --time=1700000000 src fixed1
build_into --time=1700000000 copy fixed2
check "with --time the files' own times do not matter" 'cmp -s "$work/fixed1/setup.fil" "$work/fixed2/setup.fil"'
SOURCE_DATE_EPOCH=1700000000 build_into copy epoch
check "SOURCE_DATE_EPOCH gives the same archive as --time" 'cmp -s "$work/fixed1/setup.fil" "$work/epoch/setup.fil"'

listing=$(python3 - "$work/fixed1/setup.fil" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    method = "stored" if i.compress_type == zipfile.ZIP_STORED else "deflated"
    print(i.filename, method, "%04d-%02d-%02d" % i.date_time[:3], oct(i.external_attr >> 16))
print("test", z.testzip())
PY
)
expected='a.txt stored 2023-11-14 0o100644
bin/ stored 2023-11-14 0o40755
bin/demo.exe stored 2023-11-14 0o100644
doc/ stored 2023-11-14 0o40755
doc/Manual.txt deflated 2023-11-14 0o100644
doc/empty/ stored 2023-11-14 0o40755
doc/Ωmega.txt stored 2023-11-14 0o100644
test None'
check "entries sorted with their folders, names in UTF-8, stored unless deflating shrinks them" '[ "$listing" = "$expected" ] || { echo "$listing"; false; }'

digest=$(sha256sum "$work/out1/setup.fil" | cut -d" " -f1)
check "setup.cfg names the SHA-256 of setup.fil" 'grep -q "^SetupFilSha256=$digest" "$work/out1/setup.cfg"'
digest=$(sha256sum "$work/out1/custom.fil" | cut -d" " -f1)
check "setup.cfg names the SHA-256 of custom.fil" 'grep -q "^CustomFilSha256=$digest" "$work/out1/setup.cfg"'
check "OUT holds the program, the modules and the loose files" \
  'for f in setup.exe setupenglish.dll setupgerman.dll setupfrench.dll setuphungarian.dll LICENSE.TXT LIZENZ.TXT LICENSEFR.TXT ad/advert.cfg ad/logo.txt; do [ -f "$work/out1/$f" ] || exit 1; done'

# A setup.cfg in UTF-16 gets the digests in UTF-16 too.
cp -r "$src" "$work/wide"
iconv -f CP1252 -t UTF-16 "$src/setup.cfg" >"$work/wide/setup.cfg"
build_into wide wideout
check "a UTF-16 setup.cfg keeps its encoding" \
  'iconv -f UTF-16 -t UTF-8 "$work/wideout/setup.cfg" | tr -d "\r" | grep -qx "SetupFilSha256=$(sha256sum "$work/wideout/setup.fil" | cut -d" " -f1)"'

# A build that fails writes nothing.
printf 'InstalPath=Demo\r\n' >>"$work/copy/setup.cfg"
build_into copy broken
status=$?
check "a failing build exits 1 and writes nothing" '[ $status = 1 ] && [ ! -e "$work/broken" ] && grep -q "; nothing written" "$work/last.out"'
(cd "$work/src" && "$run" "$tool" . . >/dev/null 2>&1)
status=$?
check "OUT may not be SOURCE" '[ $status = 2 ] && ! grep -q SetupFilSha256 "$src/setup.cfg"'
build_into --check src checked
check "--check writes nothing" '[ ! -e "$work/checked" ] && grep -q "checked only" "$work/last.out"'

echo "$passed passed, $failed failed"
[ $failed = 0 ]
