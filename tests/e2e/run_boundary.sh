#!/usr/bin/env bash
# The window's boundary against frames of the same site (the other port) and
# of another site (localhost), with the real host and engine under Xvfb and
# two loopback origins from origins/server.py. The user's clicks are
# xdotool's; the user's browser is a stand-in for xdg-open on PATH.
#   run_boundary.sh HOST MODE [RUNS]
# MODE: race      a frame takes the top level while its hidden frames load:
#                 no document of another origin reaches the top, round
#                 after round, RUNS times (default 2)
#       flood     frames send the top level away in a loop, with and without
#                 a click: the browser never starts
#       links     the start page's own mail, new-window, odd and foreign
#                 links, clicked: each reaches the browser once, the odd one
#                 nothing, and the start page stays
#       blank     frames send the top level to the empty document
#       downloads a frame's download without a referrer: no save dialog; the
#                 start page's own blob download: one
#       dialogs   the frames' alert, confirm and prompt: none shows; the
#                 start page's alert shows
set -u
# One display for the whole test: the clicks need the host's.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
host=$1
mode=$2
runs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/zq-boundary.XXXXXX)
. "$here/origins/serve.sh"
home=$scratch/home
log=$scratch/server.log
opened=$scratch/opened.txt
dialogs=$scratch/dialogs.txt
mkdir -p "$home" "$scratch/bin" "$scratch/saved"
touch "$log" "$opened" "$dialogs"
cat >"$scratch/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
SCRIPT
chmod +x "$scratch/bin/xdg-open"

serve_origins "$log"
start="http://127.0.0.1:$start_port"

# Clicks at the page's point X,Y each time the page logs "ready for click N".
clicker() {
  local n=1 window=
  while kill -0 "$1" 2>/dev/null; do
    if grep -qxF "$start_port ready for click $n" "$log"; then
      [ -n "$window" ] || window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
      local y=$((30 + (n - 1) * 80))
      [ "$mode" = links ] || y=150
      xdotool mousemove --window "$window" 150 "$y" click 1
      n=$((n + 1))
    fi
    sleep 0.2
  done
}

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory PATH="$scratch/bin:$PATH" HOME=$home
title="Zendrik Quarv"
session() {
  timeout 90 "$host" "$start/boundary.html?a=$start_port&b=$other_port&mode=$mode" "$home" \
    "--dialog-log=$dialogs" "--save=$scratch/saved/first.txt" "--save=$scratch/saved/second.txt" \
    >>"$scratch/host.log" 2>&1 &
  local pid=$!
  clicker "$pid" &
  local clicks=$!
  wait "$pid"
  local status=$?
  kill "$clicks" 2>/dev/null
  wait "$clicks" 2>/dev/null
  return $status
}

fail=0
complain() { echo "FAIL $*"; fail=1; }
for run in $(seq "$runs"); do
  : >"$log"
  session
  status=$?
  [ "$status" -eq 0 ] || complain "run $run: host exit status $status"
  sed "s/^/[server $run] /" "$log"
  grep -q ' FAIL' "$log" && fail=1
  grep -qxF "$start_port done" "$log" || complain "run $run: the page did not finish"
  loads=$(grep -cxF "$start_port start loaded" "$log")
  [ "$loads" -eq 1 ] || complain "run $run: the start page was loaded $loads times"
  grep -q "served landed.html" "$log" && complain "run $run: a refused navigation's request left"
done
sed 's/^/[browser] /' "$opened"
sed 's/^/[dialog] /' "$dialogs"

expect() { grep -qxF "$1" "$log" || complain "missing from the server log: $1"; }
case $mode in
  race)
    for round in 1 2 3 4 5 6; do expect "$start_port kept the window after race $round"; done
    [ -s "$opened" ] && complain "the browser was started" ;;
  flood)
    expect "$start_port kept the window after flood without a click"
    expect "$start_port kept the window after flood after a click"
    [ "$(grep -c "^$other_port sent " "$log")" -eq 2 ] || complain "a frame did not send its loop"
    [ -s "$opened" ] && complain "a frame started the browser $(wc -l <"$opened") times" ;;
  links)
    for n in 1 2 3 4; do expect "$start_port kept the window after link $n"; done
    expect "$start_port kept the window after window.open without a click"
    printf '%s\n' "mailto:someone@example.com" \
      "$start/help.html?a=$start_port&b=$other_port&how=new-window" \
      "http://127.0.0.1:$other_port/landed.html?a=$start_port&b=$other_port&how=clicked" \
      >"$scratch/expected-opened.txt"
    diff "$scratch/expected-opened.txt" "$opened" >/dev/null ||
      complain "the browser got other addresses than the three clicked links" ;;
  blank)
    expect "$start_port kept the window after empty document from a same-site frame"
    expect "$start_port kept the window after empty document from a frame after a click" ;;
  downloads)
    expect "$start_port kept the window after the start page's own download"
    [ "$(cat "$scratch/saved/first.txt" 2>/dev/null)" = "own blob" ] ||
      complain "the first save dialog saved: $(cat "$scratch/saved/first.txt" 2>&1)"
    [ -e "$scratch/saved/second.txt" ] && complain "a second save dialog was shown" ;;
  dialogs)
    expect "$other_port frame dialogs tried"
    [ "$(grep -c "frame dialogs tried" "$log")" -eq 2 ] || complain "a frame did not try its dialogs"
    [ "$(cat "$dialogs")" = "0 start alert" ] || complain "dialogs shown: $(tr '\n' '|' <"$dialogs")" ;;
  *) echo "unknown mode $mode"; exit 64 ;;
esac
if [ "$fail" -ne 0 ]; then
  echo "--- host output"
  grep -v 'a11y bus' "$scratch/host.log" | tail -30
fi
exit $fail
