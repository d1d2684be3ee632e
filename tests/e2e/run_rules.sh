#!/usr/bin/env bash
# What documents of another origin must not do, with the real host and engine
# (under Xvfb when there is no display) and two loopback origins served by
# origins/server.py (the same site, two ports).
#   run_rules.sh HOST MODE
# MODE: oversize  an oversized text, the window's own and a foreign
#                 document's, costs neither the bridge
#       downloads a frame of the other origin downloads attachments: no file
#                 is replaced, deleted or created; the start origin's own
#                 downloads go through the save dialog
#       reloads   many loads of the start page, each with its handshake
#       domain    a same-site frame through document.domain
set -u
host=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/zq-rules.XXXXXX)
. "$here/origins/serve.sh"
home=$scratch/home
app=$home/.local/share/ZendrikQuarv
log=$scratch/server.log
mkdir -p "$home/Downloads" "$scratch/saved"
touch "$log"

serve_origins "$log"

extra=()
options=()
expect=()
case $mode in
  oversize)
    # The other origin may show at the top level (as a sign-in page of the
    # build's list would), so that its document can send its text from there.
    options=(--largest-text=1048576 "--extra-origin=http://127.0.0.1:$other_port")
    expect=("$start_port start oversize-start has the bridge"
      "$start_port start after-own-oversized has the bridge"
      "$other_port sent the oversized text" "$start_port start oversize-back has the bridge") ;;
  downloads)
    # The files that the attachments are named after, where the engine
    # would put them by itself.
    for f in "$home/Downloads/keep.txt" "$home/keep.txt"; do echo "the user's own" >"$f"; done
    options=(--cancel-save "--save=$scratch/saved/mine.txt")
    expect=("$start_port start downloads-start has the bridge" "$other_port started the downloads") ;;
  reloads)
    extra=("loads=300")
    expect=("$start_port loaded 300 times" "$start_port start reloads-again has the bridge") ;;
  domain)
    expect=("$start_port start domain-start has the bridge"
      "$other_port frame could not reach the top document"
      "$start_port start after-domain-frame has the bridge") ;;
  *) echo "unknown mode $mode"; exit 64 ;;
esac
query="a=$start_port&b=$other_port&mode=$mode"
for e in "${extra[@]}"; do query="$query&$e"; done

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory HOME=$home
unset XDG_CONFIG_HOME XDG_DOWNLOAD_DIR
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
"${run[@]}" timeout 150 "$host" "http://127.0.0.1:$start_port/rules.html?$query" "$home" \
  "${options[@]}" >"$scratch/host.log" 2>&1
status=$?

fail=0
complain() { echo "FAIL $*"; fail=1; }
[ "$status" -eq 0 ] || complain "host exit status $status"
cat "$log" | sed 's/^/[server] /'
grep -q ' FAIL' "$log" && fail=1
for line in "${expect[@]}" "$start_port done"; do
  grep -qxF "$line" "$log" || complain "missing from the server log: $line"
done
for f in "$app"/other-*; do
  [ -e "$f" ] && complain "a document of the other origin reached the bridge: $(basename "$f")"
done
if [ "$mode" = downloads ]; then
  for f in "$home/Downloads/keep.txt" "$home/keep.txt"; do
    [ "$(cat "$f" 2>/dev/null)" = "the user's own" ] || complain "$f was replaced or removed"
  done
  # Nothing else came into the download folder, the home folder or the
  # folder of the save dialog, but the one file that the user chose.
  found=$(cd "$home" && find . -path ./.local -prune -o -path ./.cache -prune -o -type f -print | sort | tr '\n' ' ')
  [ "$found" = "./Downloads/keep.txt ./keep.txt " ] || complain "files in the home folder: $found"
  [ "$(ls "$scratch/saved")" = "mine.txt" ] || complain "save folder holds: $(ls "$scratch/saved")"
  [ "$(cat "$scratch/saved/mine.txt" 2>/dev/null)" = "from $start_port" ] ||
    complain "the chosen file holds: $(cat "$scratch/saved/mine.txt" 2>&1)"
fi
if [ "$fail" -ne 0 ]; then
  echo "--- host output"
  grep -v 'a11y bus' "$scratch/host.log" | tail -30
  echo "--- home"
  (cd "$home" && find . -path ./.cache -prune -o -print | head -40)
fi
exit $fail
