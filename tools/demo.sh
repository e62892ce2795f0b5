#!/usr/bin/env bash
# Builds the installer, lays out a demo archive in a fresh folder (demo/) and runs the installer
# there as a player would, pressing Enter at the prompt.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target qd5_zh_patch make_demo_archive

rm -rf demo
mkdir demo
build/default/bin/make_demo_archive demo
cd demo
echo "== running qd5_zh_patch in $(pwd)"
TIMEFORMAT=$'\n== installer wall time: %R s'
status=0
time { printf '\n' | ../build/default/bin/qd5_zh_patch || status=$?; }
echo "== exit status: $status"
ls -l
