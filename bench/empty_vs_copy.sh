#!/usr/bin/env bash
# Times, side by side, `jettool empty` on a copy of FILE against copying FILE
# and syncing the copy (`cp FILE NEW && sync NEW`), and prints both, their ratio and
# the peak memory of each (from /usr/bin/time -v). The source is never written.
#   bench/empty_vs_copy.sh FILE TABLE [JETTOOL] [ROUNDS]
# JETTOOL defaults to build/tools/jettool/jettool; ROUNDS (default 3) runs of
# each are made, alternating, and the fastest of each is reported. The copies
# are written under TMPDIR (default /tmp), whose file system is printed: its
# mount options decide what a sync and a hole in the file cost.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 FILE TABLE [JETTOOL] [ROUNDS]" >&2
  exit 2
fi
file=$1
table=$2
here=$(cd "$(dirname "$0")/.." && pwd)
jettool=${3:-$here/build/tools/jettool/jettool}
rounds=${4:-3}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 2; }
[ -x "$jettool" ] || { echo "no jettool at $jettool; build first" >&2; exit 2; }
[ -f "$file" ] || { echo "no file $file" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "copies written in $work: $(findmnt -n -o SOURCE,FSTYPE,OPTIONS --target "$work" 2>/dev/null || echo 'file system unknown')"
base=$(basename "$file")

# Runs a command under /usr/bin/time -v; prints "seconds peak_kb". The wall
# time is taken in integer nanoseconds (time -v rounds to 10 ms, and a
# fractional clock would follow the locale's decimal separator).
measure() {
  local start end peak
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  end=$(date +%s%N)
  peak=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time.txt")
  LC_ALL=C awk -v ns="$((end - start))" -v p="$peak" 'BEGIN { printf "%.4f %d\n", ns / 1e9, p }'
}

best_empty=""
best_copy=""
for ((r = 1; r <= rounds; r++)); do
  # The copy to empty is made (and that file synced) outside the timing.
  cp "$file" "$work/$base" && sync "$work/$base"
  read -r t_empty m_empty < <(measure "$jettool" empty "$work/$base" "$table")
  rm -f "$work/$base" "$work/$base-journal"
  # The baseline syncs its own copy, not the whole machine.
  read -r t_copy m_copy < <(measure sh -c 'cp "$1" "$2" && sync "$2"' sh "$file" "$work/copy-$base")
  rm -f "$work/copy-$base"
  if [ -z "$best_empty" ] || LC_ALL=C awk -v a="$t_empty" -v b="$best_empty" 'BEGIN { exit !(a < b) }'; then
    best_empty=$t_empty; peak_empty=$m_empty
  fi
  if [ -z "$best_copy" ] || LC_ALL=C awk -v a="$t_copy" -v b="$best_copy" 'BEGIN { exit !(a < b) }'; then
    best_copy=$t_copy; peak_copy=$m_copy
  fi
done

size=$(stat -c %s "$file")
LC_ALL=C awk -v f="$base" -v s="$size" -v te="$best_empty" -v tc="$best_copy" -v me="$peak_empty" -v mc="$peak_copy" 'BEGIN {
  printf "file            %s (%.1f MB), table emptied on a copy\n", f, s / 1048576
  printf "jettool empty   %8.4f s   peak %8.1f MB\n", te, me / 1024
  printf "cp + sync       %8.4f s   peak %8.1f MB\n", tc, mc / 1024
  if (tc > 0) printf "ratio           %8.2f x\n", te / tc; else print "ratio           (copy too fast to measure)"
}'
