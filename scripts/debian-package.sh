#!/bin/sh
# Builds the Debian packages as a distribution would: dpkg-buildpackage -us -uc -b from debian/,
# in a fresh clone of the committed tree in a temporary folder (the whole test suite runs in it),
# then lintian on all it built (the .changes: both packages, their debugging symbols and the
# build information), which must find no tag but those overridden with a reason, and the checks
# of scripts/package.sh on the two packages (packaging/check-package.sh, without its second
# builds): the same files as the packages CPack makes. Leaves the packages in
# build/debian-packages/ (or $CIARLOTTO_BUILD_DIR/debian-packages/) and prints their paths.
# Needs debhelper and build-essential besides what the build needs (set up here when missing).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
CIARLOTTO_EXTRA_PACKAGES="debhelper build-essential ${CIARLOTTO_EXTRA_PACKAGES:-}" scripts/setup.sh
dir=${CIARLOTTO_BUILD_DIR:-build}
out="$top/$dir/debian-packages"
tmp=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$tmp"' EXIT
git clone -q "$top" "$tmp/ciarlotto"
cd "$tmp/ciarlotto"
dpkg-checkbuilddeps || { echo "debian-package.sh: the build dependencies above are missing"; exit 1; }
dpkg-buildpackage -us -uc -b -j"${CIARLOTTO_JOBS:-auto}" > "$tmp/build.log" 2>&1 || {
  tail -n 100 "$tmp/build.log"
  echo "debian-package.sh: dpkg-buildpackage failed; the end of its log is above"
  exit 1
}
lintian --display-info --display-experimental --pedantic --show-overrides "$tmp"/*.changes \
  > "$tmp/lintian" 2>&1 || true
grep -v "^running with root privileges" "$tmp/lintian" || true
! grep -q "^[EWIPX]: " "$tmp/lintian" || { echo "debian-package.sh: lintian found the tags above"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
cp "$tmp"/*.deb "$tmp"/*.changes "$tmp"/*.buildinfo "$out"/
cd "$top"
probe="$dir/packaging/libciarlotto_dialog_probe.so"
[ -f "$probe" ] || probe=""
CIARLOTTO_CHECK_REBUILD=0 packaging/check-package.sh "$out" $probe
ls "$out"/*.deb
