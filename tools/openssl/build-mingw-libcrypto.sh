#!/bin/bash
# Builds a static libcrypto for x86_64 MinGW-w64 from Debian's openssl source
# package into PREFIX, once: only the library, without the protocols and
# algorithms the programs never use (they need AES-128 through EVP).
#   build-mingw-libcrypto.sh PREFIX
# Needs the deb-src lists that tools/setup.sh enables. Prints its progress:
# the compile takes minutes.
set -euo pipefail
prefix="$1"
say() { echo "libcrypto: $*"; }
mkdir -p "$(dirname "$prefix")"

# Several builds may configure at once: one builds, the others wait.
exec 9>"$prefix.lock"
if ! flock -n 9; then
  say "another build is making it; waiting"
  flock 9
fi
[ -f "$prefix/lib/libcrypto.a" ] && exit 0
start=$SECONDS

work="$(mktemp -d "$prefix.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

versions="$(apt-cache showsrc openssl 2>/dev/null | awk '/^Version:/ {print $2}')"
if [ -z "$versions" ]; then
  echo "no Debian source lists for openssl: run tools/setup.sh, which enables them" >&2
  exit 1
fi

say "fetching Debian's openssl source package"
# The candidate version first; a mirror may lack it, so then each listed one.
fetched=""
for v in "" $versions; do
  pkg=openssl
  [ -n "$v" ] && pkg="openssl=$v"
  mkdir -p fetch && cd fetch
  if apt-get source -qq "$pkg" >../fetch.log 2>&1; then
    fetched="$(find . -maxdepth 1 -type d -name 'openssl-*' | head -n 1)"
    [ -n "$fetched" ] && fetched="$work/fetch/${fetched#./}" && cd .. && break
  fi
  cd .. && rm -rf fetch
done
if [ -z "$fetched" ]; then
  echo "apt-get source openssl failed:" >&2
  cat fetch.log >&2
  exit 1
fi

cd "$fetched"
say "configuring $(basename "$fetched") for MinGW-w64"
./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
  no-shared no-module no-tests no-engine no-dso no-asm no-threads no-legacy no-deprecated \
  no-ssl no-tls no-dtls no-comp no-ocsp no-srp no-sm2 no-sm3 no-sm4 no-ec no-dh no-dsa \
  no-idea no-rc2 no-rc4 no-rc5 no-md4 no-mdc2 no-whirlpool no-bf no-cast no-camellia no-aria \
  no-seed no-des no-chacha no-poly1305 no-blake2 no-siphash no-cmac no-cms no-ts no-ct \
  no-scrypt no-ui-console no-autoload-config no-sock no-async no-err no-filenames >configure.log 2>&1 \
  || { cat configure.log >&2; exit 1; }

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
# The objects libcrypto.a is made of (.obj for MinGW), from its rule in the
# generated Makefile.
total="$(awk '/^libcrypto\.a:/ {on = 1} on {for (i = 1; i <= NF; i++) if ($i ~ /\.(o|obj)$/) n++; if ($NF != "\\") exit} END {print n + 0}' Makefile)"
say "compiling ${total} files with $jobs jobs (a few minutes; once, then kept in $(dirname "$prefix"))"
(
  while sleep 30; do
    say "$(find . -name '*.obj' 2>/dev/null | wc -l) of ${total} files compiled, $(( (SECONDS - start) / 60 )) min"
  done
) &
progress=$!
trap 'kill $progress 2>/dev/null || true; rm -rf "$work"' EXIT
make -j"$jobs" build_generated >make.log 2>&1 && make -j"$jobs" libcrypto.a >>make.log 2>&1 \
  || { tail -n 60 make.log >&2; exit 1; }
kill $progress 2>/dev/null || true

staging="$prefix.staging"
rm -rf "$staging"
mkdir -p "$staging/lib" "$staging/include"
cp libcrypto.a "$staging/lib/"
cp -r include/openssl "$staging/include/"
basename "$fetched" >"$staging/SOURCE"
rm -rf "$prefix"
mv "$staging" "$prefix"
say "done in $(( (SECONDS - start) / 60 )) min: $prefix"
