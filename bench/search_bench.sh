#!/usr/bin/env bash
# Times the piece search over a deep set: 10,000 pieces spread over 3,334 subfolders (three a
# folder), found from the index with --depth all by a check and by a re-split of the bad pieces
# (ten pieces removed, so the re-split has work). Prints the mean wall, user and system times.
#
# usage: bench/search_bench.sh [PLOVA_CLI] [ROUNDS]
#   PLOVA_CLI  the plova-cli to measure (default: build-release/plova-cli beside this script's folder)
#   ROUNDS     runs of each command; their mean counts (default 3)
# The work folder is made under $TMPDIR (default /tmp) and removed at the end; it needs 50 MiB.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$top/build-release/plova-cli}
rounds=${2:-3}
cli=$(realpath -m "$cli")
[[ -x $cli ]] || { echo "no plova-cli at $cli (build one: cmake -B build-release -DCMAKE_BUILD_TYPE=Release)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plova-search-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# 10,000 pieces of 1,000 bytes, three to a subfolder: 3,334 folders.
head -c 10000000 /dev/urandom > source.bin
"$cli" split source.bin -q -o set.KPX -s 1000 -u B --prefix p --ext '*.bin' --subdirs count:3 > /dev/null
folders=$(find . -mindepth 1 -type d | wc -l)
pieces=$(find . -mindepth 2 -name 'p*.bin' | wc -l)
echo "set: $pieces pieces in $folders subfolders"

measure() {
  local what=$1 total_e=0 total_u=0 total_s=0
  shift
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f '%e %U %S' -o timing "$@" > /dev/null 2>&1 || true
    read -r e u s < timing
    total_e=$(awk -v a="$total_e" -v b="$e" 'BEGIN { print a + b }')
    total_u=$(awk -v a="$total_u" -v b="$u" 'BEGIN { print a + b }')
    total_s=$(awk -v a="$total_s" -v b="$s" 'BEGIN { print a + b }')
  done
  awk -v w="$what" -v e="$total_e" -v u="$total_u" -v s="$total_s" -v n="$rounds" \
    'BEGIN { printf "%-28s %7.2f s wall  %7.2f s user  %7.2f s system\n", w, e / n, u / n, s / n }'
}

measure "check --depth all" "$cli" check -q --depth all set.KPX
measure "check --depth 1" "$cli" check -q --depth 1 set.KPX
# Ten pieces missing; each round makes them again into a folder of its own, removed untimed.
find . -mindepth 2 -name 'p*.bin' | sort | awk 'NR % 1000 == 1' | xargs rm -f
mkdir remade
measure "resplit --bad --depth all" bash -c \
  "rm -rf remade/*; '$cli' resplit -q -y --bad --depth all --dest remade set.KPX source.bin"
echo "remade: $(find remade -type f | wc -l) pieces"
