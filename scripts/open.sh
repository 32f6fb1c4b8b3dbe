#!/bin/sh
# Sets up, builds and opens the program.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
exec "${CIARLOTTO_BUILD_DIR:-build}/ciarlotto"
