#!/usr/bin/env bash
# Times a plain and a scrambled split of a 1 GiB file into 10 MiB pieces against GNU
# `split -b 10M` cutting the same file, and against `split -b 10M` followed by `sync -f .` (the
# flush the split makes too), in interleaved rounds (see bench/timing.sh), and prints the ratios
# and each run's peak memory.
#
#   [ROUNDS=N] bench/split_bench.sh [PLOVA_CLI] [WORK_FOLDER]
#
# PLOVA_CLI defaults to build-release/plova-cli beside this script's repository (build it with
# -DCMAKE_BUILD_TYPE=Release). WORK_FOLDER (default: a new folder under $TMPDIR) needs about
# 3 GiB free; it is removed at the end unless it was given. ROUNDS defaults to 10.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/timing.sh"
bench_cli "${1:-}"

if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/plova-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

echo "making a 1024 MiB source in $work"
head -c $((1 << 30)) /dev/urandom > source.bin
# Read once, so that every run finds the source in the page cache.
cat source.bin > /dev/null

fresh='rm -rf out && mkdir out'
bench_add "split -b 10M" "cd out && split -b 10M ../source.bin piece." "$fresh"
bench_add "split -b 10M; sync -f ." "cd out && split -b 10M ../source.bin piece. && sync -f ." "$fresh"
bench_add "plova-cli split" "cd out && '$cli' split ../source.bin -o set.KPX -s 10 -u M -y -q" "$fresh"
bench_add "plova-cli split --scramble" "cd out && '$cli' split ../source.bin -o set.KPX -s 10 -u M --scramble -y -q" "$fresh"
bench_add "plova-cli split --no-sha256-list" "cd out && '$cli' split ../source.bin -o set.KPX -s 10 -u M --no-sha256-list -y -q" "$fresh"
# The disk's own limit for flushed pieces: eight writers at once (dd, a process each), then one
# flush of the file system, with no checksum or index at all.
bench_add "8 writers of dd; sync -f ." \
  "cd out && seq 0 102 | xargs -P8 -I{} sh -c 'dd if=../source.bin of=p{} bs=1M skip=\$(({} * 10)) count=10 status=none' && sync -f ." \
  "$fresh"
bench_run "${ROUNDS:-10}"
rm -rf out

bench_table
echo
bench_ratio "plova-cli split" "split -b 10M" 0.5
bench_ratio "plova-cli split --scramble" "split -b 10M" 0.6
bench_ratio "plova-cli split --no-sha256-list" "split -b 10M" 0.5
bench_ratio "plova-cli split" "plova-cli split --no-sha256-list" 1.3
echo
echo "A split flushes every piece to the disk before it takes its name (a crash leaves no piece"
echo "that looks whole and is not); split -b leaves its pieces to the page cache. Against split -b"
echo "followed by sync -f, the same data reaches the disk in both:"
bench_ratio "plova-cli split" "split -b 10M; sync -f ."
bench_ratio "plova-cli split --scramble" "split -b 10M; sync -f ."
bench_ratio "plova-cli split --no-sha256-list" "split -b 10M; sync -f ."
echo "and against eight dd writers followed by sync -f, what this disk takes for flushed pieces:"
bench_ratio "plova-cli split" "8 writers of dd; sync -f ."
bench_ratio "split -b 10M" "8 writers of dd; sync -f ."
