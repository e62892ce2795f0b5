#!/usr/bin/env bash
# check_release.sh ZIP: what a player unpacks from the release zip. One top folder named as the
# zip, holding exactly the two programs, 说明.txt (UTF-8 with a BOM, CRLF line ends, the README's
# players' part as plain text) and SHA256SUMS.txt, whose sums hold for each of the other three.
set -euo pipefail
export LC_ALL=C.UTF-8

zip_file="$1"
top="$(basename "$zip_file" .zip)"
fail() {
    echo "check_release: $zip_file: $*" >&2
    exit 1
}

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip_file" -d "$unpacked"

expected="$(printf '%s\n' SHA256SUMS.txt qd5_zh_patch.exe qd5_zh_restore.exe 说明.txt | sort)"
[[ "$(ls -A "$unpacked")" == "$top" ]] || fail "top level is not the one folder $top"
[[ "$(ls -A "$unpacked/$top" | sort)" == "$expected" ]] || fail "files: $(ls -A "$unpacked/$top")"

notes="$unpacked/$top/说明.txt"
[[ "$(head -c 3 "$notes" | od -An -tx1 | tr -d ' ')" == efbbbf ]] || fail "说明.txt has no BOM"
[[ "$(grep -c $'[^\r]$\|^$' "$notes")" == 0 ]] || fail "说明.txt has a line not ending in CRLF"
grep -q '怎么用' "$notes" || fail "说明.txt lacks the players' instructions"
if grep -q 'Developers' "$notes"; then fail "说明.txt holds the developers' part"; fi
# Plain text: no Markdown left, and no space beside full-width punctuation, where Chinese has none.
marks="$(grep -nE '\*\*|`|^#|\|' "$notes" || true)"
[[ -z "$marks" ]] || fail "说明.txt keeps Markdown marks: $marks"
spaces="$(grep -nE ' [，。：；！？、）]|[，。：；！？、（] ' "$notes" || true)"
[[ -z "$spaces" ]] || fail "说明.txt has stray spaces: $spaces"

sums="$unpacked/$top/SHA256SUMS.txt"
[[ "$(cut -d' ' -f3 "$sums" | sort)" == "$(grep -v SHA256SUMS <<<"$expected")" ]] ||
    fail "SHA256SUMS.txt does not list the other three files"
(cd "$unpacked/$top" && sha256sum --quiet -c SHA256SUMS.txt) || fail "a checksum does not hold"
echo "check_release: $zip_file is as a player should get it"
