#!/usr/bin/env bash
# Runs a Windows build's tests under Wine with a private prefix and a scratch
# home. Wine's server is started and the prefix booted first, with their
# output sent nowhere, so ctest's pipes are not held open by Wine's services.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift || true
scratch=$(mktemp -d /tmp/zq-wine.XXXXXX)
export WINEPREFIX=$scratch/prefix HOME=$scratch/home WINEDEBUG=-all WINEARCH=win64
# Wine turns file names and command lines into UTF-16 through the caller's
# locale: under POSIX (no LANG, as on minimal installs and in containers) a
# name holding é reaches the disk as other bytes than the tests expect. C.UTF-8
# exists on every Debian system.
export LC_ALL=C.UTF-8
unset LANGUAGE
mkdir -p "$HOME" "$WINEPREFIX"
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
cleanup() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
"$wineserver" -p </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --timeout 300 -j 1 "$@"
