#!/usr/bin/env bash
# Measures grayramp against the cost of moving the same bytes, and prints
# every figure as a ratio to a baseline measured in the same run, side by
# side:
#   1. binary images against `head -c BYTES /dev/zero`;
#   2. the plain form's bytes a second against those of `seq 0 N`, which
#      prints about as many bytes of decimal numbers;
#   3. -lr and -tb, whose rows repeat, against bench/writeloop.c, a loop
#      that writes one static buffer again and again;
#   4. peak memory, a short image against a tall one;
#   5. start-up, against /bin/true;
#   6. the row fill alone (Google Benchmark), on each code path;
#   7. the Debian package's hardened build against the plain one;
#   8. a row's fixed cost: images of rows one or sixteen samples wide,
#      against `head -c` of as many bytes.
#
#   bash bench/run.sh              # full run, several minutes
#   RUNS=3 bash bench/run.sh       # quicker, noisier
#   SECTIONS=16 bash bench/run.sh  # only sections 1 and 6
#
# Needs hyperfine, Google Benchmark, python3 and GNU time (Debian:
# hyperfine libbenchmark-dev python3 time), and a tmpfs at /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}
sections=${SECTIONS:-12345678}
size=20000
want() { [[ $sections == *$1* ]]; }

for tool in hyperfine python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "bench/run.sh: $tool is missing (Debian: apt-get install hyperfine libbenchmark-dev python3 time)" >&2
    exit 1
  }
done
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exe=$PWD/build/bench/grayramp
loop=$PWD/build/bench/writeloop
json=$(mktemp)
shm=$(mktemp -p /dev/shm)
trap 'rm -f "$json" "$shm"' EXIT

# The median seconds of each command, in order, from one hyperfine run of
# RUNS runs each, side by side; hyperfine's own options come first. The
# median, because a shared machine now and then stalls a run or two.
medians() {
  local count=$1
  shift
  hyperfine --warmup 2 --runs "$count" --export-json "$json" "$@" >/dev/null 2>&1
  python3 -c 'import json,sys; print(*[r["median"] for r in json.load(open(sys.argv[1]))["results"]])' "$json"
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2]):.2f}')" "$1" "$2"; }

if want 1; then
echo "1. binary images: seconds, and grayramp / head -c (below 1 is faster)"
printf '%-11s %-10s %-6s %-9s %10s %10s %7s\n' size ramp maxval sink grayramp head ratio
for side in 10000 $size; do
  for maxval in 255 65535; do
    bytes=$((side * side * (maxval < 256 ? 1 : 2)))
    for ramp in lr tb rectangle ellipse; do
      cmd="$exe -$ramp -maxval $maxval $side $side"
      read -r ours base < <(medians "$runs" -N --output=/dev/null "$cmd" "head -c $bytes /dev/zero")
      printf '%-11s %-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "${side}x$side" "$ramp" "$maxval" /dev/null "$ours" "$base" "$(ratio "$ours" "$base")"
      read -r ours base < <(medians "$runs" "$cmd | cat >/dev/null" "head -c $bytes /dev/zero | cat >/dev/null")
      printf '%-11s %-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "${side}x$side" "$ramp" "$maxval" "| cat" "$ours" "$base" "$(ratio "$ours" "$base")"
    done
  done
done
fi

echo
if want 2; then
plainSize="5000 6000"
echo "2. plain form, $plainSize: MB/s, and grayramp / seq (1 or more: at least seq's speed)"
# The N for which seq 0 N prints about as many bytes as the image has.
seqFor() {
  python3 -c '
import sys
target = int(sys.argv[1])
# seq prints each number and a newline; numbers low..high have digits digits.
last, total, low, digits = -1, 0, 0, 1
while True:
    high = 10 ** digits - 1
    size = (high - low + 1) * (digits + 1)
    if total + size >= target:
        print(last + (target - total) // (digits + 1))
        break
    last, total, low, digits = high, total + size, high + 1, digits + 1' "$1"
}
mbps() { python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2])/1e6:.0f}')" "$1" "$2"; }
printf '%-10s %-6s %-9s %10s %10s %7s\n' ramp maxval sink grayramp seq ratio
for maxval in 255 65535; do
  for ramp in lr tb rectangle ellipse; do
    cmd="$exe -plain -$ramp -maxval $maxval $plainSize"
    bytes=$($cmd | wc -c)
    n=$(seqFor "$bytes")
    seqBytes=$(seq 0 "$n" | wc -c)
    for sink in /dev/null "| cat"; do
      if [ "$sink" = /dev/null ]; then
        read -r ours base < <(medians "$runs" -N --output=/dev/null "$cmd" "seq 0 $n")
      else
        read -r ours base < <(medians "$runs" "$cmd | cat >/dev/null" "seq 0 $n | cat >/dev/null")
      fi
      ourRate=$(mbps "$bytes" "$ours")
      seqRate=$(mbps "$seqBytes" "$base")
      printf '%-10s %-6s %-9s %9sM %9sM %7s\n' "$ramp" "$maxval" "$sink" "$ourRate" "$seqRate" "$(ratio "$ourRate" "$seqRate")"
    done
  done
