#!/bin/sh
# Builds the .deb from the build tree and checks what it installs, in a scratch root.
# usage: package_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/tintoral_*.deb)
fail() { echo "package_test: $*" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/tintoral ./usr/bin/tintoral-cli ./usr/share/applications/tintoral.desktop \
         ./usr/share/metainfo/org.tintoral.Tintoral.metainfo.xml; do
    echo "$contents" | grep -qx "$f" || fail "missing $f"
done
for size in 16 32 48 64 128 256; do
    echo "$contents" | grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/tintoral.png" || fail "missing icon $size"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins; do
    echo "$depends" | grep -q "$p" || fail "Depends lacks $p: $depends"
done

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/tintoral-cli" keys | wc -l)" -eq 484 ] || fail "installed tintoral-cli does not list the catalogue"
grep -q '^Exec=tintoral$' "$work/root/usr/share/applications/tintoral.desktop" || fail "desktop entry does not start tintoral"
file_type=$(od -An -c -N4 "$work/root/usr/share/icons/hicolor/48x48/apps/tintoral.png" | tr -d ' ')
[ "$file_type" = "211PNG" ] || fail "icon is not a PNG ($file_type)"
echo "package_test: $(basename "$deb") holds the application, the tool, the desktop entry, icons and metadata"
