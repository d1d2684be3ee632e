#!/usr/bin/env bash
# Package extraction: our DoUnzip against bsdtar, Info-ZIP unzip and 7-Zip,
# side by side in one run, plus the peak memory of extracting one 1 GiB entry.
#
#   bench/unzip_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds unzip_extract_tool (default: build). WORK_DIR receives the
# generated packages and the extracted files (default: /tmp/zq-unzip-bench);
# it needs about 3 GB. Needs python3, hyperfine, bsdtar, unzip and 7zz
# (scripts/install-deps.sh installs them). RUNS sets hyperfine's run count.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
work="${2:-/tmp/zq-unzip-bench}"
runs="${RUNS:-5}"
tool="$build/unzip_extract_tool"
[ -x "$tool" ] || { echo "missing $tool: build the unzip_extract_tool target" >&2; exit 1; }
for t in python3 hyperfine bsdtar unzip 7zz; do
  command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done

mkdir -p "$work"
mixed="$work/mixed.zip"
single="$work/single.zip"
[ -f "$mixed" ] || python3 "$here/make_package.py" mixed "$mixed"
[ -f "$single" ] || python3 "$here/make_package.py" single "$single"
out="$work/out"

# Every tool starts from an empty folder with the package's data in the page
# cache and no dirty pages left by the run before.
prepare="rm -rf '$out' && mkdir '$out' && ln '$mixed' '$out/mixed.zip' && sync"

# Sanity: our extraction gives exactly the files bsdtar gives.
eval "$prepare"
"$tool" "$out" mixed.zip
rm -rf "$work/ref" && mkdir "$work/ref" && bsdtar -xf "$mixed" -C "$work/ref"
diff -r "$out/mixed" "$work/ref/demo" >/dev/null || { echo "output differs from bsdtar" >&2; exit 1; }
rm -rf "$work/ref"

hyperfine --warmup 1 --runs "$runs" --style basic --prepare "$prepare" \
  --export-json "$work/result.json" \
  -n ours "'$tool' '$out' mixed.zip" \
  -n bsdtar "bsdtar -xf '$mixed' -C '$out'" \
  -n unzip "unzip -o -q '$mixed' -d '$out'" \
  -n 7zz "7zz x -y -bso0 -bsp0 '-o$out' '$mixed'"

python3 - "$work/result.json" "$mixed" <<'PY'
import json, sys, zipfile
results = json.load(open(sys.argv[1]))["results"]
infos = zipfile.ZipFile(sys.argv[2]).infolist()
size = sum(i.file_size for i in infos)
print("\npackage: %d entries, %.0f MB archive, %.0f MB extracted"
      % (len(infos), sum(i.compress_size for i in infos) / 1e6, size / 1e6))
# Medians resist the noise of a shared machine better than means; CPU time
# (user + system) shows the work each tool does apart from waiting.
base = next(r["median"] for r in results if r["command"] == "bsdtar")
print("| tool | median s | mean s | stddev s | MB/s (extracted, median) | vs bsdtar | CPU s |")
print("|---|---|---|---|---|---|---|")
for r in results:
    print("| %s | %.2f | %.2f | %.2f | %.0f | %.2fx | %.2f |"
          % (r["command"], r["median"], r["mean"], r["stddev"], size / r["median"] / 1e6,
             base / r["median"], r["user"] + r["system"]))
PY

rm -rf "$out" && mkdir "$out" && ln "$single" "$out/single.zip" && sync
echo
echo "peak memory, one 1 GiB entry: $("$tool" "$out" single.zip --memory)"
rm -rf "$out"
