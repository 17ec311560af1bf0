#!/bin/bash
# Runs a Windows program of the build under wine64: the emulator of the Windows build (CMake's
# CMAKE_CROSSCOMPILING_EMULATOR) for the build's own tools and the tests.
#   wine-run.sh DEPS PROGRAM.exe [ARGS…]
# DEPS is the folder of tools/windows/cross-deps.sh, whose DLLs the program finds on WINEPATH.
# The Wine prefix is TINTORAL_WINE_PREFIX (default: wine-prefix beside the build's cache),
# made on first use; Wine's own messages are off (WINEDEBUG=-all); the program is ended after
# TINTORAL_WINE_TIMEOUT seconds (default 300): a Windows program that meets a fault (a missing
# Qt platform plugin) shows a modal box and waits for a click that never comes.
set -euo pipefail
deps=$1
shift
# Debian's wine64 package puts its loader here; /usr/bin/wine would pick it too.
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
to_windows() { local p=${1//\//\\}; echo "Z:$p"; }
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer when a prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=${TINTORAL_WINE_PREFIX:-$PWD/wine-prefix}
# The build's programs find Qt and the libraries where cross-deps.sh put them; an installed
# program (TINTORAL_WINE_BARE=1) finds its own beside it.
if [ -z "${TINTORAL_WINE_BARE:-}" ]; then
  runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
  export WINEPATH="$(to_windows "$deps/qt/bin");$(to_windows "$deps/bin");$(to_windows "$runtime");$(to_windows /usr/x86_64-w64-mingw32/lib)"
  export QT_PLUGIN_PATH="$(to_windows "$deps/qt/plugins")"
else
  unset WINEPATH QT_PLUGIN_PATH
fi
make_prefix() {
  mkdir -p "$WINEPREFIX"
  timeout -k 10 300 wineboot --init >/dev/null 2>&1 || true
  timeout -k 10 120 wineserver --wait || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: cannot make the Wine prefix $WINEPREFIX" >&2; exit 1; }
}
# --fresh: the prefix made anew (the tests start from a Windows no program has touched).
if [ "${1:-}" = --fresh ]; then
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  make_prefix
  echo "wine-run: a fresh prefix in $WINEPREFIX"
  exit 0
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # One maker at a time: tests that start together share the prefix.
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || make_prefix
  exec 9>&-
fi
exec timeout -k 10 "${TINTORAL_WINE_TIMEOUT:-300}" "$WINE64" "$@"
