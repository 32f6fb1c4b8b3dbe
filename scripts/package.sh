#!/bin/sh
# Sets up, builds and makes the Debian package in build/ (or $CIARLOTTO_BUILD_DIR), then checks
# it (packaging/check-package.sh). Prints the package's path last.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
packaging/make-package.sh "$dir" "$dir"
deb=$(ls "$dir"/ciarlotto_*.deb)
packaging/check-package.sh "$deb" "$dir/packaging/libciarlotto_dialog_probe.so"
echo "$deb"
