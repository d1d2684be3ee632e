#!/usr/bin/env bash
# Kills the page's process under a running host and checks that the host
# reloads the page, which then completes a new handshake, instead of hanging;
# that it does so at most three times within a minute and then shows its own
# page; and that the Reload button of that page loads the page again.
#   run_crash.sh HOST PAGE_DIR
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
host=$1
page_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/zq-crash.XXXXXX)
home=$scratch/home
mkdir -p "$home"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory

"$host" "file://$page_dir/test.html?shot" "$home" >"$scratch/host.log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT

ready=$home/.local/share/ZendrikQuarv/shot-ready.txt
wait_ready() {
  for _ in $(seq 300); do
    [ -f "$ready" ] && return 0
    sleep 0.1
  done
  return 1
}
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

page_process() {
  local p found=
  for p in $(descendants "$pid"); do
    [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] || continue
    [ "$(awk '{print $3}' /proc/"$p"/stat 2>/dev/null)" = Z ] && continue
    found=$p
  done
  echo "$found"
}
fail() {
  echo "FAIL $*"
  grep -v 'a11y bus' "$scratch/host.log"
  exit 1
}

wait_ready || fail "no first handshake"

# Three endings within a minute: the host reloads the page after each.
for ending in 1 2 3; do
  rm -f "$ready"
  victim=$(page_process)
  [ -n "$victim" ] || fail "no page process found below the host (ending $ending)"
  kill -KILL "$victim"
  wait_ready || fail "no new handshake after ending $ending of the page's process"
  kill -0 "$pid" 2>/dev/null || fail "the host ended after ending $ending"
done
echo "PASS the host reloaded the page after each of three endings of its process"

# The fourth within the minute: the host's own page, and no reload by itself.
rm -f "$ready"
victim=$(page_process)
[ -n "$victim" ] || fail "no page process found below the host (ending 4)"
kill -KILL "$victim"
sleep 3
[ -f "$ready" ] && fail "the page was reloaded by itself after a fourth ending within a minute"
kill -0 "$pid" 2>/dev/null || fail "the host ended after the fourth ending"
echo "PASS no reload by itself after the fourth ending within a minute"

# Its Reload button (focused when the page shows) loads the page again.
window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window of the host found"
xdotool windowfocus --sync "$window" key Return
wait_ready || fail "the Reload button of the host's page did not load the page again"
kill -0 "$pid" 2>/dev/null || fail "the host ended after the Reload button"
echo "PASS the Reload button of the host's page loaded the page again"
exit 0
