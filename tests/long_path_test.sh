#!/usr/bin/env bash
# long_path_test.sh ARCHIVE_TOOL INSTALLER RESTORER PLAYER_LINE [EMULATOR]: a game folder nested
# so deep that its path passes 260 characters. Both programs, copied into it and started from
# another folder as a shortcut starts them, find the archive beside them, install, and restore it
# byte for byte. PLAYER_LINE, copied beside them, gives the lines looked for. With EMULATOR (wine)
# the Windows programs run under it: a Windows program under wine can start nothing from such a
# folder, so the programs are started from here.
set -euo pipefail
export LC_ALL=C.UTF-8
archive_tool="$1" installer="$2" restorer="$3" player_line="$4"
emulator=()
if [[ -n "${5:-}" ]]; then
    emulator=("$5")
fi

base="$(mktemp -d)"
trap 'rm -rf "$base"' EXIT
fail() {
    echo "long_path_test: $*" >&2
    exit 1
}

game="$base/game"
while ((${#game} <= 300)); do
    game+="/Steam Library 游戏库 - steamapps - common - 雾港谜城"
done
mkdir -p "$game" "$base/start"
(cd "$base" && "${emulator[@]}" "$archive_tool" make-demo demo >/dev/null)
cp "$base/demo/qd5_data_jp.bin" "$base/original.bin"
mv "$base/demo/qd5_data_jp.bin" "$game/"
cp "$installer" "$restorer" "$player_line" "$game/"

# run PROGRAM [ARGUMENTS...]: its standard output, the prompt answered, started from a short folder.
run() {
    (cd "$base/start" && printf '\n' | "${emulator[@]}" "$game/$(basename "$1")" "${@:2}")
}

installed="$(run "$installer")"
grep -qxF "$(run "$player_line" game-folder)" <<<"$installed" ||
    fail "the game folder was not found: $installed"
[[ "$installed" == *"$(run "$player_line" installed)"* ]] || fail "not installed: $installed"
[[ -f "$game/qd5_data_jp.bin.slots_bak" ]] || fail "no backup beside the archive"
if cmp -s "$game/qd5_data_jp.bin" "$base/original.bin"; then fail "the archive is unchanged"; fi

restored="$(run "$restorer")"
[[ "$restored" == *"$(run "$player_line" restored)"* ]] || fail "not restored: $restored"
cmp -s "$game/qd5_data_jp.bin" "$base/original.bin" || fail "the restored archive differs"
echo "long_path_test: installed and restored in a folder of ${#game} characters"
