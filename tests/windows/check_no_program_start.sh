#!/bin/sh
# The elevated program creates no process: it imports none of the system's
# calls that start a program with the caller's token or by a file's
# association (which an elevated caller would read from the user's own
# classes). Programs start through the desktop's shell only, with the
# signed-in user's rights (platform/win32/desktop_program.cpp).
# Usage: check_no_program_start.sh EXE OBJDUMP
set -u
EXE=$1
OBJDUMP=$2
imports=$("$OBJDUMP" -p "$EXE" | tr -d '\r')
# The table must have been read: every build imports CreateFileW.
echo "$imports" | grep -q '[[:space:]]CreateFileW$' || {
  echo "FAILED: no imported functions read from $EXE"
  exit 1
}
starts=$(echo "$imports" | grep -oE '[[:space:]](CreateProcess[A-Za-z]*|ShellExecute[A-Za-z]*|WinExec|LoadModule|CreateProcessAsUser[A-Za-z]*|CreateProcessWith[A-Za-z]*)$')
if [ -n "$starts" ]; then
  echo "FAILED: $EXE imports calls that start programs:" $starts
  exit 1
fi
echo "ok: no call that starts a program is imported"
