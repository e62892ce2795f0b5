#!/usr/bin/env bash
# The whole test suite: format check, then build and test natively, under ASan+UBSan, and as
# Windows programs under wine, then a short fuzzing run. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
export WINEDEBUG=-all

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

summary=()
for preset in default asan windows; do
    echo "== $preset"
    cmake --preset "$preset" -DQD5_WARNINGS_AS_ERRORS=ON
    cmake --build --preset "$preset"
    ctest --preset "$preset" | tee "build/$preset-ctest.log"
    summary+=("$preset: $(grep -E 'tests passed' "build/$preset-ctest.log")")
done

echo "== fuzz"
scripts/fuzz.sh 60

echo "== summary"
printf '%s\n' "${summary[@]}"
