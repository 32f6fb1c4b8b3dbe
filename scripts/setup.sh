#!/bin/sh
# Installs the Debian packages that building, testing, packaging and running Ciarlotto need, when
# missing.
# Needs root (or sudo) only when something is missing.
set -eu
packages="g++ cmake make pkg-config qt6-base-dev qt6-base-private-dev libdivsufsort-dev libgtest-dev
libbenchmark-dev fortunes-it fonts-dejavu-core fonts-liberation2 clang libclang-rt-14-dev
dpkg-dev file desktop-file-utils appstream groff-base lintian clang-format git ${CIARLOTTO_EXTRA_PACKAGES:-}"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
