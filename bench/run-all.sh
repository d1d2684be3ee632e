#!/usr/bin/env bash
# Every benchmark of the host against its reference tools, side by side, in
# one run, printed as one table of throughputs, peak memory and ratios:
#   sync step and call-message reading   ours against a generic JSON writer/parser
#   binary write of a data URL           ours against `base64 -d` and `openssl base64 -d`
#   package extraction                   ours against bsdtar, Info-ZIP unzip and 7-Zip
#
#   bench/run-all.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR: a RelWithDebInfo build with benchmarks (default build/bench;
# configured here when new, its benchmark targets built here). WORK_DIR: about 3 GB of scratch space (default
# /tmp/zq-bench). RUNS: timed runs per tool, the best counts (default 3).
# The table also goes to WORK_DIR/table.md.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build/bench}"
work="${2:-/tmp/zq-bench}"
runs="${RUNS:-3}"
jobs="${ZQ_JOBS:-2}"

for t in python3 bsdtar unzip 7zz openssl base64 /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "missing $t (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_BUILD_GUI=OFF \
    -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target sync_script_bench reference_json_bench \
  write_file_run unzip_extract_tool >/dev/null
mkdir -p "$work"
rows="$work/rows.tsv"
: >"$rows"

# row GROUP TOOL MB_PER_S PEAK_KB
row() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$rows"; }

# timed wall|self PREPARE COMMAND...: runs COMMAND RUNS times and sets best_s
# (the fastest run) and peak_kb (the largest resident set). "wall" counts the
# wall time; "self" the seconds that COMMAND prints itself (the host's work on
# a message already in memory, without loading the message file). PREPARE
# runs untimed before each run.
timed() {
  local clock="$1" prepare="$2"
  shift 2
  best_s=""
  peak_kb=0
  for _ in $(seq "$runs"); do
    eval "$prepare"
    local printed s kb
    printed=$(/usr/bin/time -f '%e %M' -o "$work/time.txt" "$@")
    read -r s kb < <(tail -n 1 "$work/time.txt")
    [ "$clock" = self ] && s=$printed
    if [ -z "$best_s" ] || python3 -c "import sys; sys.exit(0 if $s < $best_s else 1)"; then best_s=$s; fi
    if [ "$kb" -gt "$peak_kb" ]; then peak_kb=$kb; fi
  done
}
mbps() { python3 -c "print('%.0f' % ($1 / 1e6 / max($2, 1e-3)))"; }

echo "== sync step and call message (Google Benchmark)"
bench_json() {  # EXE FILTER -> rows, with the process's peak memory
  local exe="$1" filter="$2" group="$3"
  /usr/bin/time -f '%M' -o "$work/time.txt" "$build/$exe" --benchmark_filter="$filter" \
    --benchmark_format=json >"$work/$exe.json"
  local kb
  kb=$(tail -n 1 "$work/time.txt")
  python3 - "$work/$exe.json" "$group" "$kb" >>"$rows" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    name = b["name"].split("/")[0]
    kind = "sync step (64 MB FileData)" if "Sync" in name else "call message (256 MB payload)"
    print("%s\t%s\t%.0f\t%s" % (kind, sys.argv[2], b["bytes_per_second"] / 1e6, sys.argv[3]))
PY
}
bench_json sync_script_bench 'BM_SyncScript|BM_ReadCallMessage' ours
bench_json reference_json_bench '.' 'RapidJSON (generic)'

echo "== binary write of a 256 MB data URL"
raw_bytes=201326592
home="$work/home"
folder="$home/.local/share/ZendrikQuarv"
mkdir -p "$folder"
if [ ! -f "$work/payload.b64" ]; then
  head -c "$raw_bytes" /dev/urandom >"$work/raw.bin"
  base64 -w0 "$work/raw.bin" >"$work/payload.b64"
  {
    printf '{"scope":"api","method":"WriteFile","params":["big.bin","data:application/octet-stream;base64,'
    cat "$work/payload.b64"
    printf '",true]}'
  } >"$work/message.json"
fi
cat "$work/payload.b64" "$work/message.json" >/dev/null
group="binary write (192 MiB decoded)"
timed self "rm -f '$folder/big.bin'; sync" "$build/write_file_run" "$work/message.json" "$home"
cmp -s "$folder/big.bin" "$work/raw.bin" || { echo "our write differs from the data" >&2; exit 1; }
row "$group" ours "$(mbps $raw_bytes "$best_s")" "$peak_kb"
timed wall "rm -f '$work/ref.bin'; sync" sh -c "base64 -d '$work/payload.b64' > '$work/ref.bin'"
row "$group" "base64 -d" "$(mbps $raw_bytes "$best_s")" "$peak_kb"
timed wall "rm -f '$work/ref.bin'; sync" openssl base64 -d -A -in "$work/payload.b64" -out "$work/ref.bin"
cmp -s "$work/ref.bin" "$work/raw.bin" || { echo "openssl output differs" >&2; exit 1; }
row "$group" "openssl base64 -d" "$(mbps $raw_bytes "$best_s")" "$peak_kb"
rm -f "$folder/big.bin" "$work/ref.bin"

echo "== package extraction"
mixed="$work/mixed.zip"
[ -f "$mixed" ] || python3 "$here/make_package.py" mixed "$mixed"
extracted=$(python3 -c "import zipfile,sys; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))" "$mixed")
entries=$(python3 -c "import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))" "$mixed")
out="$work/out"
prepare="rm -rf '$out' && mkdir '$out' && ln '$mixed' '$out/mixed.zip' && sync"
group="extraction ($entries entries, $((extracted / 1000000)) MB)"
timed wall "$prepare" "$build/unzip_extract_tool" "$out" mixed.zip
row "$group" ours "$(mbps "$extracted" "$best_s")" "$peak_kb"
timed wall "$prepare" bsdtar -xf "$mixed" -C "$out"
row "$group" bsdtar "$(mbps "$extracted" "$best_s")" "$peak_kb"
timed wall "$prepare" unzip -o -q "$mixed" -d "$out"
row "$group" unzip "$(mbps "$extracted" "$best_s")" "$peak_kb"
timed wall "$prepare" 7zz x -y -bso0 -bsp0 "-o$out" "$mixed"
row "$group" 7zz "$(mbps "$extracted" "$best_s")" "$peak_kb"
rm -rf "$out"

python3 - "$rows" <<'PY' | tee "$work/table.md"
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
ours = {g: float(mb) for g, tool, mb, kb in rows if tool == "ours"}
print("| benchmark | tool | MB/s | peak memory MB | ours / tool (speed) |")
print("|---|---|---:|---:|---:|")
for g, tool, mb, kb in rows:
    ratio = "1.00x" if tool == "ours" else "%.2fx" % (ours[g] / float(mb))
    print("| %s | %s | %s | %.0f | %s |" % (g, tool, mb, int(kb) / 1024, ratio))
PY
