#!/bin/bash
# rcenc pack/decode round trips for both layouts and constants, and refusals.
set -euo pipefail
rcenc="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"; cd "$work"
head -c 70000 /dev/urandom > image.bin
head -c 30000 /dev/zero >> image.bin

le32() { od -An -tu4 -N4 -j "$2" "$1" | tr -d ' '; }

for bot in 65536 16777216; do
  "$rcenc" pack --bot $bot --layout first image.bin first.blob
  "$rcenc" pack --bot $bot --layout last image.bin last.blob
  size=$(stat -c %s first.blob)
  [ "$(le32 first.blob 0)" -eq $((size - 4)) ] || { echo "length word first: wrong"; exit 1; }
  [ "$(le32 last.blob $((size - 4)))" -eq $((size - 4)) ] || { echo "length word last: wrong"; exit 1; }
  tail -c +5 first.blob > stream
  cmp stream <(head -c $((size - 4)) last.blob)
  "$rcenc" decode --bot $bot stream decoded
  cmp decoded image.bin
  # A truncated stream is refused.
  head -c $((size / 2)) stream > half
  if "$rcenc" decode --bot $bot half out 2>/dev/null; then echo "truncated stream accepted"; exit 1; fi
done
if "$rcenc" pack --bot 1234 --layout first image.bin x 2>/dev/null; then echo "bad constant accepted"; exit 1; fi
: > empty.bin
if "$rcenc" pack --bot 65536 --layout first empty.bin x 2>/dev/null; then echo "empty image accepted"; exit 1; fi
echo ok
