#!/bin/sh
# Builds the .deb from the build tree, checks what it installs in a scratch root, and runs
# Debian's lintian on it: any error or warning fails the test.
# usage: package_test.sh BUILD_DIR ICON_SIZE...
set -eu
build=$1
shift
[ $# -gt 0 ] || { echo "usage: package_test.sh BUILD_DIR ICON_SIZE..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/tintoral_*.deb)
fail() { echo "package_test: $*" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/tintoral ./usr/bin/tintoral-cli ./usr/libexec/tintoral/tintoral-cli-whole \
         ./usr/libexec/tintoral/tintoral-cli-documents \
         ./usr/bin/tintoral-server ./usr/share/applications/tintoral.desktop \
         ./usr/share/man/man1/tintoral-server.1.gz ./usr/share/doc/tintoral/examples/tintoral-link.conf \
         ./usr/share/doc/tintoral/examples/tintoral-server.service \
         ./usr/share/doc/tintoral/examples/tintoral-link-main.conf \
         ./usr/share/tintoral/link-errors/400.html ./usr/share/tintoral/link-errors/404.html \
         ./usr/share/tintoral/link-errors/413.html ./usr/share/tintoral/link-errors/429.html \
         ./usr/share/tintoral/link-errors/500.html ./usr/share/tintoral/link-errors/502.html \
         ./usr/share/tintoral/link-errors/503.html ./usr/share/tintoral/link-errors/504.html \
         ./usr/share/metainfo/org.tintoral.Tintoral.metainfo.xml \
         ./usr/share/man/man1/tintoral.1.gz ./usr/share/man/man1/tintoral-cli.1.gz \
         ./usr/share/doc/tintoral/copyright ./usr/share/doc/tintoral/changelog.gz; do
    echo "$contents" | grep -qx "$f" || fail "missing $f"
done
for size in "$@"; do
    echo "$contents" | grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/tintoral.png" || fail "missing icon $size"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins \
         libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n \
         libqt6network6 libqt6httpserver6 libqt6websockets6 libxlsxwriter4 libzip4 libqrencode4; do
    echo "$depends" | grep -Eq "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
done

# The charts are the program's own: neither the package nor the application needs a chart
# library or OpenGL's Qt module.
case $depends in *libqt6charts*|*libqt6opengl*) fail "Depends names a chart or OpenGL library: $depends";; esac

dpkg-deb -x "$deb" "$work/root"
needed=$(readelf -d "$work/root/usr/bin/tintoral" | grep NEEDED || true)
case $needed in *Qt6Charts*|*Qt6OpenGL*) fail "tintoral links Qt Charts or Qt OpenGL: $needed";; esac
# The workbook library is opened when the first workbook is written, not at start.
case $needed in *xlsxwriter*|*crypto*|*minizip*) fail "tintoral links the workbook library at start: $needed";; esac
# So are the ODT's package library (with libcrypto and libbz2) and the QR code library.
case $needed in *libzip*|*bz2*|*qrencode*) fail "tintoral links the package or QR library at start: $needed";; esac
# tintoral-cli itself loads no Qt: it lists a register file and hands the rest to the whole tool.
cli_needed=$(readelf -d "$work/root/usr/bin/tintoral-cli" | grep NEEDED || true)
case $cli_needed in *Qt6*) fail "tintoral-cli links Qt: $cli_needed";; esac
[ "$("$work/root/usr/bin/tintoral-cli" keys | wc -l)" -eq 484 ] || fail "installed tintoral-cli does not list the catalogue"
# A protocol is drawn by the program in libexec, found from the installed tool: its answer
# for a test that is not there (in a register made by storing a test) comes from that program.
clicks="0,1,2,3$(printf ',0%.0s' $(seq 58))"
"$work/root/usr/bin/tintoral-cli" run --time 0 --clicks "$clicks" --store --register "$work/register.sqlite" >/dev/null \
    || fail "installed tintoral-cli does not store a test"
shown=$("$work/root/usr/bin/tintoral-cli" register show 00000000-0000-0000-0000-000000000001 --format pdf \
        --output "$work/protocol.pdf" --register "$work/register.sqlite" 2>&1) && fail "a missing test was shown"
[ "$shown" = "not found: 00000000-0000-0000-0000-000000000001" ] || fail "installed tintoral-cli draws no protocol: $shown"
grep -q '^Exec=tintoral$' "$work/root/usr/share/applications/tintoral.desktop" || fail "desktop entry does not start tintoral"
"$work/root/usr/bin/tintoral-server" --help | grep -q -- '--listen' || fail "installed tintoral-server does not run"
file_type=$(od -An -c -N4 "$work/root/usr/share/icons/hicolor/48x48/apps/tintoral.png" | tr -d ' ')
[ "$file_type" = "211PNG" ] || fail "icon is not a PNG ($file_type)"

# The tool's manual page comes from its own --help: every option it lists is in the page,
# under the tool's name rather than the build folder's path.
cli_page=$(zcat "$work/root/usr/share/man/man1/tintoral-cli.1.gz")
for option in $("$work/root/usr/bin/tintoral-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    echo "$cli_page" | grep -qF -- "$(echo "$option" | sed 's/-/\\-/g')" || fail "tintoral-cli.1 lacks $option"
done
case $cli_page in *"$build"*|*"$work"*) fail "tintoral-cli.1 names a build folder";; esac

# The changelog's newest entry is the package's version.
version=$(dpkg-deb -f "$deb" Version)
changelog_head=$(zcat "$work/root/usr/share/doc/tintoral/changelog.gz" | head -1)
case $changelog_head in "tintoral ($version) "*) ;; *) fail "changelog starts with '$changelog_head', package is $version";; esac

# lintian refuses to run as root unless told that it may (tests run as root in CI).
allow_root=
[ "$(id -u)" -ne 0 ] || allow_root=--allow-root
lintian $allow_root --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
[ ! -s "$work/lintian.log" ] || { echo "package_test: lintian's informational notes:"; cat "$work/lintian.log"; }
echo "package_test: $(basename "$deb") holds the application, the tool and its document program, their manual pages, the desktop entry, icons, metadata, copyright and changelog, and passes lintian"
