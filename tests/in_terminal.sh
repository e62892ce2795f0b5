#!/usr/bin/env bash
# in_terminal.sh COMMAND...: runs COMMAND in a terminal of its own (a tmux pane, on a tmux server
# of its own so that it gets this environment), prints what it wrote and exits as it did. Under
# wine a Windows program started there has a console, which one started by ctest has not.
set -euo pipefail
out="$(mktemp -d)"
socket="qd5-in-terminal-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$out"' EXIT

printf -v command '%q ' "$@"
tmux -L "$socket" new-session -d -c "$PWD" \
    "$command >$(printf '%q' "$out/output") 2>&1; echo \$? >$(printf '%q' "$out/status")"
until [[ -s "$out/status" ]]; do
    sleep 0.2
done
cat "$out/output"
exit "$(cat "$out/status")"
