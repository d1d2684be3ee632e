#!/bin/sh
# The executable imports only DLLs that every Windows system has: the program
# is linked statically (no C++ runtime, thread or zlib DLL beside it).
# Usage: check_imports.sh EXE OBJDUMP
set -u
EXE=$1
OBJDUMP=$2
# ntdll: the native file calls that act relative to a held folder; loaded
# in every process before the program itself.
system='advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ntdll ole32 oleaut32 shell32 shlwapi user32 userenv'
dlls=$("$OBJDUMP" -p "$EXE" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
[ -n "$dlls" ] || { echo "FAILED: no imports read from $EXE"; exit 1; }
failures=0
for dll in $dlls; do
  case " $system " in
    *" ${dll%.dll} "*) echo "ok: $dll" ;;
    *) echo "FAILED: imports $dll"; failures=$((failures + 1)) ;;
  esac
done
exit "$failures"
