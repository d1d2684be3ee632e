#!/usr/bin/env bash
# Builds the host with the demo page as its start URL and opens it. Without a
# display it runs under Xvfb, saves a screenshot of the window and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
# A build folder of its own, so the start URL of the `linux` preset stays the
# product's.
# The page's file: URL, percent-escaped (a checkout's path may hold blanks
# or letters outside ASCII, which a start URL carries escaped).
url=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$root/demo/index.html")
cmake -S "$root" -B "$root/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZQ_START_URL="$url" -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/demo" --target zendrik-quarv
host=$root/build/demo/zendrik-quarv

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$host"
fi

shot=$root/build/demo-screenshot.png
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" & pid=$!
  # Wait until the window shows the painted page (more than a few colours),
  # at most 30 s, then keep the window'"'"'s area of the screen.
  for _ in $(seq 60); do
    sleep 0.5
    wid=$(xdotool search --name "^Zendrik Quarv\$" 2>/dev/null | head -n1)
    [ -n "$wid" ] || continue
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
    colours=$(convert "$2" -unique-colors -format "%w" info:)
    [ "$colours" -gt 16 ] && break
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
' demo "$host" "$shot"
echo "No display: the demo ran under Xvfb. Screenshot: $shot"
