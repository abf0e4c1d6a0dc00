#!/usr/bin/env bash
# Measures grayramp against the cost of moving the same bytes, and prints
# every figure as a ratio to a baseline measured in the same run.
#
#   bash bench/run.sh            # full run, a few minutes
#   RUNS=3 bash bench/run.sh     # quicker, noisier
#
# Needs hyperfine and Google Benchmark (Debian: hyperfine libbenchmark-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}
size=20000

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exe=$PWD/build/bench/grayramp
json=$(mktemp)
trap 'rm -f "$json"' EXIT

# The mean seconds of each command, in order, from one hyperfine run side
# by side; hyperfine's own options come first.
means() {
  hyperfine --warmup 2 --runs "$runs" --export-json "$json" "$@" >/dev/null 2>&1
  python3 -c 'import json,sys; print(*[r["mean"] for r in json.load(open(sys.argv[1]))["results"]])' "$json"
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2]):.2f}')" "$1" "$2"; }

printf '%-10s %-6s %-9s %10s %10s %7s\n' ramp maxval sink grayramp baseline ratio
for maxval in 255 65535; do
  bytes=$((size * size * (maxval < 256 ? 1 : 2)))
  for ramp in lr tb rectangle ellipse; do
    cmd="$exe -$ramp -maxval $maxval $size $size"
    read -r ours base < <(means -N --output=/dev/null "$cmd" "head -c $bytes /dev/zero")
    printf '%-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "$ramp" "$maxval" /dev/null "$ours" "$base" "$(ratio "$ours" "$base")"
    read -r ours base < <(means "$cmd | cat >/dev/null" "head -c $bytes /dev/zero | cat >/dev/null")
    printf '%-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "$ramp" "$maxval" "| cat" "$ours" "$base" "$(ratio "$ours" "$base")"
  done
done

echo
# With address-space randomisation the peak of one run wanders by a few
# hundred KiB from run to run whatever the height, which would drown the
# comparison; setarch -R turns it off for the measured run.
norandom=
setarch -R true 2>/dev/null && norandom="setarch -R"
peak() {
  { $norandom /usr/bin/time -f %M "$exe" "$@" >/dev/null; } 2>&1
}
echo "peak resident memory (KiB), ${size}x1000 against ${size}x${size}:"
for ramp in lr tb rectangle ellipse; do
  for maxval in 255 65535; do
    small=$(peak -$ramp -maxval $maxval $size 1000)
    big=$(peak -$ramp -maxval $maxval $size $size)
    printf '%-10s %-6s %8s %8s %7s\n' "$ramp" "$maxval" "$small" "$big" "$(ratio "$big" "$small")"
  done
done

echo
runs=500 read -r ours base < <(means -N --output=/dev/null "$exe -ellipse 5 5" /bin/true)
printf 'start-up, a 5x5 image against /bin/true: %.2f ms against %.2f ms, ratio %s\n' \
  "$(python3 -c "print($ours*1000)")" "$(python3 -c "print($base*1000)")" "$(ratio "$ours" "$base")"

echo
echo "row fill and packing alone, 20000 samples a row:"
build/bench/fill_bench --benchmark_min_time=0.3 2>&1 | grep -E '^(fill|pack)/'
