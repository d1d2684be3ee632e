#!/bin/sh
# The built program under Wine: the window appears titled "Zendrik Quarv"
# with an 800x600 client area, the browser emulation value is written under
# the executable's file name, and closing the window ends the program with
# exit status 0. The control loads no page here; the program must not wait
# for one. Run through run-windowed.sh.
# Usage: smoke.sh EXE PROBE
set -u
EXE=$1
PROBE=$2
KEY='HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Starts the program as NAME, closes it through the probe, and checks how it
# ended and what it left in the registry.
run_as() {
  name=$1
  dir=$(mktemp -d "$HOME/run.XXXXXX")
  cp "$EXE" "$dir/$name"
  "$WINE" "$dir/$name" >"$dir/log" 2>&1 &
  pid=$!
  ( sleep 90; kill "$pid" 2>/dev/null ) &
  watchdog=$!
  echo "== $name"
  "$WINE" "$PROBE" 60 || fail "$name: the window check"
  wait "$pid"
  status=$?
  kill "$watchdog" 2>/dev/null
  cat "$dir/log"
  [ "$status" -eq 0 ] || fail "$name: exit status $status after the window was closed"
  query=$("$WINE" reg query "$KEY" /v "$name" 2>&1 | tr -d '\r')
  echo "$query" | grep -q "$name.*REG_DWORD.*0x2af8" ||
    fail "$name: no browser emulation value 11000 (reg query said: $query)"
}

run_as zendrik-quarv.exe
# After a rename the value is written under the new name; the old one stays.
run_as renamed-quarv.exe
"$WINE" reg query "$KEY" /v zendrik-quarv.exe 2>&1 | grep -q 0x2af8 ||
  fail "the value under the old name is gone"

[ "$failures" -eq 0 ] && echo "smoke test passed"
exit "$failures"
