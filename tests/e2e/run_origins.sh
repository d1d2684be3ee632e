#!/usr/bin/env bash
# The origin rule against a page of another origin that tries to pass itself
# off as the start page: two loopback origins served by origins/server.py,
# the real host and engine (under Xvfb when there is no display).
#   run_origins.sh HOST
set -u
host=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/zq-origins.XXXXXX)
. "$here/origins/serve.sh"
home=$scratch/home
app=$home/.local/share/ZendrikQuarv
log=$scratch/server.log
mkdir -p "$home"
touch "$log"

serve_origins "$log"

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
# The other origin is one that the window may show (as a sign-in hop would
# be), so each of its tricks on the bridge gets its chance.
"${run[@]}" timeout 120 "$host" \
  "http://127.0.0.1:$start_port/start.html?a=$start_port&b=$other_port" "$home" \
  --extra-origin="http://127.0.0.1:$other_port" \
  >"$scratch/host.log" 2>&1
status=$?

fail=0
complain() { echo "FAIL $*"; fail=1; }
[ "$status" -eq 0 ] || complain "host exit status $status"
sed 's/^/[server] /' "$log"
grep -q ' FAIL' "$log" && fail=1
# Every trick ran, and the start origin's documents kept the bridge throughout.
for line in "$start_port start start has the bridge" \
  "$other_port ran nocontent" "$other_port ran stop" "$other_port ran pagehide" \
  "$start_port start after-pagehide has the bridge" "$other_port ran race" \
  "$start_port start after-race has the bridge" \
  "$other_port frame started a pending navigation of the window" \
  "$start_port start frame-pending-afterwards has the bridge" \
  "$other_port frame brings its own document into the window" "$other_port ran brought" \
  "$start_port start final has the bridge" "$start_port done"; do
  grep -qxF "$line" "$log" || complain "missing from the server log: $line"
done
for f in "$app"/other-*; do
  [ -e "$f" ] && complain "a document of the other origin reached the bridge: $(basename "$f")"
done
if [ "$fail" -ne 0 ]; then
  echo "--- host output"
  grep -v 'a11y bus' "$scratch/host.log"
  echo "--- application folder"
  ls "$app" 2>&1
fi
exit $fail
