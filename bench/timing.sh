# Timing shared by the bench scripts (sourced, not run). Commands are added with bench_add and
# run by bench_run in rounds, one of each command per round in turn, so that a machine whose load
# changes while the script runs weighs on every command alike; each run starts after its outputs
# of the round before are removed and after a `sync`, neither of them timed. A command's figure is
# the median of its rounds, and its peak memory the highest of them (GNU time).

[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time, package time) is needed for the peak memory" >&2; exit 2; }

# bench_cli [PLOVA_CLI]: sets cli to the plova-cli to time (default: build-release/plova-cli of
# this repository), as an absolute path since the runs change folder; stops when there is none.
bench_cli() {
  cli=$(realpath -m "${1:-$(dirname "${BASH_SOURCE[0]}")/../build-release/plova-cli}")
  [[ -x $cli ]] || { echo "no plova-cli at $cli (build one: cmake -B build-release -DCMAKE_BUILD_TYPE=Release)" >&2; exit 2; }
}

# bench_work_folder NAME: a new folder under $TMPDIR, removed when the script ends, made the
# current folder.
bench_work_folder() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# bench_gib_source: source.bin, 1 GiB of incompressible data (16 MiB of random bytes, 64 times).
bench_gib_source() {
  head -c $((16 << 20)) /dev/urandom > block
  for _ in $(seq 64); do cat block; done > source.bin
  rm block
}

bench_names=()
bench_commands=()
bench_cleanups=()
declare -A bench_seconds bench_peak

# bench_add NAME COMMAND [CLEANUP]: COMMAND and CLEANUP are run by bash in the current folder.
bench_add() {
  bench_names+=("$1")
  bench_commands+=("$2")
  bench_cleanups+=("${3:-true}")
}

# bench_run ROUNDS: runs every command ROUNDS times and sets bench_seconds[NAME] (the median) and
# bench_peak[NAME] (KiB).
bench_run() {
  local rounds=$1 log
  log=$(mktemp)
  local -A samples=()
  local r i
  for ((r = 0; r < rounds; r++)); do
    for i in "${!bench_names[@]}"; do
      bash -c "${bench_cleanups[$i]}"
      sync
      local start end kb
      start=$(date +%s%N)
      /usr/bin/time -f '%M' -o "$log" bash -c "${bench_commands[$i]}" > /dev/null
      end=$(date +%s%N)
      samples[$i]+="$(((end - start) / 1000)) "
      kb=$(tail -1 "$log")
      if ((kb > ${bench_peak[${bench_names[$i]}]:-0})); then bench_peak[${bench_names[$i]}]=$kb; fi
    done
  done
  for i in "${!bench_names[@]}"; do
    bash -c "${bench_cleanups[$i]}"
    bench_seconds[${bench_names[$i]}]=$(tr ' ' '\n' <<< "${samples[$i]}" | grep . | sort -n |
      awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }')
  done
  rm -f "$log"
}

# bench_table: every command's median and peak memory.
bench_table() {
  local name
  printf '%-36s %9s %12s\n' "command" "seconds" "peak KiB"
  for name in "${bench_names[@]}"; do
    printf '%-36s %9s %12s\n' "$name" "${bench_seconds[$name]}" "${bench_peak[$name]}"
  done
}

# bench_ratio NAME REFERENCE [AIM]: NAME's median over REFERENCE's, with the aim it is held to.
bench_ratio() {
  local ratio
  ratio=$(awk -v a="${bench_seconds[$1]}" -v b="${bench_seconds[$2]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  printf '%-58s %6sx' "$1 / $2" "$ratio"
  if [[ -n ${3:-} ]]; then printf '   (aim: at most %sx)' "$3"; fi
  echo
}
