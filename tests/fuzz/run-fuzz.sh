#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in a
# build folder of their own and runs each one, starting from its committed
# seed corpus. Any crash, leak, sanitizer report or failed check fails the run.
#
#   tests/fuzz/run-fuzz.sh [TARGET...]
#
# FUZZ_SECONDS  time per target (default 20)
# FUZZ_RUNS     also stop a target after this many executions (e.g. 10000000)
# FUZZ_BUILD    build folder (default build/fuzz)
# New inputs the fuzzer finds go to $FUZZ_BUILD/corpus/<target>, crashing
# inputs to $FUZZ_BUILD/artifacts/<target>/; copy a crashing input into
# tests/fuzz/corpus/<target>/ once it is fixed, so the replay test keeps it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${FUZZ_BUILD:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-20}"
runs="${FUZZ_RUNS:-}"
jobs="${ZQ_JOBS:-2}"

all=(call_message json_writer base64 path_rules zip_reader unzip)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

# Largest input per target: enough for the formats, small enough to stay fast.
max_len() {
  case "$1" in
    zip_reader | unzip) echo 4096 ;;
    *) echo 2048 ;;
  esac
}

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DZQ_SANITIZE=ON -DZQ_FUZZ=ON -DZQ_BUILD_GUI=OFF -DZQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit+=(-runs="$runs")
  echo "==== fuzz $t ${limit[*]}"
  log="$build/fuzz-$t.log"
  if "$build/fuzz_$t" "${limit[@]}" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$here/corpus/$t" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -n 1 || true
  else
    status=1
    echo "FAILED: $t (log: $log)"
    tail -n 60 "$log"
  fi
done
exit "$status"
