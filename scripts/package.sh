#!/bin/sh
# Sets up, builds and makes the Debian package in build/ (or $CIARLOTTO_BUILD_DIR), then checks
# it (packaging/check-package.sh). Prints the package's path last.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
rm -f "$dir"/ciarlotto_*.deb
# The folders CPack makes for the package take their modes from the umask, as with
# dpkg-buildpackage.
umask 022
(cd "$dir" && cpack -G DEB > cpack.log 2>&1) || {
  cat "$dir/cpack.log"
  exit 1
}
deb=$(ls "$dir"/ciarlotto_*.deb)
packaging/check-package.sh "$deb" "$dir/packaging/libciarlotto_dialog_probe.so"
echo "$deb"
