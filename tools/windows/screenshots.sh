#!/bin/bash
# Screenshots of the Windows build under Wine for docs/screenshots: the main window, a test,
# the report and the register window, taken from the deployment folder (what the installer
# installs) in a prefix of its own, driven with the keyboard and the mouse through xdotool.
#   xvfb-run -a -s "-screen 0 1366x768x24" tools/windows/screenshots.sh [FOLDER]
# (after `cmake --build --preset windows --target installer`)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/docs/screenshots}
app=$root/build-windows/deploy/tintoral-2.0/tintoral.exe
[ -f "$app" ] || { echo "no $app: cmake --build --preset windows --target installer"; exit 1; }
export TINTORAL_WINE_PREFIX=$root/build-windows/wine-shots-prefix TINTORAL_WINE_BARE=1 TINTORAL_WINE_TIMEOUT=600
unset QT_QPA_PLATFORM
run=$root/tools/windows/wine-run.sh
"$run" "$($root/tools/windows/cross-deps.sh --print-prefix)" --fresh >/dev/null
"$run" none "$app" &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
wait_window() { # NAME -> window id
  for _ in $(seq 1 60); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) && [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.5
  done
  echo "no window '$1'" >&2; exit 1
}
shot() { sleep 1.5; import -window root "$out/$1"; echo "screenshots: $out/$1"; }
main=$(wait_window 'Tintoral 2.0')
sleep 3
shot windows-main.png
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key F2; sleep 1; xdotool key space; sleep 1
shot windows-test.png
# Through the whole test: a digit chooses a card by its place, ← the left card of a pair; Enter
# answers a contradiction's question with its default.
for i in $(seq 1 400); do
  xdotool key --delay 30 1 2 3 4 5 6 7 8 Left
  if xdotool search --onlyvisible --name 'Результаты' >/dev/null 2>&1; then break; fi
  [ $((i % 40)) -eq 0 ] && xdotool key Return
done
xdotool search --onlyvisible --name 'Результаты' >/dev/null 2>&1 || { shot windows-stuck.png; exit 1; }
shot windows-report.png
# The register window, from the menu of a main window started anew (the test just taken is in
# the register; under Wine the main window took no click while the results window was open).
kill $pid; wait $pid 2>/dev/null || true
"$run" none "$app" &
pid=$!
main=$(wait_window 'Tintoral 2.0')
sleep 3
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 88)) $((Y + 10)) sleep 0.5 click 1
wait_window 'Картотека' >/dev/null
shot windows-register.png
