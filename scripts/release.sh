#!/usr/bin/env bash
# The release: builds the Windows preset in Release, runs its tests under wine, and packs the
# players' dist/qd5_zh_patch-<version>-win64.zip (both programs, 说明.txt, SHA256SUMS.txt in one
# top folder) and the translators' dist/qd5_zh_tools-<version>-win64.zip (qd5_archive.exe,
# 翻译说明.txt, SHA256SUMS.txt), with a Linux x86-64 tarball of the native programs beside them.
# The same commit gives the same bytes in any folder. Refuses the sample payload bodies unless
# --allow-samples, which names the packages ...-SAMPLE-...; refuses bodies the release history
# (installer/payloads/releases.tsv) does not list, printing the rows to add. --skip-tests leaves
# out the Windows tests (the CI's check that two builds are equal, after it has run them once).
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

# Text as Notepad on a Chinese Windows reads it right: UTF-8 with a BOM and CRLF line ends.
notepad_text() {
    printf '\xEF\xBB\xBF'
    sed 's/$/\r/'
}

# The players' notes, the whole of docs/玩家说明.md, as plain text: Markdown marks dropped (with
# the space after bold text that ends in a full-width stop, which Chinese does not put), tables as
# lines. pack makes it Notepad's text.
players_notes() {
    sed -e 's/^#* *//' -e 's/\([。：；！？）]\)\*\* /\1/g' -e 's/\*\*//g' -e 's/`//g' \
        -e '/^|---/d' -e 's/^| \(.*\) | \(.*\) |$/\1：\2/' docs/玩家说明.md
}

# build <preset> <folder> <targets...>
build() {
    local preset="$1" folder="$2"
    shift 2
    cmake --preset "$preset" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQD5_WARNINGS_AS_ERRORS=ON
    local kind
    kind="$(sed -n 's/^QD5_RELEASE_PAYLOAD_KIND:INTERNAL=//p' "$folder/CMakeCache.txt")"
    if [[ "$kind" != release ]] && ! $allow_samples; then
        echo "release.sh: this tree carries $kind payload bodies, not the translation; put in the" \
            "real bodies (docs/releasing.md) or pass --allow-samples for a SAMPLE package" >&2
        exit 1
    fi
    if [[ "$preset" == windows ]] && ! $skip_tests; then
        cmake --build "$folder" -j2
        ctest --test-dir "$folder" --output-on-failure -j2 --timeout 600 --repeat until-pass:2
    else
        cmake --build "$folder" -j2 --target "$@"
    fi
}

# pack <folder> <package> <notes> <programs...>: the package (cmake/release_package.cmake) of
# the programs, the notes named <notes> made from standard input, and SHA256SUMS.txt of them all.
pack() {
    local folder="$1" package="$2" notes="$3"
    shift 3
    local extras="$folder/release_extras/$package"
    rm -rf "$extras"
    mkdir -p "$extras"
    notepad_text >"$extras/$notes"
    for file in "$@" "$extras/$notes"; do
        printf '%s  %s\n' "$(sha256sum "$file" | cut -d' ' -f1)" "$(basename "$file")"
    done >"$extras/SHA256SUMS.txt"
    (cd "$folder" && cpack --config CPackConfig.cmake -D QD5_PACKAGE="$package")
}

linux=build/release-linux
build default "$linux" qd5_zh_patch qd5_zh_restore qd5_archive
# Bodies missing from the history would go unrecognised by every later release.
scripts/check_release_history.sh "$linux/bin/qd5_archive" installer/payloads
players_notes | pack "$linux" patch 说明.txt "$linux"/bin/{qd5_zh_patch,qd5_zh_restore,qd5_archive}

windows=build/release-windows
build windows "$windows" qd5_zh_patch qd5_zh_restore qd5_archive
players_notes | pack "$windows" patch 说明.txt "$windows"/bin/{qd5_zh_patch,qd5_zh_restore}.exe
# The translators' zip: the tool and its Chinese guide, kept in the repository as plain UTF-8.
pack "$windows" tools 翻译说明.txt "$windows/bin/qd5_archive.exe" <archive_tool/translators_guide.txt

rm -rf dist/_CPack_Packages
# Last, each zip's path and its SHA-256, the players' at the end.
for zip_file in dist/qd5_zh_tools-*-win64.zip dist/qd5_zh_patch-*-win64.zip; do
    echo "$zip_file"
    sha256sum "$zip_file" | cut -d' ' -f1
done
