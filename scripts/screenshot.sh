#!/bin/sh
# Makes the README's screenshot: the window after a run on the sample text, on a virtual display
# of its own (Xvfb with openbox), driven with xdotool as a user would drive it: Load, the sample
# text in the dialog, its Load, Start. Needs a build (scripts/build.sh or scripts/open.sh).
# Usage: screenshot.sh [OUTPUT.png]   (docs/screenshot.png; the display is :$CIARLOTTO_DISPLAY,
# 99 unless set)
set -eu
cd "$(dirname "$0")/.."
CIARLOTTO_EXTRA_PACKAGES="xvfb openbox xdotool imagemagick" scripts/setup.sh
out=$(realpath "${1:-docs/screenshot.png}")
build=${CIARLOTTO_BUILD_DIR:-build}
tmp=$(mktemp -d)
export DISPLAY=":${CIARLOTTO_DISPLAY:-99}"
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Installed into a folder of its own, so that the dialog, which opens at the program's folder,
# lists the sample text alone.
cmake --install "$build" --prefix "$tmp/usr" > /dev/null
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$tmp/xvfb.log" 2>&1 &
pids="$!"
sleep 1
openbox > /dev/null 2>&1 &
pids="$pids $!"
sleep 1
XDG_RUNTIME_DIR=$tmp "$tmp/usr/bin/ciarlotto" > "$tmp/ciarlotto.log" 2>&1 &
pids="$pids $!"

# Positions in the window's client area, in pixels (twips / 15).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
main=$(xdotool search --sync --onlyvisible --name '^Ciarlotto$' | head -n 1)
sleep 1
click "$main" 440 532  # Load
dialog=$(xdotool search --sync --onlyvisible --name '^Load Text File$' | head -n 1)
sleep 1
click "$dialog" 60 120  # the first file of the list: esempio.txt
click "$dialog" 44 252  # the dialog's Load
sleep 1
click "$main" 520 532  # Start
sleep 2
import -window "$main" "$out"
echo "$out"
