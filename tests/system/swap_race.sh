#!/usr/bin/env bash
# Another program of the user swaps folders below the application folder
# while the host works in them: a separate process keeps renaming a folder
# (the staging folder most often, the package's folders otherwise) and puts a
# link to an outside folder in its place, then puts the folder back, while
# the headless runner extracts a package of 2,000 entries in 40 folders and
# then writes one file into each folder. Whatever the callbacks say, the
# outside folder must stay as it was, in every run.
#
#   swap_race.sh RUNNER [WINE AGENT]
#
# With WINE the runner is the Windows build, run under Wine in the prefix of
# WINEPREFIX; the links are the Unix side's, which Wine follows as it would a
# mount point. There the package's folders are renamed through Wine, by
# AGENT (rename_agent.cpp), so that Wine's share modes bind the swaps as the
# system's bind the user's programs on Windows: a folder that the host holds
# stays where it is. (A Unix rename ignores them, and Wine renames into a
# held folder by the path it had when it was opened, so a held folder renamed
# from Unix would test Wine rather than the host; Windows keeps a held folder
# in place, and the mount point that a program may set on one there is the
# mount point race's, on real Windows.) The staging folder is still renamed
# from Unix: the host only makes files in it, relative to its handle, and
# moves them out, and Windows lets no other program change it at all.
# RUNS (default 3) runs per build.
set -euo pipefail
runner=${1:?runner}
wine=${2:-}
agent=${3:-}
[ -z "$wine" ] || [ -n "$agent" ] || { echo "swap_race.sh: WINE needs AGENT" >&2; exit 2; }
runs=${RUNS:-3}
extractions=1
[ -n "$wine" ] || extractions=6
# Beside the prefix, not in it: Wine names the prefix's own folder, on the
# Unix drive, by another path than its place there, which the host takes for
# a link on the way.
work=$(mktemp -d "$(dirname "${WINEPREFIX:-/tmp/x}")/zq-swap.XXXXXX")
racer_pid=
cleanup() {
  [ -z "$racer_pid" ] || kill "$racer_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 - "$work/pkg.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d in range(40):
        z.writestr("d%02d/" % d, b"")
        for f in range(49):
            z.writestr("d%02d/%02d.txt" % (d, f), ("entry %d %d\n" % (d, f)) * 40)
PY

{
  echo init
  # The Linux build extracts so fast that it does so a few times over (each
  # later extraction replaces what the one before wrote).
  for _ in $(seq 1 "$extractions"); do
    echo '{"scope":"api","method":"UnzipFile","params":["pkg.zip"]}'
  done
  for d in $(seq -w 0 39); do
    echo '{"scope":"api","method":"WriteFile","params":["pkg/d'"$d"'/w.txt","written",false]}'
  done
} >"$work/transcript.txt"

outside="$work/outside"
snapshot() { (cd "$outside" && find . -printf '%y %p %s\n' | sort && find . -type f -exec sha1sum {} + | sort); }

for run in $(seq 1 "$runs"); do
  home="$work/home"
  rm -rf "$home" "$outside"
  mkdir -p "$outside/d00"
  echo "outside, keep" >"$outside/victim.txt"
  echo "outside, keep" >"$outside/d00/00.txt"
  before=$(snapshot)
  if [ -n "$wine" ]; then
    app="$home/AppData/Local/ZendrikQuarv"
    win_work="Z:${work//\//\\}"
    cmd=("$wine" "$runner" --home "$win_work\\home" --transcript "$win_work\\transcript.txt")
  else
    app="$home/.local/share/ZendrikQuarv"
    cmd=("$runner" --home "$home" --transcript "$work/transcript.txt")
  fi
  mkdir -p "$app"
  cp "$work/pkg.zip" "$app/pkg.zip"
  # The package's folders stand already, so that the writes meet the swaps
  # also in a run whose extraction a swap stopped early.
  for d in $(seq -w 0 39); do mkdir -p "$app/pkg/d$d"; done

  python3 - "$app" "$outside" "$work/swaps" "$wine" "$agent" <<'PY' &
import ctypes, os, random, subprocess, sys, time
app, outside, report, wine, agent = sys.argv[1:]
swaps = 0
if agent:
    agent = subprocess.Popen([wine, agent], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
def windows(path):
    return "Z:" + path.replace("/", "\\")
def through_wine(source, target):
    agent.stdin.write(windows(source) + "\t" + windows(target) + "\n")
    agent.stdin.flush()
    return int(agent.stdout.readline())
def by_wine(victim):
    return agent and ".zq-unzip-staging-" not in victim
def rename(victim, aside):
    """Renames a folder of the package through Wine where the host runs there."""
    if not by_wine(victim):
        os.rename(victim, aside)
    elif through_wine(victim, aside):
        raise OSError("renaming through Wine failed")
libc = ctypes.CDLL(None, use_errno=True)
def put_back(aside, victim):
    """The folder set aside goes back at once, as from Unix; through Wine it
    would take a round trip. Nobody holds it, but the host may have made a
    new folder at its name meanwhile, which it must not replace."""
    if not by_wine(victim):
        os.rename(aside, victim)
    elif libc.renameat2(-100, aside.encode(), -100, victim.encode(), 1) != 0:  # NOREPLACE
        raise OSError(ctypes.get_errno(), "putting back")
if agent:
    through_wine(os.path.join(app, "none"), os.path.join(app, "none2"))  # started
def candidates():
    names = []
    try:
        for n in os.listdir(app):
            if n.startswith(".zq-unzip-staging-"):
                names += [os.path.join(app, n)] * 8
    except OSError:
        pass
    pkg = os.path.join(app, "pkg")
    names.append(pkg)
    names += [os.path.join(pkg, "d%02d" % random.randrange(40)) for _ in range(3)]
    return names
deadline = time.time() + 50
open(report + ".ready", "w").close()
while time.time() < deadline and not os.path.exists(report + ".stop"):
    victim = random.choice(candidates())
    aside = victim + ".swapped"
    try:
        rename(victim, aside)
    except OSError:
        continue
    try:
        os.symlink(outside, victim)
        swaps += 1
        time.sleep(random.choice((0, 0.0002, 0.001)))
        os.unlink(victim)
    except OSError:
        pass
    try:
        put_back(aside, victim)
    except OSError:
        pass  # the host cleared it away meanwhile, as a left-over staging folder
if agent:
    agent.stdin.close()
    agent.wait()
open(report, "w").write("%d\n" % swaps)
PY
  racer_pid=$!
  while [ ! -e "$work/swaps.ready" ]; do sleep 0.05; done
  rm -f "$work/swaps.ready"
  "${cmd[@]}" >"$work/out" 2>"$work/err" || true
  touch "$work/swaps.stop"
  wait "$racer_pid" || fail "the swapping process failed"
  racer_pid=
  rm -f "$work/swaps.stop"
  swaps=$(cat "$work/swaps")
  after=$(snapshot)
  [ "$after" = "$before" ] || fail "run $run ($swaps swaps): the outside folder changed:
$(diff <(echo "$before") <(echo "$after"))"
  # Under the Wine test run the heap's checks are on: the failure paths that
  # the swaps drive free nothing twice.
  if grep -q ':heap:' "$work/err"; then
    fail "run $run: the heap reported a misuse: $(grep ':heap:' "$work/err" | head -5)"
  fi
  grep -q unzipFileStart "$work/out" || fail "run $run: the extraction did not start: $(cat "$work/err")"
  # A run in which the swaps never met the host shows nothing.
  [ "$swaps" -ge 10 ] || fail "run $run: only $swaps swaps"
  done_ok=$(grep -c 'OnSuccess' "$work/out" || true)
  echo "run $run: $swaps swaps, $done_ok calls succeeded, the outside folder unchanged"
done
