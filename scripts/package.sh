#!/bin/sh
# Sets up, builds and makes the Debian packages in build/ (or $CIARLOTTO_BUILD_DIR), then checks
# them (packaging/check-package.sh, which also installs a build without the window). Prints the
# packages' paths last.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
packaging/make-package.sh "$dir" "$dir"
packaging/check-package.sh "$dir" "$dir/packaging/libciarlotto_dialog_probe.so"
ls "$dir"/ciarlotto_*.deb "$dir"/ciarlotto-gen_*.deb
