#!/usr/bin/env bash
# Kills the page's process under a running host and checks that the host
# reloads the page, which then completes a new handshake, instead of hanging.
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

wait_ready || { echo "FAIL no first handshake"; cat "$scratch/host.log"; exit 1; }
rm -f "$ready"
victim=
for p in $(descendants "$pid"); do
  [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] && victim=$p
done
[ -n "$victim" ] || { echo "FAIL no page process found below the host"; exit 1; }
kill -KILL "$victim"
if wait_ready && kill -0 "$pid" 2>/dev/null; then
  echo "PASS the host reloaded the page after its process died"
  exit 0
fi
echo "FAIL no new handshake after the page's process died"
grep -v 'a11y bus' "$scratch/host.log"
exit 1
