#!/bin/sh
# The headless runner under Wine with a home and a transcript whose paths
# hold é and a character outside the Basic Multilingual Plane (U+1D11E): the
# runner must read its command line as UTF-16 and open the transcript by its
# wide name, so DataPath names the real folder and the page's file lands in
# it. Wine turns the Unix command line into UTF-16 through the locale, so the
# check runs under C.UTF-8 whatever the caller's locale is.
# Usage: unicode_command_line.sh WINE RUNNER
set -u
WINE=$1
RUNNER=$2
export LC_ALL=C.UTF-8
failures=0
fail() {
  printf "FAILED: %s\n" "$*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zq-unicode.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# Wine's drive Z: is the Unix root.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

letters='é 𝄞'
home="$scratch/bars $letters home"
transcript_dir="$scratch/pages $letters"
transcript="$transcript_dir/transcript $letters.txt"
mkdir -p "$home" "$transcript_dir"
printf '%s\n' init \
  "{\"scope\":\"api\",\"method\":\"WriteFile\",\"params\":[\"note $letters.txt\",\"kept\",false]}" \
  >"$transcript"

out=$("$WINE" "$RUNNER" --home "$(windows "$home")" --transcript "$(windows "$transcript")" 2>"$scratch/err")
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/err")"
# The second script is the first sync: DataPath inside it names the home as given.
sync=$(printf '%s\n' "$out" | sed -n 2p)
case $sync in
  *"bars $letters home"*AppData*Local*ZendrikQuarv*) ;;
  *) fail "DataPath does not name the home: $sync" ;;
esac
case $out in
  *fffd*) fail "a letter was lost on the way: $out" ;;
esac
printf '%s\n' "$out" | grep -qF 'api.writeFileOnSuccess' || fail "the write did not succeed: $out"
file="$home/AppData/Local/ZendrikQuarv/note $letters.txt"
[ "$(cat "$file" 2>/dev/null)" = kept ] || fail "no $file on disk: $(ls -R "$home")"

# A transcript that does not exist: a clear refusal naming the path as given.
"$WINE" "$RUNNER" --home "$(windows "$home")" --transcript "$(windows "$transcript_dir/gone $letters.txt")" \
  >/dev/null 2>"$scratch/err"
status=$?
[ "$status" -eq 66 ] || fail "a missing transcript gave exit status $status"
grep -qF "gone $letters.txt" "$scratch/err" || fail "the refusal does not name the file: $(cat "$scratch/err")"

[ "$failures" -eq 0 ] && echo "the runner keeps é and U+1D11E in its paths"
exit "$failures"
