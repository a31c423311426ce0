#!/usr/bin/env bash
# Times joining and checking a 1 GiB set of 10 MiB pieces against the plain tools doing the same
# work, in interleaved rounds (see bench/timing.sh): `cat` of the pieces into one file followed by
# `cksum` of it (a join reads every piece, writes the file and verifies it against the source
# checksum; it keeps the checksum of what it wrote instead of reading the file back), and `cksum`
# over the pieces (a check reads every piece once). Then checks 10,000 pieces of 4 KiB against
# `cksum` over them. Prints the ratios and each run's peak memory.
#
#   [ROUNDS=N] bench/join_bench.sh [PLOVA_CLI]
#
# PLOVA_CLI defaults to build-release/plova-cli beside this script's folder. ROUNDS defaults to
# 10. The work folder is made under $TMPDIR (default /tmp) and removed at the end; it needs 3 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/timing.sh"
bench_cli "${1:-}"

bench_work_folder plova-join-bench
bench_gib_source
"$cli" split source.bin -q -o set.KPX -s 10 -u M --prefix p --ext '*.bin' > /dev/null
# The same data scrambled: its join runs the keystream over every byte.
mkdir scrambled
"$cli" split source.bin -q -o scrambled/set.KPX -s 10 -u M --prefix p --ext '*.bin' --scramble > /dev/null
rm source.bin
# The same pieces without the SHA-256 list (hard links: no second copy of the data).
mkdir nolist
ln set.KPX p*.bin nolist/
pieces=(p*.bin)
echo "set: ${#pieces[@]} pieces of $(stat -c %s "${pieces[0]}") bytes but the last"

gone='rm -f restored.bin source.bin scrambled/source.bin nolist/source.bin'
bench_add "cat pieces > file; cksum file" 'cat p*.bin > restored.bin && cksum restored.bin' "$gone"
bench_add "cksum pieces" 'cksum p*.bin'
bench_add "plova-cli join" "'$cli' join set.KPX -q -y" "$gone"
bench_add "plova-cli join, no SHA-256 list" "cd nolist && '$cli' join set.KPX -q -y" "$gone"
bench_add "plova-cli join, scrambled" "cd scrambled && '$cli' join set.KPX -q -y" "$gone"
bench_add "plova-cli check" "'$cli' check set.KPX -q"
bench_run "${ROUNDS:-10}"
bench_table
echo
bench_ratio "plova-cli join" "cat pieces > file; cksum file" 0.8
bench_ratio "plova-cli join, scrambled" "cat pieces > file; cksum file" 0.85
bench_ratio "plova-cli join" "plova-cli join, no SHA-256 list" 1.3
bench_ratio "plova-cli check" "cksum pieces" 0.25
echo "(a join flushes the restored file to the disk before it takes its name; cat does not)"
rm -rf scrambled nolist p*.bin set.KPX

# Many small pieces: 10,000 of 4 KiB, where opening the files costs more than reading them.
bench_names=()
bench_commands=()
bench_cleanups=()
mkdir small
(cd small && head -c $((10000 * 4096)) /dev/urandom > small.bin &&
  "$cli" split small.bin -q -o small.KPX -s 4 -u K --prefix s --ext '*.bin' > /dev/null && rm small.bin)
bench_add "cksum 10,000 small pieces" "cd small && find . -name 's*.bin' -print0 | xargs -0 cksum"
bench_add "plova-cli check of them" "'$cli' check small/small.KPX -q"
bench_run "${ROUNDS:-10}"
echo
bench_table
echo
bench_ratio "plova-cli check of them" "cksum 10,000 small pieces"
