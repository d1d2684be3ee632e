#!/bin/sh
# The executable carries a load configuration whose dependent-load flags say
# "system folder only" (LOAD_LIBRARY_SEARCH_SYSTEM32, 0x800): the libraries
# it imports, and theirs, then never come from beside the program.
# Usage: check_load_config.sh EXE OBJDUMP
set -u
EXE=$1
OBJDUMP=$2
header=$("$OBJDUMP" -p "$EXE") || { echo "FAILED: cannot read $EXE"; exit 1; }
base=$(echo "$header" | sed -n 's/^ImageBase[[:space:]]*//p')
entry=$(echo "$header" | grep 'Load Configuration Directory' | head -n1)
rva=$(echo "$entry" | awk '{print $3}')
size=$(echo "$entry" | awk '{print $4}')
[ -n "$base" ] && [ -n "$rva" ] || { echo "FAILED: no data directory read"; exit 1; }
if [ $((0x$rva)) -eq 0 ] || [ $((0x$size)) -lt $((0x50)) ]; then
  echo "FAILED: no load configuration recorded (entry: $entry)"
  exit 1
fi
# The flags are the 16-bit field at offset 0x4e of the record.
at=$((0x$base + 0x$rva + 0x4e))
bytes=$("$OBJDUMP" -s --start-address=$at --stop-address=$((at + 2)) "$EXE" |
  awk '/^ [0-9a-f]+ /{print $2; exit}')
case "$bytes" in
  0008*) echo "ok: load configuration at $rva, dependent-load flags 0x0800" ;;
  *) echo "FAILED: dependent-load flags read as '$bytes', expected 0008 (0x0800)"; exit 1 ;;
esac
