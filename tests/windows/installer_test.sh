#!/bin/bash
# The installer as a user meets it, under Wine in Xvfb: tintoral-2.0-setup.exe /S installs for
# the current user with Start-menu entries; the installed tintoral.exe, with nothing but its
# own folder (no build paths), shows its main window (screenshot); the uninstaller /S removes
# the program and its entries.
#   installer_test.sh WINE_RUN DEPS SETUP.exe
# With TINTORAL_SCREENSHOTS naming a folder, the screenshot stays there as windows-main.png.
set -uo pipefail
wine_run=$1 deps=$2 setup=$3
shot=${TINTORAL_SCREENSHOTS:+$TINTORAL_SCREENSHOTS/windows-main.png}
fail() { echo "installer_test: $*"; exit 1; }
[ -f "$setup" ] || { echo "no installer at $setup: cmake --build --preset windows --target installer"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 77; }
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null; rm -rf "$work"' EXIT
app=
prefix=${TINTORAL_WINE_PREFIX:?}
drive=$prefix/drive_c

TINTORAL_WINE_TIMEOUT=180 "$wine_run" "$deps" "$setup" /S /CurrentUser || fail "the installer failed ($?)"
exe=$(find "$drive/users" -iname tintoral.exe -path '*Tintoral*' | head -1)
[ -n "$exe" ] || fail "no tintoral.exe installed under $drive/users"
folder=$(dirname "$exe")
echo "installer_test: installed in ${folder#$drive/}"
for f in tintoral-cli.exe tintoral-cli-documents.exe uninstall.exe qt.conf platforms/qwindows.dll \
         sqldrivers/qsqlite.dll translations/qtbase_ru.qm; do
  [ -e "$folder/$f" ] || fail "$f is not installed"
done
menu=$(find "$drive/users" -path '*Start Menu*' -name 'Tintoral.lnk' | head -1)
[ -n "$menu" ] || fail "no Start-menu entry"

# The installed program alone: no build folder on its PATH, no plugin path, no offscreen.
unset QT_QPA_PLATFORM
TINTORAL_WINE_BARE=1 TINTORAL_WINE_TIMEOUT=120 "$wine_run" "$deps" "$exe" &
app=$!
window=
for _ in $(seq 1 60); do
  window=$(xdotool search --onlyvisible --name 'Tintoral 2.0' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "tintoral.exe ended before it showed a window"
  sleep 1
done
[ -n "$window" ] || fail "no main window within a minute"
sleep 3 # the first paint and the register's opening
[ -n "$shot" ] || shot=$work/main.png
import -window root "$shot" || fail "no screenshot"
colours=$(convert "$shot" -format '%k' info:)
[ "$colours" -gt 16 ] || fail "the screenshot is almost blank ($colours colours)"
echo "installer_test: the main window shows ($shot, $colours colours)"
kill "$app"; wait "$app" 2>/dev/null; app=

# The uninstaller copies itself away and returns: wait until the folder is gone.
TINTORAL_WINE_TIMEOUT=120 "$wine_run" "$deps" "$folder/uninstall.exe" /S /CurrentUser || fail "the uninstaller failed"
for _ in $(seq 1 60); do
  [ -e "$folder/tintoral.exe" ] || break
  sleep 1
done
[ ! -e "$folder/tintoral.exe" ] || fail "the uninstaller left tintoral.exe"
[ ! -e "$folder" ] || fail "the uninstaller left $(ls "$folder")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entry"
echo "installer_test: installed, shown and removed"
