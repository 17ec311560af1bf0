#!/bin/bash
# Measured performance of Tintoral, each figure printed beside its target. Needs a built
# tree (cmake --preset default && cmake --build --preset default) and xvfb-run.
#   bench/perf.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
runs=${RUNS:-20}
export QT_QPA_PLATFORM=xcb

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

now() { date +%s%N; }
mean() { awk '{s+=$1} END {printf "%.1f", s/NR}'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# Start-up to the first painted main window and peak memory, against a bare Qt main window,
# and the libraries the application maps by then that the bare window does not.
RUNS=$runs "$(dirname "$0")/startup.sh" "$build"

# Click to the next cards painted, over whole tests through the real windows.
"$build/bench/click_latency" 2>/dev/null

# A full simulated test plus report through the command-line tool, less process start.
clicks=$("$build/bench/full_test_clicks")
: >/tmp/perf_cli_full; : >/tmp/perf_cli_start
for i in $(seq "$runs"); do
    t0=$(now); "$build/tintoral-cli" run --time 77 --clicks "$clicks" --format report >/dev/null; t1=$(now)
    echo $(( (t1 - t0) / 1000 )) >>/tmp/perf_cli_full
    t0=$(now); "$build/tintoral-cli" --help >/dev/null; t1=$(now)
    echo $(( (t1 - t0) / 1000 )) >>/tmp/perf_cli_start
done
full=$(median </tmp/perf_cli_full); start=$(median </tmp/perf_cli_start)
awk -v f="$full" -v s="$start" 'BEGIN {printf "tintoral-cli full test + report: %.2f ms, of which process start %.2f ms: %.2f ms of work\n", f/1000, s/1000, (f-s)/1000}'

# The catalogue's share of the application binary.
object=$(find "$build" -name 'catalogue_data.cpp.o' | head -1)
cat_bytes=$(size -A "$object" | awk '$1 ~ /^\.(rodata|data)/ {s+=$2} END {print s}')
bin_bytes=$(stat -c %s "$build/tintoral")
awk -v c="$cat_bytes" -v b="$bin_bytes" 'BEGIN {printf "catalogue: %d bytes of %d in the application binary (%.1f%%)\n", c, b, 100*c/b}'

# The register: store one test, a subject search and tintoral-cli's list over 100,000
# generated tests (the register is filled on the first run and kept for the next).
"$build/bench/register_bench" --register "${REGISTER_BENCH_FILE:-/tmp/tintoral-bench-register.sqlite}" \
    --cli "$build/tintoral-cli"
