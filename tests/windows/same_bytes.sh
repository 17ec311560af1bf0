#!/bin/bash
# tintoral-cli of the Windows build, under Wine, prints the same bytes as that of the Linux
# build, and writes the same documents:
#   same_bytes.sh LINUX_CLI WINE_RUN DEPS WINDOWS_CLI
# Exits 77 (skipped) when there is no Linux build to compare with.
set -uo pipefail
linux=$1 wine_run=$2 deps=$3 windows=$4
[ -x "$linux" ] || { echo "no Linux build at $linux: build the default preset first"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 TZ=UTC
failed=0
win() { "$wine_run" "$deps" "$windows" "$@"; }

# Runs one command on both and compares standard output and exit code.
same() {
  local name=$1; shift
  "$linux" "$@" > "$work/$name.linux" 2>/dev/null; local lc=$?
  win "$@" > "$work/$name.windows" 2>/dev/null; local wc=$?
  if [ $lc -ne $wc ] || ! cmp -s "$work/$name.linux" "$work/$name.windows"; then
    echo "DIFFERENT: $name ($*): exit $lc on Linux, $wc on Windows"
    cmp "$work/$name.linux" "$work/$name.windows" | head -3
    failed=1
  else
    echo "same: $name ($(wc -c < "$work/$name.linux") bytes)"
  fi
}

# The clicks of a whole test for a seed, found with the Linux tool (as tools/sample-report.sh).
clicks_of() {
  local seed=$1 all n clicks
  all=$(python3 -c "
import random
random.seed($seed)
g=[0,1,2,3,4]; random.shuffle(g)
print(','.join(map(str,g[:4]+[random.choice([0,1]) for i in range(300)])))")
  IFS=, read -ra arr <<< "$all"
  for n in $(seq 60 300); do
    clicks=$(IFS=,; echo "${arr[*]:0:$n}")
    if "$linux" run --time $((seed * 7919)) --clicks "$clicks" --answers 2,2,2,2,2,2,2,2 --format report >/dev/null 2>&1; then
      echo "$clicks"; return
    fi
  done
}

same keys keys
for key in $("$linux" keys | sed -n '1p;97p;200p;333p;484p'); do
  same "text-${key//[|+]/_}" text "$key"
done
for seed in 1 2 3; do
  clicks=$(clicks_of $seed)
  [ -n "$clicks" ] || { echo "no whole test for seed $seed"; failed=1; continue; }
  for format in report text json; do
    same "run-$seed-$format" run --time $((seed * 7919)) --clicks "$clicks" --answers 2,2,2,2,2,2,2,2 --format $format
  done
done
# A report with a contradiction and a start-over.
same run-partial run --time 77 --clicks 0,1,2,3,F2,4,3 --format json

# A register in a folder with a Cyrillic name: the same test stored on both, its report and
# its protocol's text.
mkdir -p "$work/Регистр Л" "$work/Регистр В"
clicks=$(clicks_of 4)
"$linux" --register "$work/Регистр Л/register.sqlite" run --time 31676 --clicks "$clicks" --answers 2,2,2,2 --store >/dev/null 2>&1
win --register "$work/Регистр В/register.sqlite" run --time 31676 --clicks "$clicks" --answers 2,2,2,2 --store >/dev/null 2>&1
first_id() { python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["id"])' 2>/dev/null; }
lid=$("$linux" --register "$work/Регистр Л/register.sqlite" register list 2>/dev/null | first_id)
wid=$(win --register "$work/Регистр В/register.sqlite" register list 2>/dev/null | first_id)
if [ -z "$lid" ] || [ -z "$wid" ]; then
  echo "DIFFERENT: a stored test is missing (Linux '$lid', Windows '$wid')"; failed=1
else
  "$linux" --register "$work/Регистр Л/register.sqlite" register show "$lid" > "$work/show.linux" 2>/dev/null
  win --register "$work/Регистр В/register.sqlite" register show "$wid" > "$work/show.windows" 2>/dev/null
  if cmp -s "$work/show.linux" "$work/show.windows"; then echo "same: the stored report"; else echo "DIFFERENT: the stored report"; failed=1; fi
  win --register "$work/Регистр В/register.sqlite" register show "$wid" --format pdf --output "$work/Регистр В/протокол.pdf"
  if ! pdftotext -raw "$work/Регистр В/протокол.pdf" "$work/protocol.txt"; then
    echo "DIFFERENT: no readable protocol PDF"; failed=1
  elif ! grep -q "Протокол обследования" "$work/protocol.txt" || ! grep -q "цветовой тест" "$work/protocol.txt"; then
    echo "DIFFERENT: the protocol's text is not Russian:"; head -5 "$work/protocol.txt"; failed=1
  else
    echo "same: the protocol PDF reads in Russian ($(wc -w < "$work/protocol.txt") words)"
    pdffonts "$work/Регистр В/протокол.pdf" | sed -n '3,6p'
  fi
  win --register "$work/Регистр В/register.sqlite" register export --format xlsx --output "$work/Регистр В/тесты.xlsx"
  if [ "$(head -c 2 "$work/Регистр В/тесты.xlsx" 2>/dev/null)" = PK ]; then echo "same: an XLSX in a Cyrillic folder"; else echo "DIFFERENT: no XLSX"; failed=1; fi
fi
exit $failed
