#!/bin/sh
# Makes the Russian locale ru_RU.UTF-8 that the tests run the exports and the connection
# messages under (as a Russian desktop session sets it), when it is not there yet.
# Needs Debian's `locales` package; generating it needs root.
set -eu
if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "ru-locale: the locale ru_RU.UTF-8 is missing; as root: localedef -i ru_RU -f UTF-8 ru_RU.UTF-8" >&2
    exit 1
fi
localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
