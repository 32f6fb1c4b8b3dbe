#!/bin/sh
# Makes the Debian package of the configured and built folder BUILD_DIR in OUTPUT_DIR, its dates
# those of the last commit (SOURCE_DATE_EPOCH, unless set), so that one tree gives one package.
# Usage: make-package.sh BUILD_DIR OUTPUT_DIR
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$here/changelog")
fi
export SOURCE_DATE_EPOCH
rm -f "$output"/ciarlotto_*.deb
# The folders CPack makes for the package take their modes from the umask, as with
# dpkg-buildpackage.
umask 022
(cd "$build" && cpack -G DEB -B "$output/cpack" > "$output/cpack.log" 2>&1) || {
  cat "$output/cpack.log"
  exit 1
}
mv "$output"/cpack/ciarlotto_*.deb "$output"/
rm -rf "$output/cpack"
