#!/usr/bin/env bash
# check_release.sh ZIP...: what a player or a translator unpacks from a release zip. One top
# folder named as the zip, holding exactly its files: the players' zip (qd5_zh_patch-...) the two
# programs and 说明.txt, docs/玩家说明.md as plain text; the translators' zip
# (qd5_zh_tools-...) qd5_archive.exe and 翻译说明.txt, archive_tool/translators_guide.txt. The
# notes are UTF-8 with a BOM and CRLF line ends, and SHA256SUMS.txt's sums hold for each of the
# other files.
set -euo pipefail
export LC_ALL=C.UTF-8
repository="$(cd "$(dirname "$0")/.." && pwd)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT

for zip_file in "$@"; do
    top="$(basename "$zip_file" .zip)"
    fail() {
        echo "check_release: $zip_file: $*" >&2
        exit 1
    }
    case "$top" in
        qd5_zh_patch-*)
            reader=player notes_name=说明.txt programs=(qd5_zh_patch.exe qd5_zh_restore.exe)
            ;;
        qd5_zh_tools-*)
            reader=translator notes_name=翻译说明.txt programs=(qd5_archive.exe)
            ;;
        *) fail "not a release zip's name" ;;
    esac

    rm -rf "${unpacked:?}"/*
    unzip -q "$zip_file" -d "$unpacked"
    expected="$(printf '%s\n' SHA256SUMS.txt "${programs[@]}" "$notes_name" | sort)"
    [[ "$(ls -A "$unpacked")" == "$top" ]] || fail "top level is not the one folder $top"
    [[ "$(ls -A "$unpacked/$top" | sort)" == "$expected" ]] ||
        fail "files: $(ls -A "$unpacked/$top")"

    notes="$unpacked/$top/$notes_name"
    [[ "$(head -c 3 "$notes" | od -An -tx1 | tr -d ' ')" == efbbbf ]] ||
        fail "$notes_name has no BOM"
    [[ "$(grep -c $'[^\r]$\|^$\|\r\r$' "$notes")" == 0 ]] ||
        fail "$notes_name has a line not ending in one CRLF"
    if [[ "$reader" == player ]]; then
        # The players' notes whole: from their title on, every heading of docs/玩家说明.md in its
        # order.
        plain="$(tail -c +4 "$notes" | tr -d '\r')"
        headings="$(sed -n 's/^#\{1,\} *//p' "$repository/docs/玩家说明.md")"
        [[ "$(head -n 1 <<<"$plain")" == "$(head -n 1 <<<"$headings")" ]] ||
            fail "说明.txt does not start with the title of docs/玩家说明.md"
        [[ "$(grep -Fx -f <(printf '%s\n' "$headings") <<<"$plain")" == "$headings" ]] ||
            fail "说明.txt lacks headings of docs/玩家说明.md, or has them out of order"
        # Plain text: no Markdown left, and no space beside full-width punctuation, where Chinese
        # has none.
        marks="$(grep -nE '\*\*|`|^#|\|' "$notes" || true)"
        [[ -z "$marks" ]] || fail "说明.txt keeps Markdown marks: $marks"
        spaces="$(grep -nE ' [，。：；！？、）]|[，。：；！？、（] ' "$notes" || true)"
        [[ -z "$spaces" ]] || fail "说明.txt has stray spaces: $spaces"
    else
        # The guide as the repository keeps it, nothing lost or added on the way.
        guide="$repository/archive_tool/translators_guide.txt"
        tail -c +4 "$notes" | tr -d '\r' | cmp -s - "$guide" ||
            fail "翻译说明.txt is not archive_tool/translators_guide.txt"
    fi

    sums="$unpacked/$top/SHA256SUMS.txt"
    [[ "$(cut -d' ' -f3 "$sums" | sort)" == "$(grep -v SHA256SUMS <<<"$expected")" ]] ||
        fail "SHA256SUMS.txt does not list the other files"
    (cd "$unpacked/$top" && sha256sum --quiet -c SHA256SUMS.txt) || fail "a checksum does not hold"
    echo "check_release: $zip_file is as a $reader should get it"
done
