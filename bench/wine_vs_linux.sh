#!/usr/bin/env bash
# The Windows build's headless runner under Wine against the Linux build's on
# the package of unzip_bench.sh: one extraction (init, UnzipFile) per process,
# the runners taking turns, user and wall time of each process by
# /usr/bin/time, medians.
#
#   bench/wine_vs_linux.sh LINUX_RUNNER [NAME=]WINDOWS_RUNNER.exe...
#
# Several Windows runners (such as two builds of different inflaters) may be
# given; each is compared with the Linux runner. PACKAGE=single takes the
# package of one 1 GiB entry instead (per-byte work alone), PACKAGE=small the
# 20,000 small files. UPDATE=1 times an update instead: each turn's runner
# first extracts the package untimed, the files are written out (`sync`),
# and the timed extraction replaces them (Linux: the pooled flushes;
# Windows: each file flushed and its rename written through). WORK (default
# /tmp/zq-wine-bench) receives the package and the extracted files, about
# 1 GB. RUNS sets the number of turns (default 5). Needs python3 and wine64
# (scripts/install-deps.sh installs them).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
linux=${1:?usage: wine_vs_linux.sh LINUX_RUNNER [NAME=]WINDOWS_RUNNER.exe...}
shift
[ $# -gt 0 ] || { echo "give at least one Windows runner" >&2; exit 1; }
work="${WORK:-/tmp/zq-wine-bench}"
runs="${RUNS:-5}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
kind="${PACKAGE:-mixed}"
package="$work/$kind.zip"
[ -f "$package" ] || python3 "$here/make_package.py" "$kind" "$package"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
mkdir -p "$WINEPREFIX"
cleanup() { "$wineserver" -k </dev/null >/dev/null 2>&1 || true; }
trap cleanup EXIT
"$wineserver" -p </dev/null >/dev/null 2>&1 || true  # already running is fine
"$wine" wineboot -i </dev/null >/dev/null 2>&1 || true

windows_work="Z:${work//\//\\}"
printf '%s\n' init '{"scope":"api","method":"UnzipFile","params":["'"$kind"'.zip"]}' \
  >"$work/transcript.txt"

# One extraction by one runner into a fresh application folder holding only
# the package, with no dirty pages left by the turn before. Prints
# "user wall" in seconds.
extract() {
  local home=$1 app=$2
  shift 2
  rm -rf "$home" && mkdir -p "$app" && ln "$package" "$app/$kind.zip" && sync
  if [ "${UPDATE:-0}" = 1 ]; then
    "$@" >/dev/null 2>&1 </dev/null
    sync
  fi
  /usr/bin/time -o "$work/time" -f '%U %e' "$@" >"$work/out" 2>"$work/err"
  grep -q 'unzipFileOnSuccess' "$work/out" || {
    echo "extraction failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  cat "$work/time"
}

names=(linux)
for given in "$@"; do names+=("${given%%=*}"); done
: >"$work/times"
for ((turn = 0; turn <= runs; turn++)); do  # turn 0 warms the caches
  line=$(extract "$work/home" "$work/home/.local/share/ZendrikQuarv" \
    "$linux" --home "$work/home" --transcript "$work/transcript.txt")
  [ "$turn" -eq 0 ] || echo "linux $line" >>"$work/times"
  for given in "$@"; do
    exe=${given#*=}
    line=$(extract "$work/home" "$work/home/AppData/Local/ZendrikQuarv" \
      "$wine" "$exe" --home "$windows_work\\home" --transcript "$windows_work\\transcript.txt")
    [ "$turn" -eq 0 ] || echo "${given%%=*} $line" >>"$work/times"
  done
done
rm -rf "$work/home"

python3 - "$work/times" "${names[@]}" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
names = sys.argv[2:]
med = {n: (statistics.median(float(r[1]) for r in rows if r[0] == n),
           statistics.median(float(r[2]) for r in rows if r[0] == n)) for n in names}
runs = sum(1 for r in rows if r[0] == "linux")
print("median of %d turns, one process each (/usr/bin/time)" % runs)
print("| runner | user s | wall s | user vs linux | wall vs linux |")
print("|---|---|---|---|---|")
lu, lw = med["linux"]
for n in names:
    u, w = med[n]
    print("| %s | %.2f | %.2f | %.2fx | %.2fx |" % (n, u, w, u / lu, w / lw))
PY
