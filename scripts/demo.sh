#!/usr/bin/env bash
# Builds the installer, lays out a demo archive in a fresh folder (demo/) and runs the installer
# there as a player would, pressing Enter at the prompt. Then shows with qd5_archive that the
# four entries hold the payloads, and runs one of them with lua5.1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target qd5_zh_patch qd5_archive

rm -rf demo
build/default/bin/qd5_archive make-demo demo
cd demo
echo "== running qd5_zh_patch in $(pwd)"
TIMEFORMAT=$'\n== installer wall time: %R s'
status=0
time { printf '\n' | ../build/default/bin/qd5_zh_patch || status=$?; }
echo "== exit status: $status"
ls -l

echo "== qd5_archive verify qd5_data_jp.bin"
../build/default/bin/qd5_archive verify qd5_data_jp.bin

# The system texts for the general gamepad: a Lua table of interface strings.
echo "== one installed entry, extracted and run with lua5.1"
../build/default/bin/qd5_archive extract qd5_data_jp.bin 2049330660 -o 2049330660.luac
lua5.1 -e 'local texts = dofile("2049330660.luac"); print("title_start = " .. texts.title_start)'
