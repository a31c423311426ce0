#!/usr/bin/env bash
# Times what the SHA-256 list costs, on a 1 GiB set of 10 MiB pieces in the page cache, in
# interleaved rounds (see bench/timing.sh): the split, the check and the join of a set with the
# list against the same set without it, and the check with the list against `sha256sum -c` of the
# same list over the same pieces. Prints the ratios with the aims they are held to.
#
#   [ROUNDS=N] bench/sha256_bench.sh [PLOVA_CLI]
#
# PLOVA_CLI defaults to build-release/plova-cli beside this script's folder. ROUNDS defaults to
# 5. The work folder is made under $TMPDIR (default /tmp) and removed at the end; it needs 5 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/timing.sh"
bench_cli "${1:-}"

bench_work_folder plova-sha256-bench
bench_gib_source
split=(-q -s 10 -u M --prefix p --ext '*.bin')
mkdir with without
"$cli" split source.bin -o with/set.KPX "${split[@]}" > /dev/null
"$cli" split source.bin -o without/set.KPX "${split[@]}" --no-sha256-list > /dev/null

made='rm -rf splits; mkdir splits'
bench_add "split with the list" "'$cli' split source.bin -o splits/set.KPX ${split[*]}" "$made"
bench_add "split without it" "'$cli' split source.bin -o splits/set.KPX ${split[*]} --no-sha256-list" "$made"
bench_add "sha256sum -c of the list" 'cd with && sha256sum -c --quiet set.sha256'
bench_add "check with the list" "'$cli' check with/set.KPX -q"
bench_add "check without it" "'$cli' check without/set.KPX -q"
bench_add "join with the list" "'$cli' join with/set.KPX -q -y" 'rm -f with/source.bin'
bench_add "join without it" "'$cli' join without/set.KPX -q -y" 'rm -f without/source.bin'
bench_run "${ROUNDS:-5}"
bench_table
echo
bench_ratio "check with the list" "sha256sum -c of the list" 0.1
bench_ratio "check with the list" "check without it" 2
bench_ratio "split with the list" "split without it" 1.3
bench_ratio "join with the list" "join without it" 1.3
