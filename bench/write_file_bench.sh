#!/bin/sh
# Binary write of a 256 MB data URL, side by side with coreutils `base64 -d`
# decoding the same payload to a file, in one run.
#
#   bench/write_file_bench.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR holds the write_file_run executable; WORK_DIR (default: a new
# folder below /tmp) receives the payload, the call message and the outputs.
# Goal: our write at least 2x faster than `base64 -d`, peak memory at most
# the message text plus the decoded bytes plus 16 MB.
set -eu

build=${1:?usage: write_file_bench.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d /tmp/zq-write-bench.XXXXXX)}
runner="$build/write_file_run"
[ -x "$runner" ] || { echo "missing $runner (build the write_file_run target)" >&2; exit 2; }

raw_bytes=201326592  # 192 MiB, which base64 makes exactly 256 MiB
home="$work/home"
folder="$home/.local/share/ZendrikQuarv"
mkdir -p "$folder"

if [ ! -f "$work/payload.b64" ]; then
  head -c "$raw_bytes" /dev/urandom > "$work/raw.bin"
  base64 -w0 "$work/raw.bin" > "$work/payload.b64"
  {
    printf '{"scope":"api","method":"WriteFile","params":["big.bin","data:application/octet-stream;base64,'
    cat "$work/payload.b64"
    printf '",true]}'
  } > "$work/message.json"
fi
message_bytes=$(stat -c %s "$work/message.json")

# Warm the page cache for both inputs.
cat "$work/payload.b64" "$work/message.json" > /dev/null

runs=3
best_ours=999999
best_ref=999999
peak_ours=0
for i in $(seq $runs); do
  rm -f "$folder/big.bin" "$work/ref.bin"
  sync
  ours=$(/usr/bin/time -f '%M' -o "$work/ours.mem" "$runner" "$work/message.json" "$home")
  mem=$(tail -n 1 "$work/ours.mem")
  start=$(date +%s.%N)
  base64 -d "$work/payload.b64" > "$work/ref.bin"
  stop=$(date +%s.%N)
  ref=$(echo "$stop - $start" | bc -l)
  cmp -s "$folder/big.bin" "$work/ref.bin" || { echo "output differs from base64 -d" >&2; exit 1; }
  echo "run $i: ours ${ours}s (peak ${mem} KB), base64 -d ${ref}s"
  best_ours=$(echo "if ($ours < $best_ours) $ours else $best_ours" | bc -l)
  best_ref=$(echo "if ($ref < $best_ref) $ref else $best_ref" | bc -l)
  [ "$mem" -gt "$peak_ours" ] && peak_ours=$mem
done

decoded_bytes=$(stat -c %s "$work/ref.bin")
budget_kb=$(( (message_bytes + decoded_bytes + 16 * 1024 * 1024) / 1024 ))
ratio=$(echo "scale=2; $best_ref / $best_ours" | bc -l)
echo "message ${message_bytes} bytes, decoded ${decoded_bytes} bytes"
echo "best: ours ${best_ours}s, base64 -d ${best_ref}s, speed-up ${ratio}x (goal >= 2)"
echo "peak memory: ${peak_ours} KB of ${budget_kb} KB allowed"
ok=$(echo "$ratio >= 2" | bc -l)
[ "$ok" -eq 1 ] && [ "$peak_ours" -le "$budget_kb" ] && echo "PASS" || { echo "FAIL"; exit 1; }
