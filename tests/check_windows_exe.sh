#!/usr/bin/env bash
# The shipped .exe must stand alone on a player's machine: system DLLs only, exactly one
# application manifest (asInvoker, UTF-8 code page, long paths) and version information whose
# comment tells what it is (for the installer: which payload bodies it carries).
#   check_windows_exe.sh <objdump> <exe> <comment>
set -euo pipefail
objdump=$1 exe=$2 comment=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

dump=$("$objdump" -p "$exe")
dlls=$(grep 'DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
echo "imported DLLs:" $dlls
for dll in $dlls; do
    case $dll in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll | ntdll.dll) ;;
        *) fail "$exe imports $dll, which is not part of Windows" ;;
    esac
done

# Resource types 0x10 (version) and 0x18 (manifest) in the top-level type table.
types=$(sed -n '/The .rsrc Resource Directory section/,/Resources start/p' <<<"$dump" |
    grep -E '^[0-9a-f]{3}   Entry: ID:' | awk '{print $4}')
[ "$(grep -c '0x000018' <<<"$types")" -eq 1 ] || fail "expected one manifest resource type, got: $types"
[ "$(grep -c '0x000010' <<<"$types")" -eq 1 ] || fail "expected version information, got: $types"

text=$(strings -e l "$exe")
grep -qF "$comment" <<<"$text" || fail "version information does not say '$comment'"
manifest=$(strings "$exe" | sed -n '/<assembly/,/<\/assembly>/p')
grep -q 'level="asInvoker"' <<<"$manifest" || fail "manifest lacks requestedExecutionLevel asInvoker"
grep -q '>UTF-8</activeCodePage>' <<<"$manifest" || fail "manifest lacks the UTF-8 active code page"
grep -q '<longPathAware [^>]*>true</longPathAware>' <<<"$manifest" || fail "manifest lacks longPathAware"
! grep -qiE 'UPX[0-9!]' <<<"$(strings "$exe")" || fail "$exe looks packed"
echo "ok: $exe"
