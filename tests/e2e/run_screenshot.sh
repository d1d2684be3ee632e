#!/usr/bin/env bash
# Starts the host on the test page in screenshot mode, waits for the page's
# handshake, and checks from a screenshot of the screen that the window is
# 800x600, centred, and shows the page (its colour, not a blank view).
#   run_screenshot.sh HOST PAGE_DIR
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
host=$1
page_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/zq-shot.XXXXXX)
home=$scratch/home
mkdir -p "$home"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory

"$host" "file://$page_dir/test.html?shot" "$home" >"$scratch/host.log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT

ready=$home/.local/share/ZendrikQuarv/shot-ready.txt
for _ in $(seq 300); do
  [ -f "$ready" ] && break
  sleep 0.1
done
[ -f "$ready" ] || { echo "FAIL the page never finished its handshake"; cat "$scratch/host.log"; exit 1; }

fail=0
wid=$(xdotool search --name '^Zendrik Quarv$' | head -n1)
[ -n "$wid" ] || { echo "FAIL no window titled Zendrik Quarv"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window $WIDTH x $HEIGHT at $X,$Y"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || { echo "FAIL window is ${WIDTH}x$HEIGHT"; fail=1; }
screen=$(xdotool getdisplaygeometry)
sw=${screen% *} sh=${screen#* }
[ "$X" = $(((sw - 800) / 2)) ] && [ "$Y" = $(((sh - 600) / 2)) ] ||
  { echo "FAIL window at $X,$Y is not centred on ${sw}x$sh"; fail=1; }

shot=$scratch/screen.png
# The page's background is #1e6fd9 from edge to edge and its log text is
# drawn on it; a blank or unpainted view would be one flat white or black.
# The engine paints a little after the handshake, so look again for a while.
check_shot() {
  import -window root "$shot"
  problems=()
  for point in "$((X + 5)),$((Y + 5))" "$((X + 795)),$((Y + 595))" "$((X + 400)),$((Y + 590))"; do
    colour=$(convert "$shot" -format "%[hex:p{$point}]" info:)
    case $colour in
      1E6FD9*) ;;
      *) problems+=("pixel $point is #$colour, not the page's #1E6FD9") ;;
    esac
  done
  colours=$(convert "$shot" -crop "800x600+$X+$Y" +repage -unique-colors -format '%w' info:)
  [ "$colours" -gt 2 ] || problems+=("the window shows $colours colours only")
  [ ${#problems[@]} -eq 0 ]
}
for _ in $(seq 40); do
  check_shot && break
  sleep 0.25
done
for problem in "${problems[@]}"; do
  echo "FAIL $problem"
  fail=1
done
[ "$fail" -eq 0 ] && echo "PASS the window shows the page at 800x600, centred"
exit $fail
