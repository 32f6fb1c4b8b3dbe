#!/bin/sh
# Makes the Debian packages of the configured and built folder BUILD_DIR in OUTPUT_DIR (ciarlotto,
# the window, and ciarlotto-gen, the tool, as debian/control has them; the tool alone for a build
# without the window), their dates those of the last commit (SOURCE_DATE_EPOCH, unless set), so
# that one tree gives the same packages.
# Usage: make-package.sh BUILD_DIR OUTPUT_DIR
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$here/../debian/changelog")
fi
export SOURCE_DATE_EPOCH
rm -f "$output"/ciarlotto_*.deb "$output"/ciarlotto-gen_*.deb
# The folders CPack makes for the packages take their modes from the umask, as with
# dpkg-buildpackage.
umask 022
(cd "$build" && cpack -G DEB -B "$output/cpack" > "$output/cpack.log" 2>&1) || {
  cat "$output/cpack.log"
  exit 1
}
mv "$output"/cpack/*.deb "$output"/
rm -rf "$output/cpack"
