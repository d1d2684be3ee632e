#!/bin/sh
# Runs a command against a private Wine prefix on a private X display.
# Usage: run-windowed.sh WINE COMMAND [ARGS...]
# COMMAND sees WINE (the Wine loader), DISPLAY, WINEPREFIX and HOME. Wine's
# server and its services start here with their output sent to /dev/null, so
# that they hold no pipe of the caller (a test runner would wait for them).
set -u
WINE=$1
shift
WINESERVER=$(dirname "$WINE")/wineserver
export WINE WINEDEBUG=-all

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/zq-wine.XXXXXX") || exit 1
export WINEPREFIX="$SCRATCH/prefix" HOME="$SCRATCH/home"
mkdir -p "$HOME"
XVFB_PID=
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display number and writes it to the fifo.
mkfifo "$SCRATCH/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$SCRATCH/display" \
  </dev/null >/dev/null 2>&1 &
XVFB_PID=$!
read -r DISPLAY_NUMBER <"$SCRATCH/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$DISPLAY_NUMBER"

# The server and the desktop start on the display, before any test program.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" wineboot </dev/null >/dev/null 2>&1

"$@" </dev/null >"$SCRATCH/output" 2>&1
status=$?
cat "$SCRATCH/output"
exit $status
