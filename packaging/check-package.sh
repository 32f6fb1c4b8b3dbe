#!/bin/sh
# Checks a built Debian package from outside: lintian, with no tag but those overridden with a
# reason; the same package again, byte for byte, from a second build of the source tree in a
# folder of its own; its file list against package-files.txt, the dependencies computed from its
# shared libraries, its menu entry, AppStream data, icons and manual pages, and a first start of
# the unpacked program through a link, as /usr/bin/ciarlotto starts it, on the offscreen
# platform: the file dialog must open at the program's own folder, list the sample text there
# and load it whole.
# Usage: check-package.sh PACKAGE.deb DIALOG_PROBE.so
set -eu
deb=$1
probe=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "package check: FAILED: $*" >&2
  exit 1
}

# lintian warns against running as root, which the package check may well do.
# Overridden tags are shown (O:) but pass; lintian's exit status counts them too, so its output
# is what is judged.
lintian --display-info --display-experimental --pedantic --show-overrides "$deb" \
  > "$tmp/lintian" 2>&1 || true
grep -v "^running with root privileges" "$tmp/lintian" || true
! grep -q "^[EWIPX]: " "$tmp/lintian" || fail "lintian found the tags above"
echo "lintian: no tag but the overridden ones (O:)"

# A second build of the same tree, from nothing and in another folder, must give the same
# bytes: the tree's files as they stand (committed or not, build folders left out) are copied
# and built there, their dates still those of the last commit.
(cd "$here/.." && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf -) | (mkdir "$tmp/tree" && tar -xf - -C "$tmp/tree")
cmake --preset release -S "$tmp/tree" -DBUILD_TESTING=OFF > "$tmp/build.log" 2>&1 &&
  cmake --build "$tmp/tree/build" -j "${CIARLOTTO_JOBS:-$(nproc)}" >> "$tmp/build.log" 2>&1 &&
  "$here/make-package.sh" "$tmp/tree/build" "$tmp/again" >> "$tmp/build.log" 2>&1 || {
  cat "$tmp/build.log"
  fail "the second build of the package failed"
}
cmp "$deb" "$tmp/again"/ciarlotto_*.deb || fail "a second build gives another package"
rm -rf "$tmp/tree" "$tmp/again"
echo "reproducible: a second build in another folder gives the same bytes"

# Kind, mode, owner and path of every entry (and a link's target), without sizes and dates.
dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "/", $6); sub(/\/$/, "", $6);
  print $1, $2, $6 ($7 == "->" ? " -> " $8 : "") }' | LC_ALL=C sort -k 3 > "$tmp/files"
diff -u "$here/package-files.txt" "$tmp/files" || fail "the file list differs from package-files.txt"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libstdc++6; do
  case "$depends" in *"$library "*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
out=$(desktop-file-validate "$share/applications/ciarlotto.desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml > "$tmp/appstream" 2>&1 ||
  fail "appstreamcli validate: $(cat "$tmp/appstream")"
file -b "$share/icons/hicolor/32x32/apps/ciarlotto.png" | grep -q '^PNG image data, 32 x 32, 8-bit colormap' ||
  fail "the 32x32 icon is not the 16-colour image"
for size in 48 64 128 256; do
  file -b "$share/icons/hicolor/${size}x$size/apps/ciarlotto.png" |
    grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" || fail "no ${size}x$size icon"
done
for page in "$share"/man/man1/*.1.gz; do
  out=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$out" ] || fail "$(basename "$page"): $out"
done

for file in usr/lib/ciarlotto/ciarlotto usr/lib/ciarlotto/ciarlotto-gen; do
  [ -z "$(readelf -S "$root/$file" | grep -e '\.comment' -e '\.debug')" ] ||
    fail "$file is not stripped of .comment and debugging sections"
done
zcat "$root/usr/share/doc/ciarlotto/changelog.gz" | head -n 1 |
  grep -qx "ciarlotto ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ||
  fail "the changelog does not start with this version"
grep -q "<project_license>MIT</project_license>" "$share"/metainfo/*.metainfo.xml ||
  fail "the AppStream data names no licence"

# The two commands, started through the package's own links, copied as they stand.
app="$root/usr/lib/ciarlotto"
mkdir "$tmp/run"
chmod 700 "$tmp/run"
"$root/usr/bin/ciarlotto-gen" --random-seed 1 --count 200 "$app/esempio.txt" > "$tmp/generated" ||
  fail "ciarlotto-gen does not run on the sample text"
[ -s "$tmp/generated" ] || fail "ciarlotto-gen wrote nothing"
(cd / && XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" \
  timeout 120 "$root/usr/bin/ciarlotto") > "$tmp/probe" 2>&1 || {
  cat "$tmp/probe"
  fail "the unpacked program's first load did not go through"
}
grep -qx "folder=$app" "$tmp/probe" || fail "the dialog did not open at $app: $(cat "$tmp/probe")"
grep -qx "file=esempio.txt" "$tmp/probe" || fail "the dialog does not list esempio.txt"
grep -qx "loaded=$(stat -L -c %s "$app/esempio.txt")" "$tmp/probe" ||
  fail "the sample text was not loaded whole: $(cat "$tmp/probe")"

echo "package check: $(basename "$deb"), $(stat -c %s "$deb") bytes, passed"
echo "Depends: $depends"
