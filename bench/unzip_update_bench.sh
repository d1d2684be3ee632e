#!/usr/bin/env bash
# An update: the 20,000-file package extracted over its own earlier
# extraction, ours against bsdtar doing the same, on a quiet disk and while
# another program writes 3 GB; with a second build of ours (an older one) in
# turn when given. Each run starts from the earlier extraction, made by the
# same tool and written out (`sync`), with the package in the page cache.
#
#   bench/unzip_update_bench.sh BUILD_DIR [OLD_TOOL] [WORK_DIR]
#
# BUILD_DIR holds unzip_extract_tool; OLD_TOOL is another build's
# unzip_extract_tool. WORK_DIR (default /tmp/zq-update-bench) needs about
# 4 GB on the disk measured. RUNS sets the runs of each tool in each mode
# (default 5), MODES the modes ("quiet busy"), BUSY_MB the size the other
# program writes (3000), PACKAGE the package (small).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
new_tool="$(cd "$1" && pwd)/unzip_extract_tool"
old_tool="${2:-}"
work="${3:-/tmp/zq-update-bench}"
runs="${RUNS:-5}"
modes="${MODES:-quiet busy}"
busy_mb="${BUSY_MB:-3000}"
name="${PACKAGE:-small}"
[ -x "$new_tool" ] || { echo "missing $new_tool" >&2; exit 1; }
command -v bsdtar >/dev/null || { echo "missing bsdtar" >&2; exit 1; }

mkdir -p "$work"
package="$work/$name.zip"
[ -f "$package" ] || python3 "$here/make_package.py" "$name" "$package"
out="$work/out"
busy_file="$work/busy.bin"

tools=(ours bsdtar)
[ -n "$old_tool" ] && tools=(old ours bsdtar)

extract() {  # TOOL: one extraction of the package into $out
  case $1 in
    ours) "$new_tool" "$out" "$name.zip" ;;
    old) "$old_tool" "$out" "$name.zip" ;;
    bsdtar) bsdtar -xf "$package" -C "$out" ;;
  esac
}

cat "$package" >/dev/null
results="$work/times.txt"
: >"$results"
for mode in $modes; do
  for run in $(seq "$runs"); do
    for tool in "${tools[@]}"; do
      rm -rf "$out" && mkdir "$out" && ln "$package" "$out/$name.zip"
      extract "$tool"
      sync
      writer=
      if [ "$mode" = busy ]; then
        dd if=/dev/zero of="$busy_file" bs=1M count="$busy_mb" conv=fsync status=none &
        writer=$!
        sleep 1  # the writer's dirty pages build up before the update starts
      fi
      start=$(date +%s.%N)
      extract "$tool"
      end=$(date +%s.%N)
      if [ -n "$writer" ]; then
        kill "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
        rm -f "$busy_file"
      fi
      echo "$mode $tool $(echo "$end - $start" | bc)" | tee -a "$results"
    done
  done
done
rm -rf "$out"

python3 - "$results" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    mode, tool, t = line.split()
    times.setdefault(mode, {}).setdefault(tool, []).append(float(t))
print("\n| mode | tool | median s | min s | max s | bsdtar / tool |")
print("|---|---|---:|---:|---:|---:|")
for mode, by_tool in times.items():
    base = statistics.median(by_tool["bsdtar"])
    for tool, ts in by_tool.items():
        m = statistics.median(ts)
        print("| %s | %s | %.3f | %.3f | %.3f | %.2fx |" % (mode, tool, m, min(ts), max(ts), base / m))
PY
