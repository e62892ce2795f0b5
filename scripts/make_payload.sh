#!/usr/bin/env bash
# Turns a compiled Lua 5.1 chunk into an installer payload body with `qd5_archive pack`:
# zlib (level 9) then Base64, one line, no trailing newline. Builds the tool first.
#
#   scripts/make_payload.sh CHUNK OUT.b64   encode one chunk
#   scripts/make_payload.sh --samples       rebuild the four SAMPLE bodies and samples.sha256
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
payloads="$root/installer/payloads"
tool="$root/build/default/bin/qd5_archive"
# The entries the patch replaces: one body file each.
sample_hashes=()
for body in "$payloads"/*.b64; do sample_hashes+=("$(basename "$body" .b64)"); done

usage() {
    echo "usage: $0 CHUNK OUT.b64" >&2
    echo "       $0 --samples" >&2
    exit 2
}

need_luac() {
    if ! command -v luac5.1 >/dev/null 2>&1; then
        echo "error: luac5.1 not found; install it with: apt-get install -y lua5.1" >&2
        exit 1
    fi
}

build_tool() {
    (cd "$root" && cmake --preset default >/dev/null &&
        cmake --build --preset default --target qd5_archive >/dev/null)
}

# encode CHUNK OUT: pack refuses anything but a compiled Lua 5.1 chunk; OUT appears whole or
# not at all.
encode() {
    "$tool" pack "$1" -o "$2.tmp"
    mv "$2.tmp" "$2"
    echo "$2: $(wc -c <"$2") Base64 characters from $(wc -c <"$1") chunk bytes"
}

samples() {
    need_luac
    build_tool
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
        build_tool
        encode "$1" "$2"
        ;;
esac
