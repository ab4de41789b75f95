#!/bin/sh
# Remakes objects/ from tools/v10/samples.txt with a built v10: make-samples.sh [V10]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
v10=${1:-$here/../../build/tools/v10/v10}
grep -v '^#' "$here/samples.txt" | while read -r file shape options; do
  [ -n "$file" ] || continue
  # shellcheck disable=SC2086
  "$v10" make "$shape" "$here/../../objects/$file" $options
done
