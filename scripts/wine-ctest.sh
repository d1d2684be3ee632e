#!/usr/bin/env bash
# Runs a Windows build's tests under Wine with a private prefix and a scratch
# home. Wine's server is started and the prefix booted first, with their
# output sent nowhere, so ctest's pipes are not held open by Wine's services.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift || true
scratch=$(mktemp -d /tmp/zq-wine.XXXXXX)
# Wine's heap checks stay on: a block freed twice, or freed after its memory
# went back, is reported on the test's output, which fails the case.
export WINEPREFIX=$scratch/prefix HOME=$scratch/home WINEDEBUG=-all,err+heap,warn+heap WINEARCH=win64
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
WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
# A program that crashes ends at once with its backtrace on the output,
# instead of waiting on Wine's crash dialog until the test's time runs out.
WINEDEBUG=-all /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
  /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
# A second volume as a drive of its own: Wine shows a Unix mount point on a
# path (Z:\dev\shm) as a junction that the user owns, which the host refuses
# on the page's paths, as Windows would refuse such a junction.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  ln -sfn /dev/shm "$WINEPREFIX/dosdevices/s:"
  export ZQ_SECOND_VOLUME='S:\'
fi
ctest --test-dir "$build" --output-on-failure --timeout 300 -j 1 "$@"
