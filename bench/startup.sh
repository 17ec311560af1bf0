#!/bin/bash
# Start-up to the first painted main window and peak memory at that point, alternating the
# application and a bare Qt main window built in the same tree (medians of RUNS runs), then the
# shared libraries the application maps by its first paint that the bare window does not.
# Needs a built tree and xvfb-run; perf.sh runs it first.
#   bench/startup.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
runs=${RUNS:-20}
export QT_QPA_PLATFORM=xcb

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
command_of() { if [ "$1" = app ]; then echo "$build/tintoral"; else echo "$build/bench/bare_window"; fi; }

for i in $(seq "$runs"); do
    for which in app bare; do
        t0=$(now)
        TINTORAL_QUIT_AFTER_FIRST_PAINT=1 /usr/bin/time -f %M -o "$work/rss" "$(command_of $which)" 2>/dev/null
        t1=$(now)
        echo $(( (t1 - t0) / 1000 )) | awk '{print $1/1000}' >>"$work/${which}_ms"
        cat "$work/rss" >>"$work/${which}_kb"
    done
done
app_ms=$(median <"$work/app_ms"); bare_ms=$(median <"$work/bare_ms")
app_kb=$(median <"$work/app_kb"); bare_kb=$(median <"$work/bare_kb")
awk -v a="$app_ms" -v b="$bare_ms" 'BEGIN {printf "start-up to first paint: %.1f ms, bare Qt window %.1f ms: %.2fx (target <= 1.10x)\n", a, b, a/b}'
awk -v a="$app_kb" -v b="$bare_kb" 'BEGIN {printf "peak memory at idle: %d KiB, bare Qt window %d KiB: %.2fx (target <= 1.10x)\n", a, b, a/b}'

# The dynamic loader's own account of every object it opens, startup and plugins alike.
for which in app bare; do
    TINTORAL_QUIT_AFTER_FIRST_PAINT=1 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld_$which" \
        "$(command_of $which)" 2>/dev/null
    cat "$work/ld_$which".* | sed -n 's/^ *[0-9]*:[[:space:]]*file=\([^ ]*\) .*/\1/p' | xargs -rn1 basename | sort -u >"$work/libs_$which"
done
extra=$(comm -23 "$work/libs_app" "$work/libs_bare")
echo "shared objects mapped by the first paint beyond the bare window's: $(echo "$extra" | grep -c . || true)"
for lib in $extra; do
    file=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found {print $NF; found = 1}')
    [ -n "$file" ] || file=$(sed -n "s/^ *[0-9]*:[[:space:]]*file=\([^ ]*$lib\) .*/\1/p" "$work/ld_app".* | sed -n 1p)
    size=0
    [ -f "$file" ] && size=$(stat -L -c %s "$file")
    printf '  %-40s %8d KiB on disk\n' "$lib" $(( size / 1024 ))
done
