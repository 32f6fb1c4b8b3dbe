#!/bin/sh
# Sets up and builds with a configuration of CMakePresets.json ($CIARLOTTO_PRESET, release by
# default) into its folder (or $CIARLOTTO_BUILD_DIR), passing any arguments to CMake.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
preset=${CIARLOTTO_PRESET:-release}
case $preset in release) dir=build ;; *) dir=build-$preset ;; esac
dir=${CIARLOTTO_BUILD_DIR:-$dir}
cmake --preset "$preset" -B "$dir" "$@" > /dev/null
cmake --build "$dir" -j "${CIARLOTTO_JOBS:-$(nproc)}"
