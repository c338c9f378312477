#!/usr/bin/env bash
# A hang-up (a closed terminal) at step 66 of a finely meshed hall, and a
# CPU-time soft limit of 3 s (whose SIGXCPU a batch system sends before its
# SIGKILL): each stops the solve as SIGTERM does, writing the solution of
# the last whole step, printing the command that goes on and ending with
# status 0; the solution written is whole. Long (about a minute in an
# optimised build), so it runs only there.
#   hangup_cpu_limit.sh SAMPLEGEN ZRRAD
set -euo pipefail
samplegen=$(realpath "$1") zrrad=$(realpath -s "$2")
dir=$(mktemp -d "${TMPDIR:-/tmp}/hangupXXXXXX")
trap 'rm -rf "$dir"' EXIT
"$samplegen" hall "$dir" > /dev/null
sed -e 's/^receiverMaxElementSize:.*/receiverMaxElementSize:\t\t\t0.125/' \
    -e 's/^receiverMinElementSize:.*/receiverMinElementSize:\t\t\t0.03/' \
    -e 's/^receiverSubdivisionContrastThreshold:.*/receiverSubdivisionContrastThreshold:\t0.25/' \
    "$dir/hall.zm" > "$dir/h3.zm"
cd "$dir"

# What a stopped run must have said and written: status 0, the step its
# solution holds and the command that goes on, and a solution that reads.
check() {
  local name=$1 status=$2 output=$3
  # Stopped inside a step or between two: either words name the step kept.
  if [ "$status" -ne 0 ] ||
     ! grep -Eq "(holds the solution of step [0-9]+|after step [0-9]+; .* holds its solution); go on with: .* $output\$" "$name.log"; then
    echo "$name: status $status, or no step kept and command printed" >&2
    cat "$name.log" >&2
    exit 1
  fi
  if ! "$zrrad" -nr -term 0 -o "$name-read.zr" "$output" > "$name-read.log" 2>&1; then
    echo "$name: $output does not read" >&2
    cat "$name-read.log" >&2
    exit 1
  fi
}

# The hang-up once step 66 is told.
"$zrrad" -v -nr -term 100 -o hup.zr h3.zm > hup.log 2>&1 &
pid=$!
until grep -q '^Step 66:' hup.log; do
  if ! kill -0 "$pid" 2> /dev/null; then
    echo "zrrad ended before step 66" >&2
    cat hup.log >&2
    exit 1
  fi
  sleep 0.05
done
kill -HUP "$pid"
status=0
wait "$pid" || status=$?
check hup "$status" hup.zr
grep -Eq "holds the solution of step 6[6-9]|after step 6[6-9];" hup.log || { echo "hup: not the step told" >&2; cat hup.log >&2; exit 1; }

# The CPU-time limit: the system sends SIGXCPU at 3 s and again every
# second of CPU time after it, until the solution is written.
status=0
(ulimit -S -t 3; exec "$zrrad" -nr -term 100000 -o xcpu.zr h3.zm) > xcpu.log 2>&1 || status=$?
check xcpu "$status" xcpu.zr
