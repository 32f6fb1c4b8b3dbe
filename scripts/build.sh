#!/bin/sh
# Sets up and builds into build/ (or $CIARLOTTO_BUILD_DIR), passing any arguments to CMake.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build "$dir" -j "$(nproc)"
