#!/bin/sh
# Tries the built window as a user would: under Xvfb with the openbox window manager and an
# accessibility bus, through the mouse, the keys and what a screen reader reads
# (scripts/window_trial.py). Usage: window-trial.sh [BUILD_DIR [SCREENSHOT]]
set -eu
cd "$(dirname "$0")/.."
dir=${1:-${CIARLOTTO_BUILD_DIR:-build}}
shot=${2:-$dir/window-trial.png}
CIARLOTTO_EXTRA_PACKAGES="xvfb openbox xdotool x11-utils imagemagick python3-pyatspi at-spi2-core
dbus-x11 xclip ${CIARLOTTO_EXTRA_PACKAGES:-}" scripts/setup.sh
[ -x "$dir/ciarlotto" ] || { echo "no program in $dir: build it first (scripts/build.sh)"; exit 1; }

display=${CIARLOTTO_TRIAL_DISPLAY:-:$(( $$ % 400 + 100 ))}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true' EXIT
export DISPLAY=$display
tries=0
until xdpyinfo > /dev/null 2>&1; do
  tries=$((tries + 1)); [ $tries -lt 50 ] || { echo "Xvfb did not start"; exit 1; }; sleep 0.1
done
openbox > /dev/null 2>&1 &
sleep 0.5
# The accessibility bus lives as long as this session of its own.
status=0
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
  sleep 0.5
  /usr/bin/python3 scripts/window_trial.py "$0" "$1"
' "$(cd "$dir" && pwd)" "$shot" 2> "$dir/window-trial.log" || status=$?
exit $status
