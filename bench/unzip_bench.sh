#!/usr/bin/env bash
# Package extraction: our DoUnzip against bsdtar (and, on the mixed package,
# Info-ZIP unzip and 7-Zip), run in turn in one sitting, plus the peak memory
# of extracting one 1 GiB entry.
#
#   bench/unzip_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds unzip_extract_tool and zendrik-quarv-headless (default:
# build). WORK_DIR receives the generated packages and the extracted files
# (default: /tmp/zq-unzip-bench); it needs about 3 GB. Needs python3,
# hyperfine, bsdtar, unzip and 7zz (scripts/install-deps.sh installs them).
# RUNS sets hyperfine's run count; PACKAGES the packages to time, from
# "mixed small tiny" (the default: all three); MEMORY=0 leaves out the 1 GiB
# entry; TURNS=1 has our extraction give turns to a hook, as it does to the
# window during a page call.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
work="${2:-/tmp/zq-unzip-bench}"
runs="${RUNS:-5}"
packages="${PACKAGES:-mixed small tiny}"
tool="$build/unzip_extract_tool"
runner="$build/zendrik-quarv-headless"
[ -x "$tool" ] || { echo "missing $tool: build the unzip_extract_tool target" >&2; exit 1; }
for t in python3 hyperfine bsdtar unzip 7zz; do
  command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done

mkdir -p "$work"
out="$work/out"

# bench NAME: times the package NAME.zip, ours and bsdtar in turn (all four
# tools for the mixed package), and prints a table.
bench() {
  local name=$1 package="$work/$1.zip"
  [ -f "$package" ] || python3 "$here/make_package.py" "$name" "$package"
  # Every tool starts from an empty folder with the package's data in the
  # page cache and no dirty pages left by the run before.
  local prepare="rm -rf '$out' && mkdir '$out' && ln '$package' '$out/$name.zip' && sync"

  # Sanity: our extraction gives exactly the files bsdtar gives.
  eval "$prepare"
  "$tool" "$out" "$name.zip"
  rm -rf "$work/ref" && mkdir "$work/ref" && bsdtar -xf "$package" -C "$work/ref"
  diff -r "$out/$name" "$work/ref/demo" >/dev/null || { echo "$name: output differs from bsdtar" >&2; exit 1; }
  rm -rf "$work/ref"

  local others=()
  if [ "$name" = mixed ]; then
    others=(-n unzip "unzip -o -q '$package' -d '$out'" -n 7zz "7zz x -y -bso0 -bsp0 '-o$out' '$package'")
  fi
  hyperfine --warmup 1 --runs "$runs" --style basic --prepare "$prepare" \
    --export-json "$work/result-$name.json" \
    -n ours "'$tool' '$out' $name.zip ${TURNS:+--turns}" \
    -n bsdtar "bsdtar -xf '$package' -C '$out'" \
    "${others[@]}"

  python3 - "$work/result-$name.json" "$package" <<'PY'
import json, sys, zipfile
results = json.load(open(sys.argv[1]))["results"]
infos = zipfile.ZipFile(sys.argv[2]).infolist()
size = sum(i.file_size for i in infos)
print("\npackage %s: %d entries, %.1f MB archive, %.1f MB extracted"
      % (sys.argv[2], len(infos), sum(i.compress_size for i in infos) / 1e6, size / 1e6))
# Medians resist the noise of a shared machine better than means; CPU time
# (user + system) shows the work each tool does apart from waiting.
base = next(r["median"] for r in results if r["command"] == "bsdtar")
print("| tool | median s | mean s | stddev s | MB/s (extracted, median) | vs bsdtar | CPU s |")
print("|---|---|---|---|---|---|---|")
for r in results:
    print("| %s | %.3f | %.3f | %.3f | %.0f | %.2fx | %.2f |"
          % (r["command"], r["median"], r["mean"], r["stddev"], size / r["median"] / 1e6,
             base / r["median"], r["user"] + r["system"]))
PY
}

for name in $packages; do bench "$name"; done
rm -rf "$out"
[ "${MEMORY:-1}" = 0 ] && exit 0

single="$work/single.zip"
[ -f "$single" ] || python3 "$here/make_package.py" single "$single"
rm -rf "$out" && mkdir "$out" && ln "$single" "$out/single.zip" && sync
echo
echo "peak memory, one 1 GiB entry (extraction tool): $("$tool" "$out" single.zip --memory)"
rm -rf "$out"

# The headless runner's peak resident size (/usr/bin/time -v) for a page that
# only makes its handshake, and for one that then extracts the 1 GiB entry.
if [ -x "$runner" ] && [ -x /usr/bin/time ]; then
  home="$work/home"
  app="$home/.local/share/ZendrikQuarv"
  peak_kib() {
    rm -rf "$home" && mkdir -p "$app" && ln "$single" "$app/single.zip" && sync
    printf '%s\n' init "$@" >"$work/calls.txt"
    /usr/bin/time -v "$runner" --home "$home" --transcript "$work/calls.txt" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ {print $2}'
  }
  idle=$(peak_kib)
  peak=$(peak_kib '{"scope":"api","method":"UnzipFile","params":["single.zip"]}')
  echo "headless runner max RSS: idle ${idle} KiB, extracting ${peak} KiB, above idle $((peak - idle)) KiB"
  rm -rf "$home" "$work/calls.txt"
fi
