#!/usr/bin/env bash
# Installs what building, testing and the demo need on a Debian 12 machine, and the packages
# named as arguments (what one script alone needs), and nothing when everything is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang-format
    googletest libgtest-dev libbenchmark-dev zlib1g-dev libcli11-dev lua5.1
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
    clang-16 libclang-rt-16-dev
    # a real terminal for the closing prompt's test
    tmux
    # gettext's tools, polib and translate-toolkit's CSV round trip read the translators'
    # catalogues in the tests; real projects' Lua sources for the chunk tests
    gettext python3-polib translate-toolkit lua-penlight lua-json lua-ldoc lua-luassert lua-say lua-cliargs lua-dkjson lua-lpeg
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
