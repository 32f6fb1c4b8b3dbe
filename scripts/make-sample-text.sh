#!/bin/sh
# Writes the sample text placed beside the program: the Italian fortune cookies of the
# fortunes-it package, without their "%" separator lines. Usage: make-sample-text.sh OUTPUT
set -eu
out=$1
dir=/usr/share/games/fortunes/it
tmp="$out.tmp"
: > "$tmp"
if [ -d "$dir" ]; then
  for f in "$dir"/*; do
    case "$f" in *.dat|*.u8) continue ;; esac
    [ -f "$f" ] || continue
    grep -v '^%$' "$f" >> "$tmp" || true
  done
fi
if [ ! -s "$tmp" ]; then
  echo "nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura" > "$tmp"
fi
mv "$tmp" "$out"
