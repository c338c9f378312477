#!/usr/bin/env bash
# A generated block of 20,000 patches solved to 80% with receiver culling
# off and on: the same bytes. Long (minutes in an optimised build), so it
# runs only there; the shorter models of zrrad_test run in every build.
#   culling_bytes.sh SAMPLEGEN ZRRAD
set -euo pipefail
samplegen=$1 zrrad=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/cullingXXXXXX")
trap 'rm -rf "$dir"' EXIT
"$samplegen" large "$dir" 20000 > /dev/null
for culling in 0 1; do
  QV_CULLING=$culling "$zrrad" -nr -termp 80 -o "$dir/culling$culling.zr" "$dir/large.zm" > /dev/null
done
if ! cmp "$dir/culling0.zr" "$dir/culling1.zr"; then
  echo "the 20,000-patch solution differs with culling on and off" >&2
  exit 1
fi
