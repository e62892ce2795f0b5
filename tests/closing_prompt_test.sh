#!/usr/bin/env bash
# closing_prompt_test.sh INSTALLER ARCHIVE_TOOL PLAYER_LINE: the installer in a real terminal
# (tmux), with Enter pressed twice before it reaches its closing prompt. The keys wait in the
# terminal, as keys pressed while a long installation works do; the prompt must drop them and wait
# for a fresh Enter, so that the window stays open on the result. That Enter then ends the
# program. PLAYER_LINE gives the lines looked for.
set -euo pipefail
export LC_ALL=C.UTF-8
installer="$1" archive_tool="$2" player_line="$3"
prompt="$("$player_line" closing-prompt)"
installed="$("$player_line" installed)"

folder="$(mktemp -d)"
session="qd5-closing-prompt-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$folder"' EXIT
screen() { tmux -u capture-pane -p -t "$session"; }
fail() {
    echo "closing_prompt_test: $*; the terminal shows:" >&2
    screen >&2 || true
    exit 1
}
# wait_for TEXT SECONDS
wait_for() {
    local tenths=$(($2 * 10))
    until screen | grep -qF "$1"; do
        ((tenths-- > 0)) || return 1
        sleep 0.1
    done
}

"$archive_tool" make-demo "$folder" >/dev/null
# The second's pause before the installer starts is when the keys are typed.
tmux -u new-session -d -s "$session" -x 200 -y 50 -c "$folder" \
    "sleep 1; '$installer'; echo '[program ended]'; sleep 600"
tmux send-keys -t "$session" Enter Enter

wait_for "$prompt" 30 || fail "no closing prompt"
[[ "$(screen)" == *"$installed"* ]] || fail "the installation did not complete"
sleep 1
if screen | grep -qF "[program ended]"; then
    fail "the keys typed before the prompt answered it"
fi
tmux send-keys -t "$session" Enter
wait_for "[program ended]" 10 || fail "a fresh Enter did not end the program"
echo "closing_prompt_test: the prompt waited for a fresh Enter"
