#!/usr/bin/env bash
# Checks what `make package` made: the .deb's contents and control fields, its desktop entry,
# lintian without errors, and the zip holding the bare executable the updater installs.
#   tests/package/check-package.sh DIST_DIR VERSION
set -euo pipefail

dist=$1
version=$2
deb="$dist/zaqpop_${version}_amd64.deb"
zip="$dist/zaqpop-${version}-linux-x86_64.zip"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "package check: $*" >&2; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "package check: no $deb" >&2; exit 1; }
[ -f "$zip" ] || { echo "package check: no $zip" >&2; exit 1; }

# Contents: the program, the desktop entry, an icon at every rendered size, the documents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$scratch/contents"
expected=(/usr/games/zaqpop /usr/share/applications/com.zaqora.zaqpop.desktop
          /usr/share/doc/zaqpop/copyright /usr/share/doc/zaqpop/changelog.gz)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/zaqpop.png")
done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$scratch/contents" || fail "$path is not in the package"
done
if grep -v '^/usr/' "$scratch/contents" | grep -v '^/$' | grep -q .; then
  fail "files outside /usr: $(grep -v '^/usr/' "$scratch/contents" | grep -v '^/$' | tr '\n' ' ')"
fi

# Control fields: the version, and dependencies that dpkg-shlibdeps worked out.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "Architecture is not amd64"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libcurl; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# Unpacked into a scratch root: the program runs far enough to be an executable for this
# machine, each icon is a PNG of its size, and the desktop entry validates.
dpkg-deb -x "$deb" "$scratch/root"
[ -x "$scratch/root/usr/games/zaqpop" ] || fail "/usr/games/zaqpop is not executable"
file -b "$scratch/root/usr/games/zaqpop" | grep -q 'ELF 64-bit.*x86-64' || fail "not an x86-64 ELF"
for size in 16 24 32 48 64 128 256; do
  icon="$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/zaqpop.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file -b "$icon")"
done
entry="$scratch/root/usr/share/applications/com.zaqora.zaqpop.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Categories=Game;ArcadeGame;' "$entry" || fail "the entry's categories are not Game;ArcadeGame;"
grep -qx 'Exec=/usr/games/zaqpop' "$entry" || fail "the entry does not start zaqpop"

# lintian: warnings are reported, errors fail.
if ! lintian --fail-on error --no-tag-display-limit "$deb" > "$scratch/lintian" 2>&1; then
  cat "$scratch/lintian" >&2
  fail "lintian found errors"
fi
grep -q '^E:' "$scratch/lintian" && fail "lintian errors: $(grep '^E:' "$scratch/lintian")"

# The zip: exactly one entry, "zaqpop", the same stripped program as the .deb's.
unzip -Z1 "$zip" > "$scratch/zip-entries"
[ "$(cat "$scratch/zip-entries")" = zaqpop ] || fail "the zip holds $(tr '\n' ' ' < "$scratch/zip-entries")"
unzip -q -d "$scratch/zip" "$zip"
cmp -s "$scratch/zip/zaqpop" "$scratch/root/usr/games/zaqpop" ||
  fail "the zip's program differs from the package's"

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures problem(s) in $deb / $zip" >&2
  exit 1
fi
echo "package check: $deb and $zip are complete"
