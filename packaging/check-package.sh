#!/bin/sh
# Checks the two built Debian packages in a folder (ciarlotto, the window, and ciarlotto-gen, the
# tool), made by CPack or by dpkg-buildpackage, from outside: lintian, with no tag but those
# overridden with a reason; the same packages again, byte for byte, from a second build of the
# source tree in a folder of its own, and the tool alone, installed by `cmake --install` from a
# build without the window and without Qt (these two builds unless CIARLOTTO_CHECK_REBUILD=0);
# their file lists against
# package-files.txt, the dependencies computed from their shared libraries (no Qt for the tool),
# the menu entry, AppStream data, icons and manual pages, both commands run from the unpacked
# packages and, given the probe, a first start of the unpacked program through a link, as
# /usr/bin/ciarlotto starts it, on the offscreen platform: the file dialog must open at the
# program's own folder, list the sample text there and load it whole.
# Usage: check-package.sh FOLDER [DIALOG_PROBE.so]
set -eu
folder=$(cd "$1" && pwd)
probe=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "package check: FAILED: $*" >&2
  exit 1
}
window=$(ls "$folder"/ciarlotto_*.deb)
tool=$(ls "$folder"/ciarlotto-gen_*.deb)

# lintian warns against running as root, which the package check may well do.
# Overridden tags are shown (O:) but pass; lintian's exit status counts them too, so its output
# is what is judged.
lintian --display-info --display-experimental --pedantic --show-overrides "$window" "$tool" \
  > "$tmp/lintian" 2>&1 || true
grep -v "^running with root privileges" "$tmp/lintian" || true
! grep -q "^[EWIPX]: " "$tmp/lintian" || fail "lintian found the tags above"
echo "lintian: no tag but the overridden ones (O:)"

if [ "${CIARLOTTO_CHECK_REBUILD:-1}" != 0 ]; then
  # A second build of the same tree, from nothing and in another folder, must give the same
  # bytes: the tree's files as they stand (committed or not, build folders left out) are copied
  # and built there, their dates still those of the last commit.
  (cd "$here/.." && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | (mkdir "$tmp/tree" && tar -xf - -C "$tmp/tree")
  cmake --preset release -S "$tmp/tree" -DBUILD_TESTING=OFF > "$tmp/build.log" 2>&1 &&
    cmake --build "$tmp/tree/build" -j "${CIARLOTTO_JOBS:-$(nproc)}" >> "$tmp/build.log" 2>&1 &&
    "$here/make-package.sh" "$tmp/tree/build" "$tmp/again" >> "$tmp/build.log" 2>&1 || {
    cat "$tmp/build.log"
    fail "the second build of the packages failed"
  }
  for deb in "$window" "$tool"; do
    cmp "$deb" "$tmp/again/$(basename "$deb")" || fail "a second build gives another $deb"
  done
  rm -rf "$tmp/tree" "$tmp/again"
  echo "reproducible: a second build in another folder gives the same bytes"

  # Without the window and the tests (no Qt), the tool and its manual page are installed alone.
  cmake -S "$here/.." -B "$tmp/tool" -DCIARLOTTO_UI=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr > "$tmp/build.log" 2>&1 &&
    cmake --build "$tmp/tool" -j "${CIARLOTTO_JOBS:-$(nproc)}" >> "$tmp/build.log" 2>&1 &&
    DESTDIR="$tmp/installed" cmake --install "$tmp/tool" >> "$tmp/build.log" 2>&1 || {
    cat "$tmp/build.log"
    fail "the build without the window did not build or install"
  }
  (cd "$tmp/installed" && find . ! -type d | sed 's/^\.//' | LC_ALL=C sort) > "$tmp/installed.txt"
  grep '^ciarlotto-gen -' "$here/package-files.txt" | cut -d ' ' -f 4 | LC_ALL=C sort |
    diff -u - "$tmp/installed.txt" || fail "a build without the window installs other files"
  ! readelf -d "$tmp/installed/usr/bin/ciarlotto-gen" | grep -q 'NEEDED.*libQt' ||
    fail "ciarlotto-gen built without the window links Qt"
  printf 'nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura' |
    "$tmp/installed/usr/bin/ciarlotto-gen" -s 1 -n 40 > "$tmp/generated" ||
    fail "ciarlotto-gen installed without the window does not run"
  [ "$(wc -c < "$tmp/generated")" -ge 40 ] || fail "ciarlotto-gen installed without the window wrote too little"
  rm -rf "$tmp/tool" "$tmp/installed"
  echo "without the window: cmake --install puts the tool's files alone, as in its package"
fi

# Package, kind, mode, owner and path of every entry (and a link's target), without sizes and
# dates, nor the root folder that dpkg-buildpackage lists and CPack does not.
for deb in "$window" "$tool"; do
  dpkg-deb -c "$deb" | awk -v package="$(dpkg-deb -f "$deb" Package)" '$6 == "./" { next } {
    sub(/^\.\//, "/", $6); sub(/\/$/, "", $6);
    print package, $1, $2, $6 ($7 == "->" ? " -> " $8 : "") }'
done | LC_ALL=C sort -k 4 -k 1 > "$tmp/files"
diff -u "$here/package-files.txt" "$tmp/files" || fail "the file lists differ from package-files.txt"

depends=$(dpkg-deb -f "$window" Depends)
for library in libqt6widgets6 libstdc++6; do
  case "$depends" in *"$library "*) ;; *) fail "ciarlotto's Depends lacks $library: $depends" ;; esac
