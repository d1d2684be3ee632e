#!/bin/sh
# The executable imports only the system's known libraries: the loader takes
# those from the system folder whatever lies beside the program, so no
# library that a download put next to the elevated program loads with it.
# (The program is linked statically: no C++ runtime, thread or zlib DLL.)
# Usage: check_imports.sh EXE OBJDUMP
set -u
EXE=$1
OBJDUMP=$2
# The known libraries of Windows 10 and 11 (HKLM\System\CurrentControlSet\
# Control\Session Manager\KnownDLLs) that a desktop program may import, and
# ntdll, which the system maps into every process before any other library
# (the native file calls that act relative to a held folder).
known='advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32 msctf
msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32
wldap32 ws2_32
ntdll'
known=$(echo $known)
dlls=$("$OBJDUMP" -p "$EXE" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
[ -n "$dlls" ] || { echo "FAILED: no imports read from $EXE"; exit 1; }
failures=0
for dll in $dlls; do
  case " $known " in
    *" ${dll%.dll} "*) echo "ok: $dll" ;;
    *) echo "FAILED: imports $dll, which is not a known library"; failures=$((failures + 1)) ;;
  esac
done
exit "$failures"
