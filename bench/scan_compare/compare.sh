#!/bin/sh
# The scan of the copy-path benchmark in two builds, interleaved: mirabo_copy_bench of build
# A, then of build B, RUNS times each in turn, on one private CUPS queue and one SANE test
# configuration (as scripts/bench-copy sets them up). Prints each run's table rows, then the
# median over the runs of each build's "scan ms" and "ours / scanimage's scan" per copy.
#   bench/scan_compare/compare.sh BUILD_A BUILD_B [RUNS] [ROUNDS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
a=$(cd "$1" && pwd); b=$(cd "$2" && pwd)
runs=${3:-4}; rounds=${4:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/mirabo-compare.XXXXXX")
trap '"$root/scripts/private-cups" stop "$work/cups" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT INT TERM
eval "$("$root/scripts/private-cups" start "$work/cups")"
eval "$("$root/scripts/sane-test-config" "$work/sane")"
i=0
while [ "$i" -lt "$runs" ]; do
  for side in A B; do
    [ "$side" = A ] && build=$a || build=$b
    timeout --kill-after=10 300 "$build/mirabo_copy_bench" "$rounds" 2>/dev/null |
      grep '^| [bc]' | sed "s/^/$side /" | tee -a "$work/rows"
  done
  i=$((i + 1))
done
echo
echo "medians over $runs runs of $rounds rounds (scan ms, ours / scanimage's scan):"
for side in A B; do
  for copy in black colour; do
    grep "^$side | $copy" "$work/rows" | awk -F'|' '{ split($3, s, " "); split($6, r, " "); print s[1], r[1] }' |
      sort -n | awk -v side="$side" -v copy="$copy" '
        { scan[NR] = $1; ratio[NR] = $2 }
        END { m = int((NR + 1) / 2); printf "%s %-6s scan %s ms, ratio %s\n", side, copy, scan[m], ratio[m] }'
  done
done
