#!/usr/bin/env bash
# tools/check-includes on two small trees: one with a fault of every kind, which
# must give exactly the expected lines and status 1, and a clean one (status 0).
set -u
fixtures=$1/tests/data/include_rules
checker=$1/tools/check-includes

output=$(python3 "$checker" "$fixtures/faults")
status=$?
if ! diff -u "$fixtures/faults.expected" <(printf '%s\n' "$output"); then
  echo "check-includes: other faults than expected"
  exit 1
fi
if [ "$status" != 1 ]; then
  echo "check-includes: status $status for a tree with faults"
  exit 1
fi
if ! python3 "$checker" "$fixtures/clean"; then
  echo "check-includes: a clean tree refused"
  exit 1
fi
