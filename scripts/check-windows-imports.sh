#!/usr/bin/env bash
# Every Windows executable of the build must import system DLLs only: the
# product is one file that runs on a bare Windows installation.
set -euo pipefail
dir=${1:?build folder}
allowed='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|userenv|msvcrt|ws2_32|uxtheme|version|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
shopt -s nullglob
exes=("$dir"/*.exe)
if ((${#exes[@]} == 0)); then
  echo "no executables in $dir" >&2
  exit 1
fi
for exe in "${exes[@]}"; do
  while read -r dll; do
    if ! [[ ${dll,,} =~ $allowed ]]; then
      echo "$exe imports $dll, which is not a system DLL" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}')
done
if ((status == 0)); then echo "imports: ${#exes[@]} executables import system DLLs only"; fi
exit $status
