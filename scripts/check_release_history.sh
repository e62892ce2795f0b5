#!/usr/bin/env bash
# check_release_history.sh QD5_ARCHIVE FOLDER [EMULATOR]: whether the release history that
# QD5_ARCHIVE was built with (installer/payloads/releases.tsv) lists every payload body in FOLDER.
# When it does not, prints the rows to add and fails: a release must know its own bodies, so that
# every later one recognises them in a player's archive. With EMULATOR (wine) the Windows tool runs
# under it.
set -euo pipefail
# The tool runs inside FOLDER: its path must not be relative to here.
tool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
folder="$2"
emulator=()
if [[ -n "${3:-}" ]]; then
    emulator=("$3")
fi

status=0
rows="$(cd "$folder" && "${emulator[@]}" "$tool" release-rows .)" || status=$?
rows="${rows//$'\r'/}"
if ((status == 0)); then
    exit 0
fi
if [[ -z "$rows" ]]; then
    echo "check_release_history: the release history could not be checked against $folder" >&2
    exit 1
fi
{
    echo "check_release_history: installer/payloads/releases.tsv does not list these payload" \
        "bodies of $folder; add these rows to it (the next release's number is filled in)," \
        "commit, and run again:"
    printf '%s\n' "$rows"
} >&2
exit 1
