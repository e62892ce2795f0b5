#!/usr/bin/env bash
# long_path_test.sh ARCHIVE_TOOL INSTALLER RESTORER [EMULATOR]: a game folder nested so deep that
# its path passes 260 characters. Both programs, copied into it and started from another folder
# as a shortcut starts them, find the archive beside them, install, and restore it byte for byte.
# With EMULATOR (wine) the Windows programs run under it: a Windows program under wine can start
# nothing from such a folder, so the programs are started from here.
set -euo pipefail
export LC_ALL=C.UTF-8
archive_tool="$1" installer="$2" restorer="$3"
emulator=()
if [[ -n "${4:-}" ]]; then
    emulator=("$4")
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
cp "$installer" "$restorer" "$game/"

# run PROGRAM: its standard output, the prompt answered, started from a short folder.
run() {
    (cd "$base/start" && printf '\n' | "${emulator[@]}" "$game/$(basename "$1")")
}

installed="$(run "$installer")"
grep -qF "改用本程序所在的游戏文件夹: " <<<"$installed" || fail "the game folder was not found: $installed"
grep -qF "[+] 恭喜！全部 4 个" <<<"$installed" || fail "not installed: $installed"
[[ -f "$game/qd5_data_jp.bin.slots_bak" ]] || fail "no backup beside the archive"
if cmp -s "$game/qd5_data_jp.bin" "$base/original.bin"; then fail "the archive is unchanged"; fi

restored="$(run "$restorer")"
grep -qF "[+] 还原完成！" <<<"$restored" || fail "not restored: $restored"
cmp -s "$game/qd5_data_jp.bin" "$base/original.bin" || fail "the restored archive differs"
echo "long_path_test: installed and restored in a folder of ${#game} characters"
