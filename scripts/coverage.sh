#!/usr/bin/env bash
# Line and branch coverage of the native test suite, per library: a report for finding the branches
# no test takes, not a gate. Branches into exception handling and those gcc marks unreachable are
# left out, so what remains is the code's own decisions. Per file: build/coverage/coverage.txt;
# annotated sources: build/coverage/html/index.html.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh gcovr
cmake --preset coverage
cmake --build --preset coverage
# Counts add up over runs: a report is of one run of the suite.
find build/coverage -name '*.gcda' -delete
ctest --preset coverage

out=build/coverage
mkdir -p "$out/html"
gcovr --root . --object-directory "$out" \
    --filter '(base|os|archive|patch|po|lua_chunk|player|installer|restore|archive_tool)/' \
    --exclude-throw-branches --exclude-unreachable-branches \
    --txt "$out/coverage.txt" --html-details "$out/html/index.html" \
    --json-summary "$out/summary.json"

python3 - "$out/summary.json" <<'PY'
import collections, json, sys

rooms = collections.defaultdict(lambda: [0, 0, 0, 0])
for f in json.load(open(sys.argv[1]))["files"]:
    room = rooms[f["filename"].split("/")[0]]
    for i, key in enumerate(("line_covered", "line_total", "branch_covered", "branch_total")):
        room[i] += f[key]

def share(covered, total):
    return f"{100 * covered / total:5.1f}% of {total:5d}" if total else "    -"

print(f"{'library':<14}{'lines':>18}{'branches':>20}")
for name, (lines, lines_total, branches, branches_total) in sorted(rooms.items()):
    print(f"{name:<14}{share(lines, lines_total):>18}{share(branches, branches_total):>20}")
PY
