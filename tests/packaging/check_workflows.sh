#!/bin/sh
# The repository's workflow files are valid for the hosted runners: checked
# against the workflow schema by the validator that tools/ci-check installs
# from the npm registry (npm ci there). It runs offline once installed; where
# it is not installed, the check says so and is skipped.
# Usage: check_workflows.sh SOURCE_DIR
set -u
SRC=$1
validator=$SRC/tools/ci-check/node_modules/.bin/action-validator
if [ ! -x "$validator" ] || ! command -v node >/dev/null 2>&1; then
  echo "skipped: the workflow validator is not installed (cd tools/ci-check && npm ci)"
  exit 77
fi
failures=0
found=0
for workflow in "$SRC"/.github/workflows/*.yml; do
  [ -f "$workflow" ] || continue
  found=$((found + 1))
  if "$validator" "$workflow"; then
    echo "ok: $workflow"
  else
    echo "FAILED: $workflow"
    failures=$((failures + 1))
  fi
done
[ "$found" -gt 0 ] || { echo "FAILED: no workflow files in $SRC/.github/workflows"; exit 1; }
exit "$failures"
