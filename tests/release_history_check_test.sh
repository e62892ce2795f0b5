#!/usr/bin/env bash
# release_history_check_test.sh QD5_ARCHIVE SOURCE_DIR [EMULATOR]: the release script's check of
# the payload bodies against the release history. This build's bodies pass; a folder where the
# second release's bodies replace two of them is refused, with exactly those two bodies' rows, as
# the next release's, worked out here from the files by Python's zlib and hashlib.
set -euo pipefail
export LC_ALL=C.UTF-8
tool="$1" source_dir="$2"
emulator=("${@:3}")
check="$source_dir/scripts/check_release_history.sh"

base="$(mktemp -d)"
trap 'rm -rf "$base"' EXIT
fail() {
    echo "release_history_check_test: $*" >&2
    exit 1
}

"$check" "$tool" "$source_dir/installer/payloads" "${emulator[@]}" ||
    fail "this build's bodies were refused"

mkdir "$base/payloads"
cp "$source_dir"/installer/payloads/*.b64 "$base/payloads/"
changed=(2049330660 365555210)
for hash in "${changed[@]}"; do
    cp "$source_dir/tests/release2_payloads/$hash.b64" "$base/payloads/"
done

status=0
"$check" "$tool" "$base/payloads" "${emulator[@]}" 2>"$base/refusal" || status=$?
((status != 0)) || fail "bodies missing from the history were not refused"
grep -qF "installer/payloads/releases.tsv does not list" "$base/refusal" ||
    fail "the refusal does not name the history: $(cat "$base/refusal")"

expected="$(python3 - "$base/payloads" "${changed[@]}" <<'PYTHON'
import base64, hashlib, sys, zlib
folder, hashes = sys.argv[1], sorted(sys.argv[2:])
for name_hash in hashes:
    with open(f"{folder}/{name_hash}.b64") as body:
        content = zlib.decompress(base64.b64decode(body.read().strip()))
    print(f"2\t{name_hash}\t{len(content)}\t{hashlib.sha256(content).hexdigest()}")
PYTHON
)"
printed="$(grep -P '^\d+\t' "$base/refusal" || true)"
[[ "$printed" == "$expected" ]] ||
    fail "printed rows
$printed
instead of
$expected"
echo "refused with the rows:"
echo "$printed"
