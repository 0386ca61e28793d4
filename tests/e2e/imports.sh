#!/usr/bin/env bash
# A program built here must need nothing beyond the DLLs every Windows has.
set -euo pipefail
exe=$1
allowed="KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll ole32.dll OLEAUT32.dll COMCTL32.dll
gdiplus.dll SHLWAPI.dll VERSION.dll msvcrt.dll bcrypt.dll"  # bcrypt: the system's hashing (CNG), since Vista
status=0
for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p'); do
  if grep -qiw -- "$dll" <<<"$allowed"; then echo "ok: $dll"; else echo "FAILED: $(basename "$exe") imports $dll"; status=1; fi
done
exit $status
