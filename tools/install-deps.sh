#!/bin/sh
# Installs the Debian packages listed in tools/debian-packages.txt that are missing, and the
# npm packages of the browser tests (tests/link/package-lock.json) with `npm ci`.
# Runs as root, or through sudo when started by another user.
set -eu
here="$(dirname "$0")"
list="$here/debian-packages.txt"
missing=""
for p in $(grep -v '^#' "$list"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi
# The Russian locale the tests also run under (made as root only when it is missing).
sh "$here/ru-locale.sh" 2>/dev/null || $as_root sh "$here/ru-locale.sh"
# The accessibility engine the browser tests load into the page, at the locked version
# (npm comes with the machine's Node.js; Debian's own npm where there is none).
if ! command -v npm >/dev/null 2>&1; then
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends npm
fi
tests="$here/../tests/link"
stamp="$tests/node_modules/.installed-lock.json"
if ! cmp -s "$tests/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-lock.json)
fi
