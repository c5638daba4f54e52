#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Run as root. Idempotent; prints nothing when everything is already there.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUENDAL_CACHE:-$here/.cache}
packages=(g++-mingw-w64-i686-posix wine wine32 fonts-wine xvfb xauth imagemagick cmake
          libz-mingw-w64-dev googletest dpkg-dev locales netbase osslsigncode openssl)

log() { echo "setup: $*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  as_root dpkg --add-architecture i386
  need_update=1
fi

# libzip is built from its original source tarball; apt-get source needs a deb-src line.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  log "adding a deb-src line"
  # Match the signing option of the existing entry for the same archive, or apt refuses both.
  signed=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^Signed-By: *//p' | head -n1 || true)
  if [ -n "$signed" ]; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' "$signed" \
      | as_root tee /etc/apt/sources.list.d/quendal-src.sources >/dev/null
  else
    echo "deb-src http://deb.debian.org/debian bookworm main" | as_root tee /etc/apt/sources.list.d/quendal-src.list >/dev/null
  fi
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  log "installing ${missing[*]:-nothing, refreshing lists}"
  as_root apt-get update -qq >/dev/null
  if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

mkdir -p "$cache/libzip"
if ! ls "$cache"/libzip/libzip_*.orig.tar.* >/dev/null 2>&1; then
  log "fetching the libzip source"
  (cd "$cache/libzip" && apt-get source --download-only -qq libzip >/dev/null 2>&1) || {
    as_root apt-get update -qq >/dev/null
    (cd "$cache/libzip" && apt-get source --download-only -qq libzip >/dev/null)
  }
fi

# A German locale for tests of the German user's defaults.
if [ ! -d "$cache/locale/de_DE.UTF-8" ]; then
  mkdir -p "$cache/locale"
  localedef -i de_DE -f UTF-8 "$cache/locale/de_DE.UTF-8" >/dev/null 2>&1 || true
fi
