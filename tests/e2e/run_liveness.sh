#!/usr/bin/env bash
# A page whose single call extracts a package that takes seconds, while a
# stand-in for the window manager pings the window every half second: every
# ping is answered within a second, the window advertises the ping, and the
# callbacks and the extracted files are what they are without pings. Input
# during the call reaches the page after it; a close asked for during the
# call waits for its end.
#   run_liveness.sh HOST PINGER PAGE_DIR
# ZQ_LIVENESS_MIB sets the package's first extracted size (default 2048); on a
# machine that extracts it in less than two seconds the package doubles, up to
# four times.
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
host=$1
pinger=$2
page_dir=$(cd "$3" && pwd)
scratch=$(mktemp -d /tmp/zq-liveness.XXXXXX)
home=$scratch/home
app=$home/.local/share/ZendrikQuarv
mkdir -p "$app"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
pid=
ping_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$ping_pid" ] && kill "$ping_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  [ -f "$scratch/host.log" ] && grep -v 'a11y bus' "$scratch/host.log" | tail -20
  exit 1
}

# make_package MIB: four large entries of zeros (they deflate to almost
# nothing) and a small one.
make_package() {
rm -rf "$app/big" "$app/big.zip"
python3 - "$app/big.zip" "$1" <<'PY' || fail "cannot make the package"
import sys, zipfile
path, mib = sys.argv[1], int(sys.argv[2])
block = bytes(1 << 20)
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.writestr("small.txt", "a small entry\n")
    for n in range(4):
        with z.open("large-%d.bin" % n, "w", force_zip64=True) as out:
            out.write(b"entry %d\n" % n)
            for _ in range(mib // 4):
                out.write(block)
PY
}

# run_host MODE: runs the page (MODE "input": the user types and clicks
# during the call; "close": the window is asked to close during the call)
# with the pings going, until the host ends by itself.
run_host() {
  local mode=$1 query=
  [ "$mode" = close ] && query="?close"
  rm -f "$app/started.txt" "$scratch/pings.txt"
  "$host" "file://$page_dir/busy.html$query" "$home" >"$scratch/host.log" 2>&1 &
  pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window of the host found"
  xprop -id "$window" WM_PROTOCOLS | grep -q _NET_WM_PING ||
    fail "the window does not offer the ping in WM_PROTOCOLS"
  # Closing: the pings, and the close half a second later, begin with the
  # call, since a close before it would simply close the window.
  [ "$mode" = input ] && { "$pinger" "$window" 150 >"$scratch/pings.txt" & ping_pid=$!; }
  for _ in $(seq 300); do
    [ -f "$app/started.txt" ] && break
    sleep 0.1
  done
  [ -f "$app/started.txt" ] || fail "the page did not start its call"
  [ "$mode" = close ] && { "$pinger" "$window" 150 500 >"$scratch/pings.txt" & ping_pid=$!; }
  if [ "$mode" = input ]; then
    sleep 1
    input_sent=$(date +%s%3N)
    xdotool windowfocus "$window" mousemove --window "$window" 200 200 click 1 key a
  fi
  for _ in $(seq 1500); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the host did not close its window ($mode)"
  wait "$pid"
  status=$?
  pid=
  closed_ms=$(date +%s%3N)
  wait "$ping_pid"
  ping_pid=
  [ "$status" -eq 0 ] || fail "host exit status $status ($mode)"
}

# check_pings FROM TO: every ping sent while the window lived is answered
# within a second; one sent in the last second before the window closed may
# have no answer. At least three fell within the call from FROM to TO.
check_pings() {
  awk -v from="$1" -v to="$2" -v closed="$closed_ms" '
    $1 != "ping" { next }
    { n++; sent = $3; took = $4
      if (sent >= from && sent <= to) during++
      if (took < 0 && sent < closed - 1000) { print "FAIL ping " $2 " sent at " sent " was not answered"; bad = 1 }
      if (took >= 1000) { print "FAIL ping " $2 " answered after " took " ms"; bad = 1 }
      if (took > worst) worst = took }
    END {
      printf "%d pings, %d sent during the call, slowest answer %d ms\n", n, during, worst
      if (during < 3) { print "FAIL fewer than 3 pings during the call"; bad = 1 }
      exit bad }' "$scratch/pings.txt" || fail "pings: $(tr '\n' ';' <"$scratch/pings.txt")"
}

# The call must take seconds however fast the machine is: the package grows
# until it does.
mib=${ZQ_LIVENESS_MIB:-2048}
report=$app/liveness-report.txt
for attempt in 1 2 3 4 5; do
  make_package "$mib"
  rm -f "$report"
  run_host input
  [ -f "$report" ] || fail "the page wrote no report"
  read -r _ from to <"$report"
  took=$((to - from))
  echo "the call took $took ms for $mib MiB"
  [ "$took" -ge 2000 ] && break
  mib=$((mib * 2))
done
[ "$took" -ge 2000 ] || fail "the call took only $took ms; a larger ZQ_LIVENESS_MIB makes it longer"
callbacks=$(tail -n +2 "$report" | grep -v -e '^key' -e '^click' | tr '\n' ' ')
[ "$callbacks" = "unzipFileStart unzipFileOnSuccess render " ] ||
  fail "callbacks in the call: $callbacks"
check_pings "$from" "$to"
# The key and the click sent during the call reach the page after it, not
# lost and not while the call runs.
[ "$input_sent" -gt "$from" ] && [ "$input_sent" -lt "$to" ] ||
  fail "the input was not sent during the call; a larger ZQ_LIVENESS_MIB makes it longer"
for kind in key click; do
  at=$(awk -v k="$kind" '$1 == k { print $2; exit }' "$report")
  [ -n "$at" ] || fail "the $kind sent during the call never reached the page"
  [ "$at" -ge "$to" ] || fail "the $kind reached the page during the call"
done
echo "PASS input sent during the call reached the page after it"

# The files are exactly the package's.
check_files() {
python3 - "$app/big.zip" "$app/big" <<'PY' || fail "the extracted files differ from the package"
import os, sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
names = sorted(i.filename for i in z.infolist())
found = sorted(os.listdir(sys.argv[2]))
if found != names:
    sys.exit("files %s, package %s" % (found, names))
for info in z.infolist():
    crc = 0
    with open(os.path.join(sys.argv[2], info.filename), "rb") as f:
        for block in iter(lambda: f.read(1 << 22), b""):
            crc = zlib.crc32(block, crc)
    if crc != info.CRC:
        sys.exit("%s: content differs" % info.filename)
PY
}
check_files
echo "PASS every ping was answered within a second during a long extraction"

# A close asked for during the call waits until the call has returned: the
# extraction completes, its callbacks run, and then the window goes.
rm -f "$app/closing-report.txt"
run_host close
close_sent=$(awk '$1 == "close" { print $2 }' "$scratch/pings.txt")
[ -f "$app/closing-report.txt" ] || fail "the window closed before the call had returned"
read -r _ succeeded <"$app/closing-report.txt"
[ -n "$close_sent" ] && [ "$close_sent" -lt "$succeeded" ] ||
  fail "the close was not asked for during the call"
[ "$closed_ms" -ge "$succeeded" ] || fail "the host ended before the call returned"
check_pings "$close_sent" "$succeeded"
check_files
echo "PASS a close asked for during the call waited for its end"
exit 0
