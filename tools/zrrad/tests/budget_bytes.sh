#!/usr/bin/env bash
# Runs that reach their mesh budget give the same bytes every time: under
# an address-space limit, five runs on two threads and five on four, each
# count its own one solution (the sample with the finest elements); and a
# solve continued under the limit, after -term or after an interrupt with
# the command it prints, is the solve run straight through (the hall at
# fine settings, whose budget acts between steps 5 and 40). An address
# space the sanitizers cannot run in, and minutes of solving: it runs only
# in an optimised build.
#   budget_bytes.sh SAMPLEGEN ZRRAD
set -euo pipefail
samplegen=$(realpath "$1") zrrad=$(realpath "$2")
dir=$(mktemp -d "${TMPDIR:-/tmp}/budgetXXXXXX")
trap 'rm -rf "$dir"' EXIT
fails=0
fail() { echo "$*" >&2; fails=$((fails + 1)); }
"$samplegen" room "$dir/m" > /dev/null 2>&1
"$samplegen" hall "$dir/h" > /dev/null 2>&1
defaults() { sed -n '/^#Helvantrix KIV Defaults/,/^#EOF/p' "$1"; }
defaults "$dir/m/room.zm" | sed 's/^receiverMaxElementSize:.*/receiverMaxElementSize:\t0.0001/' > "$dir/tiny.df"
defaults "$dir/h/hall.zm" | sed 's/^receiverMaxElementSize:.*/receiverMaxElementSize:\t0.125/;
  s/^receiverMinElementSize:.*/receiverMinElementSize:\t0.03/;
  s/^receiverSubdivisionContrastThreshold:.*/receiverSubdivisionContrastThreshold:\t0.25/' > "$dir/fine.df"

# A limited run of zrrad in a folder, the rest of the words after the folder.
limited() { (cd "$1" && shift && ulimit -v "$limit" && exec "$zrrad" -nr "$@"); }

limit=1500000
for threads in 2 4; do
  for run in 1 2 3 4 5; do
    QV_THREADS=$threads limited "$dir/m" -term 3 -df ../tiny.df -o b$run.zr room.zm > "$dir/b.log" 2>&1 ||
      fail "the sample with the finest elements under ulimit -v $limit on $threads threads: status $?: $(cat "$dir/b.log")"
    md5sum < "$dir/m/b$run.zr"
  done > "$dir/sums"
  [ "$(sort -u "$dir/sums" | wc -l)" = 1 ] ||
    fail "the sample with the finest elements under ulimit -v $limit, five runs on $threads threads:" \
         "$(sort -u "$dir/sums" | wc -l) different solutions"
done

limit=700000
export QV_THREADS=1
limited "$dir/h" -df ../fine.df -term 40 -o straight.zr hall.zm > /dev/null 2>&1
limited "$dir/h" -df ../fine.df -term 5 -o continued.zr hall.zm > /dev/null 2>&1
limited "$dir/h" -term 35 continued.zr > /dev/null 2>&1
cmp "$dir/h/straight.zr" "$dir/h/continued.zr" ||
  fail "the hall at fine settings under ulimit -v $limit: 5 + 35 steps is not the 40-step solve"

# Interrupted once step 12 is told, and continued as the last line says.
log=$dir/h/stopped.log
(cd "$dir/h" && ulimit -v "$limit" && exec "$zrrad" -v -nr -df ../fine.df -term 40 -o stopped.zr hall.zm) > "$log" 2>&1 &
solver=$!
until grep -q "^Step 12:" "$log" || ! kill -0 "$solver" 2>/dev/null; do sleep 0.05; done
kill -TERM "$solver" 2>/dev/null || true
wait "$solver" || fail "the hall interrupted at step 12: status $?: $(tail -3 "$log")"
command=$(sed -n 's/^.*go on with: //p' "$log" | tail -1)
if [ -z "$command" ]; then
  fail "the hall interrupted at step 12 printed no command that goes on: $(tail -3 "$log")"
else
  (cd "$dir/h" && ulimit -v "$limit" && eval "$command") > /dev/null 2>&1
  cmp "$dir/h/straight.zr" "$dir/h/stopped.zr" ||
    fail "the hall at fine settings under ulimit -v $limit: interrupted at step 12 and continued is not the 40-step solve"
fi
[ "$fails" = 0 ]
