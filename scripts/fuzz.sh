#!/usr/bin/env bash
# A bounded fuzzing run: builds the fuzz preset and runs each target for the given seconds
# (default 60) on a copy of its committed corpus, so the repository stays untouched. Fails on
# any crash, broken property, leak or memory blow-up; the input that did it is kept in
# build/fuzz/artifacts/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
scripts/install_deps.sh
cmake --preset fuzz -DQD5_WARNINGS_AS_ERRORS=ON
cmake --build --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="build/fuzz/artifacts"
mkdir -p "$artifacts"

for target in fuzz_index fuzz_install fuzz_backups fuzz_lua_chunk fuzz_po; do
    echo "== $target for $seconds s"
    cp -r "fuzz/corpus/$target" "$work/$target"
    # -close_fd_mask=1 silences the installer's console; reports go to standard error.
    "build/fuzz/bin/$target" "$work/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        2>"$work/$target.log" || {
        tail -n 60 "$work/$target.log"
        exit 1
    }
    grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
        "$work/$target.log"
done
