#!/bin/bash
# Counts what the folder layout promises about includes, in the program's own sources (not
# tests/, bench/ or the build tools):
#   - the source folders (every folder of the tree that holds a .h or .cpp, tests too);
#   - includes that run back up the layers: a file that includes one of a higher layer;
#   - circles of includes between folders (two folders that include each other, or more
#     round a ring) and between sources (a .cpp, its .h and its private X_p.h are one source).
# The build holds the same rule with a library a folder that sees only its own headers and
# those of the libraries it links (tintoral_headers in CMakeLists.txt); this count is the
# second check, over the whole tree, and the one that finds circles inside a library.
# The layers, lowest first: what a layer includes lies in its own layer or below.
#   scoring = platform = fonts                            the lowest: what the systems differ
#                                                          in, and the program's own faces
#   < cards = placement = session = validity = settings   the headless core: cards, where
#                                                          a window fits, the test's sequence,
#                                                          the settings' keys
#   < texts < report < register
#   < chart                                                the chart, drawn with a painter
#   < protocol = link                                      documents and the test by link,
#                                                          headless too
#   < tools/cli = tools/fill = server                      front ends without a window
#   < gui/common < gui/report < gui/register < gui/main    the windows
#   < app                                                  the application's entry
#
#   tools/include-layers.sh [--check] [ROOT]
# prints the counts and every offending include and circle; with --check it exits 1 when
# any include runs back up or any circle is found (the ctest include_layers).
set -euo pipefail

check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | sort -u)
else
    files=$(find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort)
fi
files=$(for f in $files; do [ -f "$f" ] && echo "$f"; done; true)

# One line per quoted include: FILE:LINE:TARGET as written.
edges=$(printf '%s\n' "$files" | xargs grep -n -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' 2>/dev/null \
    | sed 's/^\([^:]*\):\([0-9]*\):.*"\(.*\)".*/\1 \2 \3/' || true)

printf '%s\n' "$files" | awk -v check="$check" -v edgesText="$edges" '
function rank(path,    d) {
    if (path ~ /^(scoring|platform|fonts)\//) return 1
    if (path ~ /^(cards|placement|session|validity|settings)\//) return 2
    if (path ~ /^texts\//) return 3
    if (path ~ /^report\//) return 4
    if (path ~ /^register\//) return 5
    if (path ~ /^chart\//) return 6
    if (path ~ /^(protocol|link)\//) return 7
    if (path ~ /^(tools\/(cli|fill)|server)\//) return 8
    if (path ~ /^gui\/common\//) return 9
    if (path ~ /^gui\/report\//) return 10
    if (path ~ /^gui\/register\//) return 11
    if (path ~ /^gui\/main\//) return 12
    if (path ~ /^gui\//) return 9
    if (path ~ /^app\//) return 13
    return 0 # tests/, bench/, the build tools: not part of the layers
}
function folder(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
function unit(path) { sub(/\.(h|cpp)$/, "", path); sub(/_p$/, "", path); return path }
{
    dirs[folder($0)] = 1
    known[$0] = 1
}
function resolve(from, target,    path, parts, n, i, out, m) {
    if (target in known) return target
    path = folder(from) "/" target
    n = split(path, parts, "/")
    m = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == "..") { if (m > 0) m--; continue }
        out[++m] = parts[i]
    }
    path = out[1]
    for (i = 2; i <= m; i++) path = path "/" out[i]
    return (path in known) ? path : ""
}
END {
    nd = 0
    for (d in dirs) { nd++; dirList[nd] = d }
    sortList(dirList, nd)
    line = ""
    for (i = 1; i <= nd; i++) line = line " " dirList[i]
    printf "source folders: %d (%s)\n", nd, substr(line, 2)

    # A target is a path from the root, else from the folder of the including file; headers
    # that are not among the sources of the tree (generated ui_*.h) are left out.
    n = split(edgesText, rows, "\n")
    back = 0; backText = ""
    nf = 0; nu = 0
    for (i = 1; i <= n; i++) {
        if (split(rows[i], e, " ") != 3) continue
        from = e[1]; to = resolve(from, e[3])
        if (to == "") continue
        rf = rank(from); rt = rank(to)
        if (rf == 0 || rt == 0) continue
        if (rt > rf) {
            back++
            backText = backText sprintf("  %s:%s includes %s\n", from, e[2], to)
        }
        a = folder(from); b = folder(to)
        if (a != b) addEdge("F", a, b)
        a = unit(from); b = unit(to)
        if (a != b) addEdge("U", a, b)
    }
    printf "includes that run back up the layers: %d\n%s", back, backText

    folderCircles = circles("F", "folders")
    unitCircles = circles("U", "sources (a .cpp with its .h and _p.h)")
    if (check && (back > 0 || folderCircles > 0 || unitCircles > 0)) exit 1
}
function addEdge(kind, a, b) {
    if (!((kind, a) in id)) { count[kind]++; id[kind, a] = count[kind]; nameOf[kind, count[kind]] = a }
    if (!((kind, b) in id)) { count[kind]++; id[kind, b] = count[kind]; nameOf[kind, count[kind]] = b }
    reach[kind, id[kind, a], id[kind, b]] = 1
}
# Groups of nodes that reach each other through includes (Warshall closure); each group of
# two or more is one circle.
function circles(kind, what,    n, i, j, k, found, text, members, m, seen) {
    n = count[kind]
    for (k = 1; k <= n; k++)
        for (i = 1; i <= n; i++)
            if ((kind, i, k) in reach)
                for (j = 1; j <= n; j++)
                    if ((kind, k, j) in reach) reach[kind, i, j] = 1
    found = 0; text = ""
    for (i = 1; i <= n; i++) {
        if ((kind, i) in seen) continue
        m = 0
        for (j = 1; j <= n; j++)
            if (j == i || (((kind, i, j) in reach) && ((kind, j, i) in reach))) {
                if (j != i) seen[kind, j] = 1
                m++; members[m] = nameOf[kind, j]
            }
        if (m < 2) continue
        found++
        sortList(members, m)
        line = ""
        for (j = 1; j <= m; j++) line = line ", " members[j]
        text = text "  " substr(line, 3) "\n"
    }
    printf "circles of includes between %s: %d\n%s", what, found, text
    return found
}
function sortList(list, n,    i, j, t) {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
}
'
