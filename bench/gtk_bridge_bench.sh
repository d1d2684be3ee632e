#!/usr/bin/env bash
# The bridge on the real engine (under Xvfb when there is no display):
#   - a small call (readFile of a small file): median host time, goal <= 0.25 ms
#   - process start to the page's init(): median of 5 starts, goal <= 0.8 s
#   - 50 MB through the bridge (readFile of a 50 MB text file, binary
#     writeFile of a 50 MB data URL): the whole call, as the page timed it,
#     against the engine's own time within it (converting the call's texts
#     between UTF-8 and its strings, and evaluating the scripts), as the
#     page's process timed it around each engine call, plus the page's own
#     JSON.stringify of the call message, timed in the page during the call;
#     our share is the rest, goal <= 25%. Also shown: the engine re-running
#     the same texts right afterwards, in the page, which finds its memory
#     warm from the call.
#   gtk_bridge_bench.sh [BUILD_DIR]   (default build/linux; needs zq_e2e_host)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)
host=$build/zq_e2e_host
page=file://$root/bench/gtk_bridge_page/bench.html
[ -x "$host" ] || { echo "build zq_e2e_host first (cmake --build $build --target zq_e2e_host)"; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build"
fi
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
scratch=$(mktemp -d /tmp/zq-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home
app=$home/.local/share/ZendrikQuarv
mkdir -p "$home"
verdict=0
judge() {  # name value goal (value <= goal passes)
  if awk -v v="$2" -v g="$3" 'BEGIN { exit !(v <= g) }'; then echo "  $1: $2 (goal <= $3) ok"
  else echo "  $1: $2 (goal <= $3) MISSED"; verdict=1; fi
}

echo "small call: readFile of a 5-byte file, 300 calls"
timeout 60 "$host" "$page?small" "$home" --timings="$scratch/small.times" >/dev/null 2>&1
tail -n 300 "$scratch/small.times" | sort -n -k1 | awk '
  { host[NR] = $1; page[NR] = $2 }
  END { printf "  host time per call: median %.3f ms, p90 %.3f ms (page scripts: median %.3f ms)\n",
        host[int(NR / 2) + 1], host[int(NR * 0.9)], page[int(NR / 2) + 1] }'
judge "median host ms" "$(tail -n 300 "$scratch/small.times" | sort -n -k1 | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')" 0.25

echo "start-up: process start to the page's init(), 5 starts"
for i in 1 2 3 4 5; do
  rm -f "$app/bench-startup.txt"
  start=$(date +%s%3N)
  timeout 30 "$host" "$page?startup" "$home" >/dev/null 2>&1
  echo $(($(cat "$app/bench-startup.txt") - start))
done | sort -n >"$scratch/startup"
echo "  runs (ms): $(tr '\n' ' ' <"$scratch/startup")"
judge "median start-up s" "$(awk '{ v[NR] = $1 } END { printf "%.3f", v[3] / 1000 }' "$scratch/startup")" 0.8

echo "50 MB through the bridge"
: >"$scratch/large.times"
timeout 300 "$host" "$page?large" "$home" --timings="$scratch/large.times" >/dev/null 2>&1
sed 's/^/  /' "$app/bench-large.txt"
# The host's own probe (host ms, ms waiting for the page's scripts, the
# engine's ms within the call), one line per call in the page's order:
# "init", text write, small read, the 50 MB read, the binary write, the report.
awk '{ name = (NR == 4) ? "readFile" : (NR == 5) ? "writeFile binary" : "";
       if (name != "") printf "  host probe, %s: host %.1f ms, waiting for page scripts %.1f ms, engine %.1f ms\n", name, $1, $2, $3 }' \
  "$scratch/large.times"
get() { awk -v k="$1" '$1 == k { print $2 }' "$app/bench-large.txt"; }
engine() { awk -v n="$1" 'NR == n { print $3 }' "$scratch/large.times"; }
share() { awk -v t="$1" -v e="$2" 'BEGIN { printf "%.1f", 100 * (t - e) / t }'; }
echo "  readFile: engine re-run afterwards (warm) $(get read_engine_ms) ms, our share against it $(share "$(get read_total_ms)" "$(get read_engine_ms)") %"
echo "  writeFile: engine re-run afterwards (warm) $(get write_engine_ms) ms, our share against it $(share "$(get write_total_ms)" "$(get write_engine_ms)") %"
judge "readFile 50 MB: our share %" "$(share "$(get read_total_ms)" "$(engine 4)")" 25
echo "  writeFile: the call message's JSON.stringify in the page $(get write_message_ms) ms"
judge "writeFile 50 MB data URL: our share %" \
  "$(share "$(get write_total_ms)" "$(awk -v a="$(engine 5)" -v b="$(get write_message_ms)" 'BEGIN { print a + b }')")" 25
exit $verdict
