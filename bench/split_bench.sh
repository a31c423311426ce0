#!/usr/bin/env bash
# Times a plain and a scrambled split of a 1 GiB file against GNU split cutting the same file
# into 10 MiB pieces, and shows each run's peak memory.
#
#   [ROUNDS=N] bench/split_bench.sh [PLOVA_CLI] [WORK_FOLDER]
#
# PLOVA_CLI defaults to build-release/plova-cli beside this script's repository (build it with
# -DCMAKE_BUILD_TYPE=Release). WORK_FOLDER (default: a new folder under $TMPDIR) needs about
# 3 GiB free; it is removed at the end unless it was given.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build-release/plova-cli}
cli=$(realpath -m "$cli")  # the runs below change folder
[ -x "$cli" ] || { echo "no plova-cli at $cli (build a Release tree first)" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  echo "installing GNU time for the peak memory figures" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y time >&2; else sudo apt-get install -y time >&2; fi
fi

if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/plova-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

src=$work/source.bin
size_mib=1024
echo "making a ${size_mib} MiB source in $work"
head -c $((size_mib * 1048576)) /dev/urandom >"$src"
# Read it once so that every run below starts with the source in the page cache.
cat "$src" >/dev/null

# run NAME COMMAND...: runs the command ROUNDS times (environment, default 5), each in a fresh
# output folder made and flushed untimed, and keeps the mean wall time and the highest peak
# resident memory.
rounds=${ROUNDS:-5}
declare -A seconds memory
run() {
  local name=$1
  shift
  local total=0 top_kb=0
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir "$work/out"
    sync
    local log=$work/time.log
    (cd "$work/out" && /usr/bin/time -v -o "$log" "$@" >/dev/null)
    local wall kb
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$log")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    total=$(awk -v a="$total" -v b="$wall" 'BEGIN {print a + b}')
    if ((kb > top_kb)); then top_kb=$kb; fi
  done
  seconds[$name]=$(awk -v a="$total" -v n="$rounds" 'BEGIN {printf "%.3f", a / n}')
  memory[$name]=$top_kb
  printf '%-26s %8.3f s  %8d KiB peak\n' "$name" "${seconds[$name]}" "$top_kb"
}

run "GNU split -b 10M" split -b 10M "$src" piece.
# plova-cli flushes every piece to the disk before it takes its name; so does this one.
run "GNU split + sync" bash -c 'split -b 10M "$1" piece. && sync piece.*' _ "$src"
run "plova-cli plain" "$cli" split "$src" -o "$work/out/set.KPX" --size 10240 --unit K -y -q
run "plova-cli --scramble" "$cli" split "$src" -o "$work/out/set.KPX" --size 10240 --unit K --scramble -y -q

ratio() { awk -v a="${seconds[$1]}" -v b="${seconds[$2]}" 'BEGIN {printf "%.2f", a / b}'; }
echo
echo "plain / GNU split:         $(ratio "plova-cli plain" "GNU split -b 10M")x (aim: at most 0.9x; a split waits for the disk, GNU split does not)"
echo "scrambled / GNU split:     $(ratio "plova-cli --scramble" "GNU split -b 10M")x (aim: at most 1.0x)"
echo "plain / split + sync:      $(ratio "plova-cli plain" "GNU split + sync")x"
echo "scrambled / split + sync:  $(ratio "plova-cli --scramble" "GNU split + sync")x"
rm -rf "$work/out"
