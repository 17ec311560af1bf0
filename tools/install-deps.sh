#!/bin/sh
# Installs the Debian packages listed in tools/debian-packages.txt that are missing.
# Runs as root, or through sudo when started by another user.
set -eu
list="$(dirname "$0")/debian-packages.txt"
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
# The Russian locale the tests also run under.
$as_root sh "$(dirname "$0")/ru-locale.sh"
