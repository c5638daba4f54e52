#!/usr/bin/env bash
# Points the load-configuration entry of a linked 32-bit program's data directory at its
# _load_config_used structure: the toolchain's linker defines the structure but does not fill
# the entry itself. Reads the symbol's address from the link map; the size is the structure's
# own first field.
set -eu
exe=${1:?program} map=${2:?link map}
hex() { printf '%d' "0x$1"; }
symbol=$(sed -n 's/^ *0x\([0-9a-fA-F]\{8\}\) *_\{1,2\}load_config_used$/\1/p' "$map" | head -n 1)
base=$(sed -n 's/^ *0x\([0-9a-fA-F]\{8\}\) *_\{1,2\}image_base__ = .*/\1/p;s/^ *0x\([0-9a-fA-F]\{8\}\) *_\{1,2\}image_base__$/\1/p' "$map" | head -n 1)
[ -n "$symbol" ] && [ -n "$base" ] || { echo "no _load_config_used or image base in $map" >&2; exit 1; }
rva=$(( $(hex "$symbol") - $(hex "$base") ))
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
pe=$(u32 "$exe" 60)
[ "$(od -An -tx1 -j "$pe" -N4 "$exe" | tr -d ' ')" = 50450000 ] || { echo "$exe is no PE file" >&2; exit 1; }
optional=$((pe + 24))
[ "$(od -An -tx2 -j "$optional" -N2 "$exe" | tr -d ' ')" = 010b ] || { echo "$exe is no PE32 program" >&2; exit 1; }
# The structure's file offset: find the section that holds its address.
sections=$(od -An -tu2 -j $((pe + 6)) -N2 "$exe" | tr -d ' ')
optsize=$(od -An -tu2 -j $((pe + 20)) -N2 "$exe" | tr -d ' ')
table=$((optional + optsize)) offset=
for ((i = 0; i < sections; i++)); do
  s=$((table + 40 * i))
  vsize=$(u32 "$exe" $((s + 8))) vaddr=$(u32 "$exe" $((s + 12))) raw=$(u32 "$exe" $((s + 20)))
  if [ "$rva" -ge "$vaddr" ] && [ "$rva" -lt $((vaddr + vsize)) ]; then offset=$((raw + rva - vaddr)); fi
done
[ -n "$offset" ] || { echo "_load_config_used lies in no section of $exe" >&2; exit 1; }
size=$(u32 "$exe" "$offset")
# Data directory entry 10 of a PE32 optional header.
le32 "$rva" | dd of="$exe" bs=1 seek=$((optional + 96 + 80)) conv=notrunc status=none
le32 "$size" | dd of="$exe" bs=1 seek=$((optional + 96 + 84)) conv=notrunc status=none
