#!/bin/sh
# Sets up, builds and runs the whole test suite (the window tests on the offscreen platform).
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
cd "${CIARLOTTO_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
