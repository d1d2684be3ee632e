#!/usr/bin/env bash
# The window's top level keeps to the start origin: a link, a script and a
# server redirect that lead to another origin leave the start document in
# place, no request of theirs reaches the other origin, and none goes to the
# user's browser (a stand-in for xdg-open on PATH): the page's script asked,
# not the user (run_boundary.sh clicks). Two loopback origins from
# origins/server.py, the real host and engine (under Xvfb when there is no
# display).
#   run_navigation.sh HOST
set -u
host=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/zq-navigation.XXXXXX)
. "$here/origins/serve.sh"
home=$scratch/home
log=$scratch/server.log
opened=$scratch/opened.txt
mkdir -p "$home" "$scratch/bin"
touch "$log" "$opened"
cat >"$scratch/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
SCRIPT
chmod +x "$scratch/bin/xdg-open"

serve_origins "$log"

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory PATH="$scratch/bin:$PATH"
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
"${run[@]}" timeout 120 "$host" \
  "http://127.0.0.1:$start_port/navigate.html?a=$start_port&b=$other_port" "$home" \
  >"$scratch/host.log" 2>&1
status=$?

fail=0
complain() { echo "FAIL $*"; fail=1; }
[ "$status" -eq 0 ] || complain "host exit status $status"
sed 's/^/[server] /' "$log"
sed 's/^/[browser] /' "$opened"
grep -q ' FAIL' "$log" && fail=1
for step in start link script redirect; do
  grep -qxF "$start_port navigate $step kept the window" "$log" ||
    complain "missing from the server log: navigate $step kept the window"
done
grep -qxF "$start_port navigate done" "$log" || complain "the page did not finish"
grep -qxF "$other_port frame of the other origin loaded" "$log" || complain "the frame did not load"
[ -s "$opened" ] && complain "the browser was asked without the user: $(cat "$opened")"
for how in link script redirect; do
  grep -qxF "$other_port served landed.html how=$how" "$log" &&
    complain "the refused navigation reached the other origin: $how"
done
grep -qxF "$other_port served landed.html how=frame" "$log" || complain "the server did not log its pages"
if [ "$fail" -ne 0 ]; then
  echo "--- host output"
  grep -v 'a11y bus' "$scratch/host.log"
fi
exit $fail