done
version=$(dpkg-deb -f "$window" Version)
# "Copia comando" names the installed tool, which must be there and of the same build.
case "$depends" in *"ciarlotto-gen (= $version)"*) ;; *) fail "ciarlotto does not depend on ciarlotto-gen $version: $depends" ;; esac
tool_depends=$(dpkg-deb -f "$tool" Depends)
case "$tool_depends" in *"libstdc++6 "*) ;; *) fail "ciarlotto-gen's Depends lacks libstdc++6" ;; esac
case "$tool_depends" in *qt6*) fail "ciarlotto-gen depends on Qt: $tool_depends" ;; esac
[ "$(dpkg-deb -f "$tool" Version)" = "$version" ] || fail "the two packages' versions differ"

root="$tmp/root"
dpkg-deb -x "$window" "$root"
dpkg-deb -x "$tool" "$root"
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

for file in usr/lib/ciarlotto/ciarlotto usr/bin/ciarlotto-gen; do
  [ -z "$(readelf -S "$root/$file" | grep -e '\.comment' -e '\.debug')" ] ||
    fail "$file is not stripped of .comment and debugging sections"
done
! readelf -d "$root/usr/bin/ciarlotto-gen" | grep -q 'NEEDED.*libQt' || fail "ciarlotto-gen links Qt"
grep -aq '/usr/bin/ciarlotto-gen' "$root/usr/lib/ciarlotto/ciarlotto" ||
  fail "the window does not name the installed ciarlotto-gen for Copia comando"
for package in ciarlotto ciarlotto-gen; do
  zcat "$share/doc/$package/changelog.Debian.gz" | head -n 1 |
    grep -qx "ciarlotto ($version) unstable; urgency=medium" ||
    fail "$package's changelog does not start with this version"
  cmp -s "$share/doc/$package/copyright" "$here/../debian/copyright" ||
    fail "$package's copyright is not debian/copyright"
done
grep -q "<project_license>MIT</project_license>" "$share"/metainfo/*.metainfo.xml ||
  fail "the AppStream data names no licence"

# The two commands, started through the packages' own links and paths, copied as they stand.
app="$root/usr/lib/ciarlotto"
mkdir "$tmp/run"
chmod 700 "$tmp/run"
"$root/usr/bin/ciarlotto-gen" --random-seed 1 --count 200 "$app/esempio.txt" > "$tmp/generated" ||
  fail "ciarlotto-gen does not run on the sample text"
[ -s "$tmp/generated" ] || fail "ciarlotto-gen wrote nothing"
if [ -n "$probe" ]; then
  (cd / && XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" \
    timeout 120 "$root/usr/bin/ciarlotto") > "$tmp/probe" 2>&1 || {
    cat "$tmp/probe"
    fail "the unpacked program's first load did not go through"
  }
  grep -qx "folder=$app" "$tmp/probe" || fail "the dialog did not open at $app: $(cat "$tmp/probe")"
  grep -qx "file=esempio.txt" "$tmp/probe" || fail "the dialog does not list esempio.txt"
  grep -qx "loaded=$(stat -L -c %s "$app/esempio.txt")" "$tmp/probe" ||
    fail "the sample text was not loaded whole: $(cat "$tmp/probe")"
else
  echo "no dialog probe given: the first start of the program is not tried"
fi

for deb in "$window" "$tool"; do
  echo "package check: $(basename "$deb"), $(stat -c %s "$deb") bytes, passed"
done
echo "Depends: ciarlotto: $depends; ciarlotto-gen: $tool_depends"
