#!/usr/bin/env bash
# Times joining and checking a 1 GiB set of 10 MiB pieces against the plain tools doing the same
# work: `cat` of the pieces into one file followed by `cksum` of it (a join reads every piece,
# writes the file and verifies it against the source checksum; it keeps the checksum of what it
# wrote instead of reading the file back), and `cksum` over the pieces
# (a check reads every piece once). Prints each time, the ratios and the peak memory.
#
# usage: bench/join_bench.sh [PLOVA_CLI] [ROUNDS]
#   PLOVA_CLI  the plova-cli to measure (default: build-release/plova-cli beside this script's folder)
#   ROUNDS     runs of each command; their mean counts (default 5)
# The work folder is made under $TMPDIR (default /tmp) and removed at the end; it needs 3 GiB.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$top/build-release/plova-cli}
rounds=${2:-5}
cli=$(realpath -m "$cli")
[[ -x $cli ]] || { echo "no plova-cli at $cli (build one: cmake -B build-release -DCMAKE_BUILD_TYPE=Release)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed for the peak memory" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plova-join-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# 1 GiB of incompressible data: 16 MiB of random bytes, 64 times over.
head -c $((16 << 20)) /dev/urandom > block
for _ in $(seq 64); do cat block; done > source.bin
rm block
"$cli" split source.bin -q -o set.KPX -s 10 -u M --prefix p --ext '*.bin' > /dev/null
# The same data scrambled: its join runs the keystream over every byte.
mkdir scrambled
"$cli" split source.bin -q -o scrambled/set.KPX -s 10 -u M --prefix p --ext '*.bin' --scramble > /dev/null
rm source.bin
pieces=(p*.bin)
echo "set: ${#pieces[@]} pieces of 10 MiB, $(du -ch --apparent-size "${pieces[@]}" | tail -1 | cut -f1) in all" \
  "($(stat -c %s "${pieces[0]}") bytes each but the last)"

# Mean wall time (seconds) and peak resident memory (KiB) of a command over the rounds; the
# page cache is warm for every one of them after the split, and the outputs of the round before
# are removed untimed.
best_time=0
best_rss=0
measure() {
  local total=0
  best_rss=0
  for _ in $(seq "$rounds"); do
    rm -f restored.bin source.bin scrambled/source.bin
    /usr/bin/time -f '%e %M' -o timing bash -c "$1" > /dev/null
    read -r t rss < timing
    total=$(awk -v a="$total" -v b="$t" 'BEGIN { print a + b }')
    if ((rss > best_rss)); then best_rss=$rss; fi
  done
  best_time=$(awk -v a="$total" -v n="$rounds" 'BEGIN { printf "%.3f", a / n }')
}

measure 'cat p*.bin > restored.bin && cksum restored.bin'
cat_time=$best_time cat_rss=$best_rss
# plova-cli flushes the restored file to the disk before it takes its name; so does this one.
measure 'cat p*.bin > restored.bin && sync restored.bin && cksum restored.bin'
durable_time=$best_time durable_rss=$best_rss
measure 'cksum p*.bin'
cksum_time=$best_time cksum_rss=$best_rss
measure "'$cli' join set.KPX -q -y"
join_time=$best_time join_rss=$best_rss
measure "cd scrambled && '$cli' join set.KPX -q -y"
scrambled_time=$best_time scrambled_rss=$best_rss
rm -rf scrambled
measure "'$cli' check set.KPX -q"
check_time=$best_time check_rss=$best_rss

# Many small pieces: 10,000 of 4 KiB, where opening the files costs more than reading them.
mkdir small
(cd small && head -c $((10000 * 4096)) /dev/urandom > small.bin &&
  "$cli" split small.bin -q -o small.KPX -s 4 -u K --prefix s --ext '*.bin' > /dev/null && rm small.bin)
measure "cd small && find . -name 's*.bin' -print0 | xargs -0 cksum"
small_cksum_time=$best_time
measure "'$cli' check small/small.KPX -q"
small_check_time=$best_time
rm -rf small

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf '%-34s %8s %12s\n' "command" "seconds" "peak KiB"
printf '%-34s %8s %12s\n' "cat pieces > file; cksum file" "$cat_time" "$cat_rss"
printf '%-34s %8s %12s\n' "cat; sync file; cksum file" "$durable_time" "$durable_rss"
printf '%-34s %8s %12s\n' "plova-cli join" "$join_time" "$join_rss"
printf '%-34s %8s %12s\n' "plova-cli join, scrambled" "$scrambled_time" "$scrambled_rss"
printf '%-34s %8s %12s\n' "cksum pieces" "$cksum_time" "$cksum_rss"
printf '%-34s %8s %12s\n' "plova-cli check" "$check_time" "$check_rss"
echo "join / (cat + cksum): $(ratio "$join_time" "$cat_time")   (aim: at most 0.80; a join waits for the disk, this does not)"
echo "scrambled join / (cat + cksum): $(ratio "$scrambled_time" "$cat_time")   (aim: at most 0.90)"
echo "join / (cat + sync + cksum): $(ratio "$join_time" "$durable_time")"
printf '%-34s %8s\n' "cksum 10,000 small pieces" "$small_cksum_time"
printf '%-34s %8s\n' "plova-cli check of them" "$small_check_time"
echo "check / cksum:        $(ratio "$check_time" "$cksum_time")   (aim: at most 0.50)"
echo "small check / cksum:  $(ratio "$small_check_time" "$small_cksum_time")"
