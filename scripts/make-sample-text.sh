#!/bin/sh
# Writes the sample text placed beside the program: the Italian fortune cookies of the
# fortunes-it package, without their "%" separator lines. Usage: make-sample-text.sh OUTPUT
set -eu
export LC_ALL=C  # the files in the same order whatever the locale, for the same bytes
out=$1
dir=/usr/share/games/fortunes/it
tmp="$out.tmp"
trap 'rm -f "$tmp"' EXIT
: > "$tmp"
if [ -d "$dir" ]; then
  for f in "$dir"/*; do
    case "$f" in *.dat|*.u8) continue ;; esac
    [ -f "$f" ] || continue
    grep -v '^%$' "$f" >> "$tmp" || true
  done
fi
if [ ! -s "$tmp" ]; then
  echo "make-sample-text.sh: no Italian fortune cookies in $dir to make the sample text" \
    "esempio.txt from: install the Debian package fortunes-it (scripts/setup.sh does)" >&2
  exit 1
fi
mv "$tmp" "$out"
