#!/usr/bin/env bash
# console_text_test.sh ARCHIVE_TOOL EMULATOR: a catalogue printed by strings without -o. Typed into
# a console whose code page is 936 (a Chinese Windows' own), its Chinese shows as characters, not
# as mojibake; redirected to a file, it is the UTF-8 catalogue -o writes.
set -euo pipefail
export LC_ALL=C.UTF-8 WINEDEBUG=-all
archive_tool="$1" emulator="$2"
work="$(mktemp -d)"
socket="qd5-console-text-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "console_text_test: $*" >&2
    exit 1
}
cd "$work"
cp "$archive_tool" qd5_archive.exe
"$emulator" qd5_archive.exe make-demo . >/dev/null
"$emulator" qd5_archive.exe extract qd5_data_jp.bin 2049330660 -o demo.luac
"$emulator" qd5_archive.exe strings demo.luac -o written.po

# Redirected: the same bytes as the file, but for the minute in the revision date.
"$emulator" qd5_archive.exe strings demo.luac >redirected.po
diff <(grep -v '^"PO-Revision-Date' written.po) <(grep -v '^"PO-Revision-Date' redirected.po) ||
    fail "the redirected catalogue differs from the one -o wrote"

# In a console (a terminal's, as wine gives one to a program started there) set to code page 936.
tmux -L "$socket" new-session -d -x 200 -y 60 -c "$work" \
    "$(printf '%q' "$emulator") cmd /c 'chcp 936 >nul & qd5_archive.exe strings demo.luac'; touch done; sleep 60"
for _ in $(seq 300); do
    [[ -e done ]] && break
    sleep 0.2
done
[[ -e done ]] || fail "strings did not finish in the console"
shown="$(tmux -L "$socket" capture-pane -p -S -1000)"
grep -qF 'msgid "开始游戏"' <<<"$shown" || fail "the console shows: $(tail -n 20 <<<"$shown")"
echo "console_text_test: the console (code page 936) shows msgid \"开始游戏\"; redirected output is the catalogue"
