#!/usr/bin/env bash
# Turns a compiled Lua 5.1 chunk into an installer payload body:
# zlib (level 9) then Base64, one line, no trailing newline.
#
#   tools/make_payload.sh CHUNK OUT.b64   encode one chunk
#   tools/make_payload.sh --samples       rebuild the four SAMPLE bodies and samples.sha256
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
payloads="$(cd "$here/.." && pwd)/installer/payloads"
sample_hashes=(2049330660 365555210 2123255825 1353760567)

usage() {
    echo "usage: $0 CHUNK OUT.b64" >&2
    echo "       $0 --samples" >&2
    exit 2
}

need_python() {
    if ! command -v python3 >/dev/null 2>&1; then
        echo "error: python3 not found (needed for zlib and Base64)" >&2
        exit 1
    fi
}

need_luac() {
    if ! command -v luac5.1 >/dev/null 2>&1; then
        echo "error: luac5.1 not found; install it with: apt-get install -y lua5.1" >&2
        exit 1
    fi
}

# encode CHUNK OUT: checks the chunk header, writes OUT atomically, and checks
# that the written text inflates back to the exact chunk bytes.
encode() {
    python3 - "$1" "$2" <<'PY'
import base64, os, sys, zlib

src, out = sys.argv[1], sys.argv[2]
with open(src, "rb") as f:
    chunk = f.read()
# A source file passed by mistake would still "work" here but fail in the game.
if chunk[:5] != b"\x1bLua\x51":
    sys.exit(f"error: {src} is not a compiled Lua 5.1 chunk (compile it with luac5.1 first)")

text = base64.b64encode(zlib.compress(chunk, 9))
if zlib.decompress(base64.b64decode(text, validate=True)) != chunk:
    sys.exit("error: round trip mismatch")

tmp = out + ".tmp"
with open(tmp, "wb") as f:
    f.write(text)
os.replace(tmp, out)
print(f"{out}: {len(text)} Base64 chars, {len(base64.b64decode(text))} zlib bytes, {len(chunk)} inflated bytes")
PY
}

samples() {
    need_luac
    need_python
    # Global, not local: the EXIT trap runs after this function has returned.
    tmp_dir="$(mktemp -d)"
    trap 'rm -rf "$tmp_dir"' EXIT
    for h in "${sample_hashes[@]}"; do
        local src="$payloads/samples/$h.lua"
        [[ -f "$src" ]] || { echo "error: missing $src" >&2; exit 1; }
        # -s drops debug info, including the source path, so the bytes do not
        # depend on where the checkout or the temp dir lives.
        luac5.1 -s -o "$tmp_dir/$h.luac" "$src"
        encode "$tmp_dir/$h.luac" "$payloads/$h.b64"
    done
    local list=()
    for h in "${sample_hashes[@]}"; do list+=("$h.b64"); done
    (cd "$payloads" && sha256sum "${list[@]}") > "$payloads/samples.sha256.tmp"
    mv "$payloads/samples.sha256.tmp" "$payloads/samples.sha256"
    echo "$payloads/samples.sha256 updated"
}

case "${1:-}" in
    --samples)
        [[ $# -eq 1 ]] || usage
        samples
        ;;
    -h|--help|"")
        usage
        ;;
    *)
        [[ $# -eq 2 ]] || usage
        [[ -f "$1" ]] || { echo "error: no such file: $1" >&2; exit 1; }
        need_python
        encode "$1" "$2"
        ;;
esac
