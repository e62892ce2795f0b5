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

# The release from two clones in two folders: what a player and a translator unpack, and the
# same bytes from both. The Windows tests ran above; the release builds skip them.
echo "== release"
rm -rf build/release-check
for clone in a b; do
    git clone -q . "build/release-check/$clone"
    (cd "build/release-check/$clone" && scripts/release.sh --allow-samples --skip-tests)
done
tests/check_release.sh build/release-check/a/dist/qd5_zh_{patch,tools}-*-SAMPLE-win64.zip
for package in build/release-check/a/dist/*; do
    cmp "$package" "build/release-check/b/dist/$(basename "$package")"
done
for program in qd5_zh_patch.exe qd5_zh_restore.exe qd5_archive.exe; do
    cmp build/release-check/{a,b}/build/release-windows/bin/$program
done
summary+=("release: two clones gave the same players' zip, translators' zip and Linux tarball: $(
    ls build/release-check/a/dist | tr '\n' ' ')")

echo "== fuzz"
scripts/fuzz.sh 60

echo "== summary"
printf '%s\n' "${summary[@]}"
