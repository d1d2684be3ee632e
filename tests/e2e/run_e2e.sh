#!/usr/bin/env bash
# Runs the test page through the real host and engine (under Xvfb when there
# is no display) and checks what the page reported and what the host did
# outside the page.
#   run_e2e.sh HOST PAGE_DIR
set -u
host=$1
page_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/zq-e2e.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home
app=$home/.local/share/ZendrikQuarv
mkdir -p "$home" "$scratch/bin" "$scratch/chosen"

# Stand-in for the desktop's opener: it records its arguments.
cat >"$scratch/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >>"$scratch/xdg-open.log"
STUB
chmod +x "$scratch/bin/xdg-open"

export PATH="$scratch/bin:$PATH" NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi

# other.html, a document of another origin (another file), may be shown at
# the top level, as a sign-in hop would be, so that it can try the bridge.
"${run[@]}" timeout 120 "$host" "file://$page_dir/test.html" "$home" \
  --folder="$scratch/chosen" --cancel-folder --extra-origin="file://$page_dir/other.html" \
  >"$scratch/host.log" 2>&1
status=$?
"${run[@]}" timeout 60 "$host" "file://$page_dir/test.html?cross" "$home" >>"$scratch/host.log" 2>&1
cross_status=$?
"${run[@]}" timeout 60 "$host" "file://$page_dir/csp.html" "$home" >>"$scratch/host.log" 2>&1
csp_status=$?

fail=0
complain() { echo "FAIL $*"; fail=1; }
[ "$status" -eq 0 ] || complain "host exit status $status"
[ "$cross_status" -eq 0 ] || complain "host exit status $cross_status in the crossing run"
[ "$csp_status" -eq 0 ] || complain "host exit status $csp_status in the policy run"
for phase in 1 2 3 cross csp; do
  report=$app/report-$phase.txt
  if [ ! -f "$report" ]; then
    complain "phase $phase wrote no report"
    continue
  fi
  sed "s/^/[phase $phase] /" "$report"
  grep -q '^FAIL' "$report" && fail=1
  grep -qx 'DONE' "$report" || complain "phase $phase did not finish"
done
for f in from-other.txt other-init.txt; do
  [ ! -e "$app/$f" ] || complain "a document of another origin reached the bridge ($f)"
done
log=$scratch/xdg-open.log
grep -qx "$app/" "$log" 2>/dev/null || complain "openDataFolder did not open $app/"
grep -qx "https://example.com/a b?c=1" "$log" 2>/dev/null ||
  complain "openBrowser did not hand over the address as one argument"
if [ "$fail" -ne 0 ]; then
  echo "--- host output"
  grep -v 'a11y bus' "$scratch/host.log"
  [ -f "$log" ] && { echo "--- opener calls"; cat "$log"; }
fi
exit $fail