done

fi

echo
if want 3; then
echo "3. repeated rows, ${size}x${size}: seconds, and grayramp / writeloop (target 1.1 or less)"
printf '%-10s %-6s %-9s %10s %10s %7s\n' ramp maxval sink grayramp writeloop ratio
for maxval in 255 65535; do
  header=$(printf 'P5\n%s %s\n%s\n' $size $size $maxval | wc -c)
  bytes=$((header + size * size * (maxval < 256 ? 1 : 2)))
  for ramp in lr tb; do
    cmd="$exe -$ramp -maxval $maxval $size $size"
    read -r ours base < <(medians "$runs" "$cmd | cat >/dev/null" "$loop $bytes | cat >/dev/null")
    printf '%-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "$ramp" "$maxval" "| cat" "$ours" "$base" "$(ratio "$ours" "$base")"
    read -r ours base < <(medians "$runs" "$cmd >$shm" "$loop $bytes >$shm")
    printf '%-10s %-6s %-9s %9.3fs %9.3fs %7s\n' "$ramp" "$maxval" tmpfs "$ours" "$base" "$(ratio "$ours" "$base")"
  done
done
fi

rm -f "$shm"

echo
if want 4; then
# With address-space randomisation the peak of one run wanders by a few
# hundred KiB from run to run whatever the height, which would drown the
# comparison; setarch -R turns it off for the measured run.
norandom=
setarch -R true 2>/dev/null && norandom="setarch -R"
peak() {
  { $norandom /usr/bin/time -f %M "$exe" "$@" >/dev/null; } 2>&1
}
echo "4. peak resident memory (KiB), ${size}x1000 against ${size}x${size}:"
for ramp in lr tb rectangle ellipse; do
  for maxval in 255 65535; do
    small=$(peak -$ramp -maxval $maxval $size 1000)
    big=$(peak -$ramp -maxval $maxval $size $size)
    printf '%-10s %-6s %8s %8s %7s\n' "$ramp" "$maxval" "$small" "$big" "$(ratio "$big" "$small")"
  done
done

fi

echo
if want 5; then
read -r ours base < <(medians 500 -N --output=/dev/null "$exe -ellipse 5 5" /bin/true)
printf '5. start-up, a 5x5 image against /bin/true: %.2f ms against %.2f ms, ratio %s\n' \
  "$(python3 -c "print($ours*1000)")" "$(python3 -c "print($base*1000)")" "$(ratio "$ours" "$base")"

fi

echo
if want 6; then
echo "6. row fill alone, 20000 samples a row:"
build/bench/fill_bench --benchmark_min_time=0.3 2>&1 | grep -E '^fill/'

fi

echo
if want 7; then
echo "7. the Debian package's build (hardening flags) against the plain one: seconds, and their ratio"
cmake --preset deb >/dev/null
cmake --build --preset deb >/dev/null
hardened=$PWD/build/deb/grayramp
printf '%-42s %-9s %10s %10s %7s\n' command sink hardened plain ratio
for args in "-ellipse $size $size" "-rectangle -maxval 65535 $size $size" "-plain -ellipse $plainSize" "-plain -tb -maxval 65535 $plainSize"; do
  read -r ours base < <(medians "$runs" -N --output=/dev/null "$hardened $args" "$exe $args")
  printf '%-42s %-9s %9.3fs %9.3fs %7s\n' "$args" /dev/null "$ours" "$base" "$(ratio "$ours" "$base")"
done
for args in "-lr $size $size" "-tb -maxval 65535 $size $size"; do
  read -r ours base < <(medians "$runs" "$hardened $args | cat >/dev/null" "$exe $args | cat >/dev/null")
  printf '%-42s %-9s %9.3fs %9.3fs %7s\n' "$args" "| cat" "$ours" "$base" "$(ratio "$ours" "$base")"
done
fi

echo
if want 8; then
# Narrow rows are many rows for few bytes: what each row costs beyond its
# bytes shows here. The target for -lr is at most 3 times head -c.
echo "8. a row's fixed cost: seconds, and grayramp / head -c of the same bytes"
printf '%-22s %-9s %10s %10s %7s\n' command sink grayramp head ratio
for args in "-lr 1 20000000" "-tb 1 20000000" "-ellipse 1 20000000" "-tb 16 10000000" "-lr 16 10000000"; do
  cmd="$exe $args"
  bytes=$($cmd | wc -c)
  read -r ours base < <(medians "$runs" -N --output=/dev/null "$cmd" "head -c $bytes /dev/zero")
  printf '%-22s %-9s %9.3fs %9.3fs %7s\n' "$args" /dev/null "$ours" "$base" "$(ratio "$ours" "$base")"
  read -r ours base < <(medians "$runs" "$cmd | cat >/dev/null" "head -c $bytes /dev/zero | cat >/dev/null")
  printf '%-22s %-9s %9.3fs %9.3fs %7s\n' "$args" "| cat" "$ours" "$base" "$(ratio "$ours" "$base")"
done
fi
