#!/usr/bin/env bash
# The players' release: builds the Windows preset in Release, runs its tests under wine, and packs
# dist/qd5_zh_patch-<version>-win64.zip (both programs, 说明.txt, SHA256SUMS.txt in one top
# folder), with a Linux x86-64 tarball of the native programs beside it. The same commit gives
# the same bytes in any folder. Refuses the sample payload bodies unless --allow-samples, which
# names the packages ...-SAMPLE-.... --skip-tests leaves out the Windows tests (the CI's check
# that two builds are equal, after it has run them once).
set -euo pipefail
cd "$(dirname "$0")/.."

allow_samples=false
skip_tests=false
for argument in "$@"; do
    case "$argument" in
        --allow-samples) allow_samples=true ;;
        --skip-tests) skip_tests=true ;;
        *)
            echo "usage: scripts/release.sh [--allow-samples] [--skip-tests]" >&2
            exit 2
            ;;
    esac
done

scripts/install_deps.sh
export WINEDEBUG=-all
export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export TZ=UTC LC_ALL=C.UTF-8
rm -rf dist
mkdir -p dist

# The players' part of the README as plain text: Markdown marks dropped (with the space after
# bold text that ends in a full-width stop, which Chinese does not put), tables as lines, UTF-8
# with a BOM and CRLF line ends, which Notepad on a Chinese Windows reads right.
players_notes() {
    sed -n '/^## 玩家说明/,/^## Developers/p' README.md | sed '$d' |
        sed -e 's/^#* *//' -e 's/\([。：；！？）]\)\*\* /\1/g' -e 's/\*\*//g' -e 's/`//g' \
            -e '/^|---/d' -e 's/^| \(.*\) | \(.*\) |$/\1：\2/' |
        { printf '\xEF\xBB\xBF'; sed 's/$/\r/'; }
}

# build_and_pack <preset> <folder> <targets...>
build_and_pack() {
    local preset="$1" folder="$2"
    shift 2
    cmake --preset "$preset" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQD5_WARNINGS_AS_ERRORS=ON
    local kind
    kind="$(sed -n 's/^QD5_RELEASE_PAYLOAD_KIND:INTERNAL=//p' "$folder/CMakeCache.txt")"
    if [[ "$kind" != release ]] && ! $allow_samples; then
        echo "release.sh: this tree carries $kind payload bodies, not the translation; put in the" \
            "real bodies (README: Payload bodies) or pass --allow-samples for a SAMPLE package" >&2
        exit 1
    fi
    if [[ "$preset" == windows ]] && ! $skip_tests; then
        cmake --build "$folder" -j2
        ctest --test-dir "$folder" --output-on-failure -j2 --timeout 600 --repeat until-pass:2
    else
        cmake --build "$folder" -j2 --target "$@"
    fi

    local extras="$folder/release_extras"
    rm -rf "$extras"
    mkdir -p "$extras"
    players_notes >"$extras/说明.txt"
    local suffix="" programs=()
    if [[ "$preset" == windows ]]; then
        suffix=.exe
    fi
    for target in "$@"; do
        programs+=("$folder/bin/$target$suffix")
    done
    (
        for file in "${programs[@]}" "$extras/说明.txt"; do
            printf '%s  %s\n' "$(sha256sum "$file" | cut -d' ' -f1)" "$(basename "$file")"
        done
    ) >"$extras/SHA256SUMS.txt"
    (cd "$folder" && cpack --config CPackConfig.cmake)
}

build_and_pack default build/release-linux qd5_zh_patch qd5_zh_restore qd5_archive
build_and_pack windows build/release-windows qd5_zh_patch qd5_zh_restore

rm -rf dist/_CPack_Packages
zip_file="$(ls dist/*-win64.zip)"
echo "$zip_file"
sha256sum "$zip_file" | cut -d' ' -f1
