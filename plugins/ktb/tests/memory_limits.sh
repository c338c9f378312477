#!/usr/bin/env bash
# A host importing a drawing of 100,000 faces under every address-space
# limit from 200 to 215 MB in 1 MB steps never ends by a signal: each run
# imports the drawing, or its Import returns 0 with "Cannot allocate
# memory" shown in the host's box. A run the loader cannot start (before
# the host's first line) is the system's, not the importer's, and aside.
# The sanitizers cannot run under a limit: an optimised build only.
#   memory_limits.sh IMPORTHOST
set -uo pipefail
host=$(realpath "$1")
dir=$(mktemp -d "${TMPDIR:-/tmp}/ktblimitsXXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 - "$dir/big.ktb" <<'PY'
import sys
side = 400
with open(sys.argv[1], "w") as f:
    f.write("0\nSECTION\n2\nENTITIES\n")
    for i in range(100000):
        x, y = i % side, i // side
        f.write(f"0\n3DFACE\n8\n0\n10\n{x}\n20\n{y}\n30\n0\n11\n{x + 1}\n21\n{y}\n31\n0\n"
                f"12\n{x + 1}\n22\n{y + 1}\n32\n0\n13\n{x}\n23\n{y + 1}\n33\n0\n")
    f.write("0\nENDSEC\n0\nEOF\n")
PY
fails=0 imported=0 refused=0
for mb in $(seq 200 215); do
  out=$( (ulimit -v $((mb * 1024)) && exec "$host" qvktb "$dir/big.ktb") 2>&1 )
  status=$?
  grep -q '^host: started' <<< "$out" || continue
  if [ $status -eq 0 ] && grep -q '^Import = 1' <<< "$out"; then
    imported=$((imported + 1))
  elif [ $status -eq 1 ] && grep -q '^box: .*big.ktb.*Cannot allocate memory' <<< "$out"; then
    refused=$((refused + 1))
  else
    echo "ulimit -v $mb MB: status $status: $out" >&2
    fails=$((fails + 1))
  fi
done
echo "$imported imported, $refused refused for memory, $fails otherwise"
[ $fails -eq 0 ]
