#!/usr/bin/env bash
# prompt_beside_redirected_output_test.sh INSTALLER ARCHIVE_TOOL PLAYER_LINE [EMULATOR]: the
# installer in a real terminal (tmux) with its output redirected to a file. Waiting for an Enter
# typed on that terminal, it shows its closing prompt there as well as in the file. With its input
# from a pipe nobody at the terminal answers it, and the terminal shows nothing. Under wine
# (EMULATOR), a program started in a terminal has a console. PLAYER_LINE gives the lines looked
# for.
set -euo pipefail
export LC_ALL=C.UTF-8 WINEDEBUG=-all
installer="$1" archive_tool="$2" player_line="$3" emulator="${4:-}"

work="$(mktemp -d)"
socket="qd5-prompt-beside-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
run() {
    if [[ -n "$emulator" ]]; then "$emulator" "$@"; else "$@"; fi
}
prompt="$(run "$player_line" closing-prompt)"
installed="$(run "$player_line" installed)"
screen() { tmux -L "$socket" capture-pane -p -t "$1"; }
fail() {
    echo "prompt_beside_redirected_output_test: $2; the terminal shows:" >&2
    screen "$1" >&2 || true
    exit 1
}
# wait_for WINDOW TEXT SECONDS
wait_for() {
    local tenths=$(($3 * 10))
    until screen "$1" | grep -qF "$2"; do
        ((tenths-- > 0)) || return 1
        sleep 0.1
    done
}
# start WINDOW REDIRECTIONS: the installer in a demo folder of its own, in a window of its own.
start() {
    mkdir "$work/$1"
    (cd "$work/$1" && run "$archive_tool" make-demo . >/dev/null)
    printf -v program '%q ' ${emulator:+"$emulator"} "$installer"
    if ! tmux -L "$socket" has-session 2>/dev/null; then
        tmux -L "$socket" new-session -d -x 200 -y 50 -s prompt
    fi
    tmux -L "$socket" new-window -t prompt -n "$1" -c "$work/$1" \
        "$2 $program >log; echo '[program ended]'; sleep 600"
}
# expect_log WINDOW: the whole run, prompt and all, went into the file.
expect_log() {
    [[ "$(<"$work/$1/log")" == *"$installed"* ]] || fail "$1" "the log holds no installation"
    [[ "$(tail -n 1 "$work/$1/log")" == "$prompt" ]] ||
        fail "$1" "the log does not end with the prompt"
}

start typed ""
wait_for typed "$prompt" 30 || fail typed "no closing prompt in the terminal"
[[ "$(screen typed)" != *"$installed"* ]] || fail typed "the report came to the terminal, not the file"
screen typed | grep -qF "[program ended]" && fail typed "the program did not wait for Enter"
tmux -L "$socket" send-keys -t prompt:typed Enter
wait_for typed "[program ended]" 30 || fail typed "Enter did not end the program"
expect_log typed

start piped "printf '\\n' |"
wait_for piped "[program ended]" 60 || fail piped "the program did not end"
! screen piped | grep -qF "$prompt" || fail piped "the prompt came to the terminal"
expect_log piped
echo "prompt_beside_redirected_output_test: the prompt shows in the terminal when Enter is typed" \
    "there, not when it comes from a pipe; both logs end with it"
