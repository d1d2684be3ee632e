#!/usr/bin/env bash
# The headless runner as page developers use it: a script page and a
# transcript, each compared with what the host must do.
set -euo pipefail
runner=${1:?runner}
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$runner" --home "$home" --choose-folder /srv/a --choose-folder-cancel --page "$here/page.js")
expected='render 8 
init linux
chosen /srv/a
nested listing failed
render 8 /srv/a
render 8 /srv/a
cancelled
render 8 /srv/a
render 8 /srv/a
init linux
alert: bye
still running until the call returns'
[ "$out" = "$expected" ] || fail "page run printed:
$out"
[ -d "$home/.local/share/ZendrikQuarv" ] || fail "the application folder was not created"

out=$("$runner" --home "$home" --choose-folder-cancel --transcript "$here/transcript.txt")
mapfile -t lines <<<"$out"
((${#lines[@]} == 5)) || fail "transcript printed ${#lines[@]} lines:
$out"
[[ ${lines[0]} == '"\nif (typeof api === '"'"'undefined'"'"') {\n'* ]] || fail "bind script: ${lines[0]}"
[[ ${lines[1]} == '"api.data={'*'\"Version\":8};if(api.render){api.render({'*'});}"' ]] || fail "sync: ${lines[1]}"
[ "${lines[2]}" = '"init()"' ] || fail "init: ${lines[2]}"
[ "${lines[3]}" = '"api.promptForFolderOnError()"' ] || fail "callback: ${lines[3]}"
[ "${lines[4]}" = "${lines[1]}" ] || fail "sync after the call: ${lines[4]}"

status=0
"$runner" --home "$home" >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a run without a page must fail"
echo "runner: both modes behave"
