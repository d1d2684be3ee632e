#!/usr/bin/env bash
# Keeps demo/api.d.ts true: its methods (with their number of parameters) and
# its record fields (with their types) must be exactly those that the host
# installs, read from the bind script and the sync script that the headless
# runner prints after "init".
#   check_api_dts.sh HEADLESS_RUNNER API_D_TS
set -u
runner=$1
dts=$2
scratch=$(mktemp -d /tmp/zq-dts.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
printf 'init\n' >"$scratch/transcript"
"$runner" --home "$scratch" --transcript "$scratch/transcript" >"$scratch/scripts" || {
  echo "FAIL the headless runner failed"
  exit 1
}
bind=$(sed -n 1p "$scratch/scripts")
sync=$(sed -n 2p "$scratch/scripts")

grep -oE 'api\.[A-Za-z]+ = function\([a0-9,]*\)' <<<"$bind" |
  sed -E 's/^api\.([A-Za-z]+) = function\((.*)\)$/\1 \2/' |
  awk '{ n = ($2 == "") ? 0 : split($2, a, ","); print $1, n }' | sort >"$scratch/host-methods"
sed -n '/^interface ZqBridgeMethods/,/^}/p' "$dts" | grep -oE '^  [A-Za-z]+\([^)]*\)' |
  sed -E 's/^  ([A-Za-z]+)\((.*)\)$/\1 \2/' |
  awk '{ $1 = $1; name = $1; $1 = ""; n = gsub(/:/, ":"); print name, n }' | sort >"$scratch/dts-methods"

# The record's JSON keys, each with the kind of its value.
sed 's/;if(api.render).*//' <<<"$sync" | grep -oE '\\"[A-Za-z]+\\":(\\"|-?[0-9])' |
  sed -E 's/^\\"([A-Za-z]+)\\":(.*)$/\1 \2/' |
  awk '{ print $1, ($2 == "\\\"") ? "string" : "number" }' | sort >"$scratch/host-fields"
sed -n '/^interface ZqRecord/,/^}/p' "$dts" | grep -oE '^  [A-Za-z]+: [a-z]+' |
  sed -E 's/^  ([A-Za-z]+): ([a-z]+)$/\1 \2/' | sort >"$scratch/dts-fields"

fail=0
for kind in methods fields; do
  if [ ! -s "$scratch/host-$kind" ]; then
    echo "FAIL no $kind found in the host's scripts"
    fail=1
  elif ! diff -u "$scratch/host-$kind" "$scratch/dts-$kind" --label "host $kind" --label "api.d.ts $kind"; then
    echo "FAIL api.d.ts $kind differ from the host's"
    fail=1
  else
    echo "PASS $kind: $(tr '\n' ' ' <"$scratch/host-$kind")"
  fi
done
exit $fail
