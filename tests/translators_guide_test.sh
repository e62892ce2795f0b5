#!/usr/bin/env bash
# translators_guide_test.sh GUIDE ARCHIVE_TOOL EMULATOR: the translators' guide followed as a
# translator on Windows follows it. Every command line of the guide ("  > ..."), in its order, is
# typed into cmd under EMULATOR (wine) in a folder with a Chinese name holding qd5_archive.exe,
# with the paths as the guide writes them (backslashes, Chinese folder names); the PO editor's
# step fills in one translation. The demo archive the guide offers for practice stands in for the
# game's. Checked: the messages the guide quotes, the tried copy's chunk run by lua5.1, no
# temporary file left, and the errors the guide explains.
set -euo pipefail
export LC_ALL=C.UTF-8 WINEDEBUG=-all
guide="$1" archive_tool="$2" emulator="$3"

base="$(mktemp -d)"
trap 'rm -rf "$base"' EXIT
fail() {
    echo "translators_guide_test: $*" >&2
    exit 1
}
folder="$base/汉化 工具"
mkdir -p "$folder"
cp "$archive_tool" "$folder/qd5_archive.exe"

# cmd COMMAND: the command typed into a console opened in the folder; its output and errors.
cmd() {
    (cd "$folder" && "$emulator" cmd /c "$1" 2>&1)
}

mapfile -t commands < <(sed -n 's/^  > //p' "$guide")
((${#commands[@]} >= 10)) || fail "the guide shows only ${#commands[@]} commands"
log=""
for command in "${commands[@]}"; do
    # The second script the guide tries along with the first: steps 1-4 done for it, untranslated.
    if [[ "$command" == *' 365555210 工作\365555210.zh.luac '* ]]; then
        cmd 'qd5_archive.exe extract 原版\qd5_data_jp.bin 365555210 -o 工作\365555210.zh.luac' >/dev/null
        echo "(steps 1-4 for 365555210: its chunk as extracted)"
    fi
    # The game updated: the old catalogue holds a text the script no longer has.
    if [[ "$command" == *' --previous '* ]]; then
        cp "$folder/工作/2049330660.po" "$base/translated.po"
        printf '\nmsgctxt "farewell"\nmsgid "Goodbye"\nmsgstr "再见"\n' >>"$folder/工作/2049330660.po"
        echo "(the catalogue of an older script: msgid \"Goodbye\" translated)"
    fi
    output="$(cmd "$command")" || fail "'$command' failed: $output"
    if [[ "$command" == *' --previous '* ]]; then
        mv "$base/translated.po" "$folder/工作/2049330660.po"
    fi
    printf '> %s\n' "$command"
    if [[ -n "$output" ]]; then
        printf '%s\n' "$output"
        log+="$output"$'\n'
    fi
    # The translator's PO editor: one entry filled in.
    if [[ "$command" == *' -o 工作\2049330660.po' ]]; then
        sed -i '/^msgid "开始游戏"$/{n;s/^msgstr ""$/msgstr "开始冒险"/}' "$folder/工作/2049330660.po"
        grep -qx 'msgstr "开始冒险"' "$folder/工作/2049330660.po" || fail "no entry 开始游戏"
        echo "(PO editor: msgstr \"开始冒险\" for msgid \"开始游戏\")"
    fi
done

# Each message the guide quotes as a command's answer, word for word.
mapfile -t quoted < <(grep -E '^  (translated |wrote |工作\\|[0-9]+ of [0-9]+ bodies)' "$guide")
((${#quoted[@]} >= 4)) || fail "the guide quotes only ${#quoted[@]} messages"
for line in "${quoted[@]}"; do
    grep -qxF "${line#  }" <<<"$log" || fail "the guide quotes a message no command gave: $line"
done
grep -qxF 'carried 1 translations over from 工作\2049330660.po' <<<"$log" ||
    fail "--previous carried nothing over"
grep -qF '1 of its entries kept as obsolete (#~): their text is no longer in this chunk:' <<<"$log" ||
    fail "--previous did not name the vanished entry"
grep -qxF '#~ msgid "Goodbye"' "$folder/工作/2049330660.new.po" ||
    fail "--previous dropped the vanished entry's translation"

# The tried copy holds the translation where the game reads it.
cmd 'qd5_archive.exe extract 试玩\qd5_data_jp.bin 2049330660 -o 工作\试玩.luac' >/dev/null
title="$(lua5.1 -e "print(dofile('$folder/工作/试玩.luac').title_start)")"
[[ "$title" == 开始冒险 ]] || fail "the tried copy says $title"
echo "lua5.1 on the tried copy's chunk: title_start = $title"
# The second try's copy took the first's name, holding both scripts.
[[ ! -e "$folder/试玩/两项.bin" ]] || fail "试玩\两项.bin was not moved over the first copy"
cmd 'qd5_archive.exe extract 试玩\qd5_data_jp.bin 365555210 -o 工作\试玩2.luac' >/dev/null
cmp -s "$folder/工作/试玩2.luac" "$folder/工作/365555210.zh.luac" ||
    fail "the tried copy lacks 365555210"
leftovers="$(find "$folder" -name '*.tmp')"
[[ -z "$leftovers" ]] || fail "temporary files left: $leftovers"

# The errors the guide explains: a failing exit status, the message it names, nothing written.
while IFS='|' read -r command expected; do
    if output="$(cmd "$command")"; then fail "'$command' did not fail"; fi
    grep -qF "$expected" <<<"$output" || fail "'$command' said: $output"
    echo "$command: $output"
done <<'EOF'
qd5_archive.exe extract 原版\没有.bin 2049330660 -o 工作\x.luac|(Windows error 2)
qd5_archive.exe extract 原版\qd5_data_jp.bin 2049330660 -o 没有\x.luac|(Windows error 3)
qd5_archive.exe extract 原版\qd5_data_jp.bin 2049330660 -o 没有\x.luac|cannot create 没有\x.luac:
qd5_archive.exe translate 工作\2049330660.luac 工作\2049330660.pot -o 工作\x.luac|translates nothing
qd5_archive.exe translate 工作\2049330660.po 工作\2049330660.po -o 工作\x.luac|bad chunk: 工作\2049330660.po: not a compiled Lua chunk
qd5_archive.exe translate 工作\2049330660.luac|Usage: qd5_archive translate
qd5_archive.exe translate 工作\2049330660.luac 工作\2049330660.po -o 工作\2049330660.po|output would overwrite an input
qd5_archive.exe extract 原版\qd5_data_jp.bin 12345 -o 工作\x.luac|no such entry
EOF
[[ ! -e "$folder/工作/x.luac" ]] || fail "a refused command wrote 工作\\x.luac"
echo "translators_guide_test: ${#commands[@]} commands of the guide run in $folder"
