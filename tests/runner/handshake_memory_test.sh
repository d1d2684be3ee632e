#!/usr/bin/env bash
# A page that reads a large file and then makes new handshakes (as a page
# that reloads does) must not make the host keep more memory per handshake:
# the peak with ten handshakes after the read stays that of one.
set -euo pipefail
runner=${1:?runner}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
app=$home/.local/share/ZendrikQuarv
mkdir -p "$app"
size_mb=20
head -c $((size_mb << 20)) /dev/zero | tr '\0' 'x' >"$app/large.txt"

# peak_kb HANDSHAKES: the runner's peak resident memory for a transcript of a
# handshake, the read, and HANDSHAKES more handshakes.
peak_kb() {
  {
    echo init
    echo '{"scope":"api","method":"ReadFile","params":["large.txt"]}'
    for _ in $(seq "$1"); do echo init; done
  } >"$home/calls.txt"
  python3 - "$runner" "$home" <<'PY'
import resource, subprocess, sys
runner, home = sys.argv[1], sys.argv[2]
subprocess.run([runner, "--home", home, "--transcript", home + "/calls.txt"],
               stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

one=$(peak_kb 1)
ten=$(peak_kb 10)
echo "peak with one handshake after the read: $one KB; with ten: $ten KB"
# Each handshake's sync script carries the file twice; kept per handshake,
# ten would add about 20 times the file.
if ((ten > one + (size_mb << 10) * 2)); then
  echo "FAIL: the peak grows with the handshakes" >&2
  exit 1
fi
