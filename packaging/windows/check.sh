#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: its contents, the executable's version resource, and
# that the packaged executable starts under Wine and prints its version on redirected output.
#   bash packaging/windows/check.sh build/windows/ravlo-zeveru-0.1.0-windows.zip
# Runs inside a Wine environment (scripts/wine-env.sh). Prints "N passed, N failed".
set -uo pipefail

zip=${1:?zip}
pass=0 fail=0
check() { # NAME COMMAND...
  if "${@:2}"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAILED: $1"; fi
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unzip -q "$zip" -d "$dir"
check "the zip holds the executable and the read-me, nothing else" \
  test "$(cd "$dir" && find . -type f | sort | tr '\n' ' ')" = "./LISEZMOI.txt ./ravlo-bureau.exe "
crlf_only() { ! grep -qv $'\r$' "$1"; }
check "the read-me has Windows line ends" crlf_only "$dir/LISEZMOI.txt"
check "the read-me names the hotkey" grep -q 'Ctrl + Alt + Espace' "$dir/LISEZMOI.txt"
strings_el=$(strings -el "$dir/ravlo-bureau.exe")
check "product name in the version resource" grep -qx 'Ravlo Zeveru' <<<"$strings_el"
check "product version 0.1.0" grep -qx '0.1.0' <<<"$strings_el"
# Resource types 3 (icon) and 14 (icon group) in the resource directory.
resources=$(x86_64-w64-mingw32-objdump -p "$dir/ravlo-bureau.exe")
check "an icon resource" grep -q 'Entry: ID: 0x00000e,' <<<"$resources"
check "a version resource" grep -q 'Entry: ID: 0x000010,' <<<"$resources"
check "a GUI-subsystem program" sh -c "x86_64-w64-mingw32-objdump -p '$dir/ravlo-bureau.exe' | grep -q 'Subsystem.*(Windows GUI)'"
out=$(cd "$dir" && timeout 60 wine ./ravlo-bureau.exe --version 2>/dev/null | od -An -c | tr -s ' ')
want=$(printf 'Ravlo Zeveru by Tamberlode \xc2\xb7 v0.1.0 \xc2\xb7 14/11/2026 21:15\n' | od -An -c | tr -s ' ')
check "the packaged executable prints its version line" test "$out" = "$want"
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
