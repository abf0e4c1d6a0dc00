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
#      against `head -c` of as many bytes;
#   p. every ramp at 20000x20000 into `cat` by where the two processes run
#      (both on one core, on two, or left to the scheduler), into /dev/null
#      and into a tmpfs file, against `head -c` and writeloop into the same;
#   b. the block size: builds of grayramp with other blocks
#      (TAVRO_BLOCK_BYTES) against one with the program's own, into `cat`
#      in each placement, a tmpfs file and /dev/null;
#   w. the pipe widening: a build that leaves the pipe as it is
#      (TAVRO_PIPE_BYTES=0) against the program, small images and large
#      ones, into `cat` in each placement.
#   s. what the time spent making each block costs a pipe: writeloop
#      busy for a while before each block, and the rectangle and the
#      ellipse at 20000x20000, against writeloop busy for none, into `cat`
#      on one core and on two.
#   r. wide rows, made and written in parts: -lr, -rectangle and -ellipse
#      in rows of WIDE_WIDTHS samples (default 10^6 to 10^9), 8 and 16
#      bits, binary and plain, against `head -c` of as many bytes, into
#      /dev/null, a tmpfs file and `cat` in each placement.
# With BASE set to another build of grayramp (a program, or a build
# directory holding bench/grayramp), sections p and r also run it in
# every round and give the program's seconds over BASE's ("/ base").
#
#   bash bench/run.sh                   # full run, over half an hour
#   RUNS=3 bash bench/run.sh            # quicker, noisier
#   SECTIONS=16 bash bench/run.sh       # only sections 1 and 6
#   CORES=12-14 bash bench/run.sh       # measure on cores 12 to 14 only
#   SECTIONS=r WIDE_WIDTHS=1000000 RUNS=3 bash bench/run.sh   # wide rows, shortly
#   BASE=/tmp/main/build SECTIONS=pr bash bench/run.sh       # against main's build
#
# Everything, the builds included, runs on the cores of CORES (a taskset
# list; default: every core this shell may use), so "left to the
# scheduler" means anywhere within them. A placement on one core takes the
# first of CORES; on two cores, each writer:reader pair of PAIRS (default:
# the first three of CORES, each with the next, the third with the first).
# Sections 3, p, b, w and 8's pipes pair their runs: one round of warm-up and
# RUNS more, in each of which every command runs once (or, where one run
# takes a few milliseconds, enough times for about a tenth of a second, at
# most EACH, and the round counts their median), the order turned by one
# from round to round. A ratio there is the median over the rounds of the
# two commands' ratio within the round, with the medians over the first
# and the second half of the rounds in brackets. The other figures are
# medians of RUNS runs of each command, hyperfine running one command's
# runs and then the other's.
# WIDE_WIDTHS lists the row widths of section r; each image is as many
# rows of that width as make about 2*10^8 samples, one at least.
# BLOCKS lists the block sizes of section b in KiB (default: 32 64 128
# 256), BLOCK_BASE the one the others are divided by (default: 64, the
# program's).
#
# Needs hyperfine, Google Benchmark, python3 and GNU time (Debian:
# hyperfine libbenchmark-dev python3 time), and a tmpfs at /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
each=${EACH:-50}
sections=${SECTIONS:-12345678pbwsr}
blocks=${BLOCKS:-32 64 128 256}
blockBase=${BLOCK_BASE:-64}
wideWidths=${WIDE_WIDTHS:-1000000 10000000 100000000 1000000000}
size=20000
want() { [[ $sections == *$1* ]]; }

# The cores, one a word, from a taskset list such as 12-14 or 0,2,4-7.
read -r -a cores < <(python3 -c '
import os, sys
listed = sys.argv[1]
if not listed:
    found = sorted(os.sched_getaffinity(0))
else:
    found = []
    for part in listed.split(","):
        low, _, high = part.partition("-")
        found += range(int(low), int(high or low) + 1)
print(*found)' "${CORES:-}")
coreList=$(IFS=,; echo "${cores[*]}")
taskset -pc "$coreList" $$ >/dev/null
if [ -n "${PAIRS:-}" ]; then
  read -r -a pairs <<<"$PAIRS"
else
  pairs=()
  ring=("${cores[@]:0:3}")
  if [ ${#ring[@]} -eq 2 ]; then
    pairs=("${ring[0]}:${ring[1]}")
  elif [ ${#ring[@]} -eq 3 ]; then
    pairs=("${ring[0]}:${ring[1]}" "${ring[1]}:${ring[2]}" "${ring[2]}:${ring[0]}")
  fi
fi
# A placement is writer:reader, two cores or one twice, or "any".
placements=("${cores[0]}:${cores[0]}" "${pairs[@]}" any)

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
base=${BASE:-}
[ -z "$base" ] || [ ! -d "$base" ] || base=$base/bench/grayramp
[ -z "$base" ] || [ -x "$base" ] || { echo "bench/run.sh: BASE $base is no program" >&2; exit 1; }
# The variants of sections b and w, each in a build directory of its own.
variant() {
  cmake --preset bench -B "build/bench-$1" "-DCMAKE_CXX_FLAGS=$2" >/dev/null
  cmake --build "build/bench-$1" --target grayramp >/dev/null
}
if want b; then
  for kib in $blocks; do variant "block$kib" "-DTAVRO_BLOCK_BYTES=$((kib * 1024))"; done
fi
want w && variant unwidened -DTAVRO_PIPE_BYTES=0
json=$(mktemp)
times=$(mktemp)
log=$(mktemp)
shm=$(mktemp -p /dev/shm)
trap 'rm -f "$json" "$times" "$log" "$shm"' EXIT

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

# rounds COUNT EACH [HYPERFINE-OPTION... --] COMMAND...: one round of
# warm-up and COUNT more, in each of which every command runs EACH times,
# one after another, the order turned by one from round to round, so that
# what drifts on the machine falls on every command alike. Leaves in
# $times one line a round: each command's median seconds in the round, in
# the order given.
rounds() {
  local count=$1 repeat=$2 options=() turned round i
  shift 2
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
  fi
  : >"$times"
  for ((round = 0; round <= count; round++)); do
    turned=()
    for ((i = 0; i < $#; i++)); do turned+=("${@:(i + round) % $# + 1:1}"); done
    hyperfine --runs "$repeat" --export-json "$json" "${options[@]}" "${turned[@]}" >"$log" 2>&1 || {
      cat "$log" >&2
      exit 1
    }
    [ "$round" -eq 0 ] || python3 -c '
import json, sys
results = json.load(open(sys.argv[1]))["results"]
turn, n = int(sys.argv[2]), len(results)
print(*[results[(i - turn) % n]["median"] for i in range(n)])' "$json" "$round" >>"$times"
  done
}
# SECONDS as seconds, or below a tenth of a second as milliseconds.
duration() {
  python3 -c '
import sys
t = float(sys.argv[1])
print(f"{t:.3f}s" if t >= 0.1 else f"{t * 1000:.2f}ms")' "$1"
}
# The median over the rounds of $times of command I's seconds (0 counts
# the first).
seconds() {
  duration "$(python3 -c '
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print(statistics.median(float(row[int(sys.argv[2])]) for row in rows))' "$times" "$1")"
}
# Command I's seconds over command J's, the median over the rounds of
# $times, and in brackets the medians over the first and the second half
# of the rounds.
paired() {
  python3 -c '
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
ratios = [float(row[int(sys.argv[2])]) / float(row[int(sys.argv[3])]) for row in rows]
half = len(ratios) // 2
spread = f" ({statistics.median(ratios[:half]):.2f} {statistics.median(ratios[half:]):.2f})" if half else ""
print(f"{statistics.median(ratios):.2f}{spread}")' "$times" "$1" "$2"
}
# COMMAND into `cat >/dev/null`, placed as PLACEMENT says: writer:reader,
# each pinned, or "any" of the cores.
piped() {
  if [ "$1" = any ]; then
    echo "taskset -c $coreList $2 | taskset -c $coreList cat >/dev/null"
  else
    echo "taskset -c ${1%:*} $2 | taskset -c ${1#*:} cat >/dev/null"
  fi
}
# COMMAND into SINK: a placement (as piped), or /dev/null or tmpfs, on
# the first core.
sunk() {
  case $1 in
  /dev/null) echo "taskset -c ${cores[0]} $2 >/dev/null" ;;
  tmpfs) echo "taskset -c ${cores[0]} $2 >$shm" ;;
  *) piped "$1" "$2" ;;
  esac
}
sinkName() {
  case $1 in
  /dev/null | tmpfs) echo "$1, core ${cores[0]}" ;;
  *) placeName "$1" ;;
  esac
}
placeName() {
  case $1 in
  any) echo "any of $coreList" ;;
  "${1#*:}:${1#*:}") echo "one core ${1#*:}" ;;
  *) echo "cores ${1%:*} ${1#*:}" ;;
  esac
}
# The microseconds the shell command COMMAND takes once.
once() {
  local start=${EPOCHREALTIME/[.,]/}
  sh -c "$1"
  echo $((${EPOCHREALTIME/[.,]/} - start))
}
# How many runs of a command that took MICROSECONDS once make a round of
# about a tenth of a second, from 1 to EACH: a run of a few milliseconds
# is mostly the start of a process, and one alone would be noise.
repeatFor() {
  local n=$((100000 / ($1 + 1)))
  echo $((n < 1 ? 1 : n > each ? each : n))
}
# The bytes of a binary SIDE by SIDE image of MAXVAL, its header included:
# what writeloop and head -c are given to write as much as grayramp does.
imageBytes() {
  local header
  header=$(printf 'P5\n%s %s\n%s\n' "$1" "$1" "$2" | wc -c)
  echo $((header + $1 * $1 * ($2 < 256 ? 1 : 2)))
}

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

if want 2; then
echo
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

if want 3; then
echo
echo "3. repeated rows, ${size}x${size}: seconds, and grayramp / writeloop (target 1.1 or less), paired"
printf '%-10s %-6s %-22s %10s %10s %16s\n' ramp maxval sink grayramp writeloop ratio
for maxval in 255 65535; do
  bytes=$(imageBytes "$size" "$maxval")
  for ramp in lr tb; do
    cmd="$exe -$ramp -maxval $maxval $size $size"
    rounds "$runs" 1 "$(piped any "$cmd")" "$(piped any "$loop $bytes")"
    printf '%-10s %-6s %-22s %10s %10s %16s\n' "$ramp" "$maxval" "| cat, any of $coreList" "$(seconds 0)" "$(seconds 1)" "$(paired 0 1)"
    rounds "$runs" 1 --prepare "rm -f $shm" -- "taskset -c ${cores[0]} $cmd >$shm" "taskset -c ${cores[0]} $loop $bytes >$shm"
    printf '%-10s %-6s %-22s %10s %10s %16s\n' "$ramp" "$maxval" "tmpfs, core ${cores[0]}" "$(seconds 0)" "$(seconds 1)" "$(paired 0 1)"
  done
done
fi

rm -f "$shm"

if want 4; then
echo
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

if want 5; then
echo
read -r ours base < <(medians 500 -N --output=/dev/null "$exe -ellipse 5 5" /bin/true)
printf '5. start-up, a 5x5 image against /bin/true: %.2f ms against %.2f ms, ratio %s\n' \
  "$(python3 -c "print($ours*1000)")" "$(python3 -c "print($base*1000)")" "$(ratio "$ours" "$base")"

fi

if want 6; then
echo
echo "6. row fill alone, 20000 samples a row:"
build/bench/fill_bench --benchmark_min_time=0.3 2>&1 | grep -E '^fill/'

fi

if want 7; then
echo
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

if want 8; then
echo
# Narrow rows are many rows for few bytes: what each row costs beyond its
# bytes shows here. The target for -lr is at most 3 times head -c.
echo "8. a row's fixed cost: seconds, and grayramp / head -c of the same bytes, into /dev/null and into cat by placement"
printf '%-20s %-17s %10s %10s %16s\n' command sink grayramp head ratio
for args in "-lr 1 20000000" "-tb 1 20000000" "-ellipse 1 20000000" "-tb 16 10000000" "-lr 16 10000000"; do
  cmd="$exe $args"
  bytes=$($cmd | wc -c)
  read -r ours base < <(medians "$runs" -N --output=/dev/null "$cmd" "head -c $bytes /dev/zero")
  printf '%-20s %-17s %10s %10s %16s\n' "$args" /dev/null "$(duration "$ours")" "$(duration "$base")" "$(ratio "$ours" "$base")"
  for placement in "${placements[@]}"; do
    repeat=$(repeatFor "$(once "$(piped "$placement" "$cmd")")")
    rounds "$runs" "$repeat" "$(piped "$placement" "$cmd")" "$(piped "$placement" "head -c $bytes /dev/zero")"
    printf '%-20s %-17s %10s %10s %16s\n' "$args" "$(placeName "$placement")" "$(seconds 0)" "$(seconds 1)" "$(paired 0 1)"
  done
done
fi

if want p; then
echo
echo "p. ${size}x${size} into cat by placement, /dev/null and a tmpfs file: seconds, and grayramp / head -c and / writeloop of as many bytes (below 1 is faster)${base:+, and / base ($base)}"
printf '%-17s %-10s %-6s %9s %9s %9s %16s %16s %16s\n' sink ramp maxval grayramp "head -c" writeloop "/ head -c" "/ writeloop" "${base:+/ base}"
for sink in "${placements[@]}" /dev/null tmpfs; do
  for maxval in 255 65535; do
    bytes=$(imageBytes "$size" "$maxval")
    commands=()
    for ramp in lr tb rectangle ellipse; do
      commands+=("$(sunk "$sink" "$exe -$ramp -maxval $maxval $size $size")")
    done
    commands+=("$(sunk "$sink" "head -c $bytes /dev/zero")" "$(sunk "$sink" "$loop $bytes")")
    if [ -n "$base" ]; then
      for ramp in lr tb rectangle ellipse; do
        commands+=("$(sunk "$sink" "$base -$ramp -maxval $maxval $size $size")")
      done
    fi
    options=()
    [ "$sink" != tmpfs ] || options=(--prepare "rm -f $shm")
    rounds "$runs" 1 "${options[@]}" -- "${commands[@]}"
    i=0
    for ramp in lr tb rectangle ellipse; do
      printf '%-17s %-10s %-6s %9s %9s %9s %16s %16s %16s\n' "$(sinkName "$sink")" "$ramp" "$maxval" \
        "$(seconds $i)" "$(seconds 4)" "$(seconds 5)" "$(paired $i 4)" "$(paired $i 5)" "$([ -z "$base" ] || paired $i $((i + 6)))"
      i=$((i + 1))
    done
  done
done
rm -f "$shm"
fi

if want b; then
echo
read -r -a sizes <<<"$blocks"
base=
for i in "${!sizes[@]}"; do [ "${sizes[i]}" != "$blockBase" ] || base=$i; done
[ -n "$base" ] || { echo "bench/run.sh: BLOCK_BASE $blockBase is not in BLOCKS" >&2; exit 1; }
echo "b. block sizes, ${size}x${size}: seconds with $blockBase KiB, and each size's seconds / those with $blockBase KiB (below 1 is faster)"
printf '%-19s %-10s %-6s %9s' sink ramp maxval "$blockBase KiB"
for kib in "${sizes[@]}"; do [ "$kib" = "$blockBase" ] || printf ' %16s' "$kib KiB"; done
echo
summary=$(mktemp)
for sink in "${placements[@]}" tmpfs /dev/null; do
  case $sink in
  tmpfs | /dev/null) sinkName="$sink, core ${cores[0]}" ;;
  *) sinkName=$(placeName "$sink") ;;
  esac
  for maxval in 255 65535; do
    for ramp in lr tb rectangle ellipse; do
      commands=()
      options=()
      repeat=1
      for kib in "${sizes[@]}"; do
        cmd="$PWD/build/bench-block$kib/grayramp -$ramp -maxval $maxval $size $size"
        case $sink in
        tmpfs)
          commands+=("taskset -c ${cores[0]} $cmd >$shm")
          options=(--prepare "rm -f $shm")
          ;;
        /dev/null)
          commands+=("taskset -c ${cores[0]} $cmd >/dev/null")
          [ "$kib" != "$blockBase" ] || repeat=$(repeatFor "$(once "$cmd >/dev/null")")
          ;;
        *) commands+=("$(piped "$sink" "$cmd")") ;;
        esac
      done
      rounds "$runs" "$repeat" "${options[@]}" -- "${commands[@]}"
      printf '%-19s %-10s %-6s %9s' "$sinkName" "$ramp" "$maxval" "$(seconds "$base")"
      for i in "${!sizes[@]}"; do
        [ "$i" != "$base" ] || continue
        figure=$(paired "$i" "$base")
        printf ' %16s' "$figure"
        echo "${sizes[i]} ${figure%% *}" >>"$summary"
      done
      echo
    done
  done
done
rm -f "$shm"
echo "   over every row above, each size / $blockBase KiB: geometric mean, lowest, highest"
python3 -c '
import math, sys
by = {}
for line in open(sys.argv[1]):
    kib, figure = line.split()
    by.setdefault(int(kib), []).append(float(figure))
for kib in sorted(by):
    figures = by[kib]
    mean = math.exp(sum(map(math.log, figures)) / len(figures))
    print(f"   {kib:>4} KiB: {mean:.3f}, {min(figures):.2f}, {max(figures):.2f}")' "$summary"
rm -f "$summary"
fi

if want w; then
echo
echo "w. the pipe widened as the program widens it, or left as it is, into cat: seconds, and left / widened (above 1: the widening pays)"
printf '%-17s %-22s %11s %9s %9s %16s\n' placement image bytes widened left "left / widened"
for placement in "${placements[@]}"; do
  for args in "-ellipse 100 100" "-ellipse 1000 1000" "-ellipse $size $size" "-lr $size $size"; do
    cmd="$exe $args"
    bytes=$($cmd | wc -c)
    repeat=$(repeatFor "$(once "$(piped "$placement" "$cmd")")")
    rounds "$runs" "$repeat" "$(piped "$placement" "$cmd")" "$(piped "$placement" "$PWD/build/bench-unwidened/grayramp $args")"
    printf '%-17s %-22s %11s %9s %9s %16s\n' "$(placeName "$placement")" "$args" "$bytes" "$(seconds 0)" "$(seconds 1)" "$(paired 1 0)"
  done
done
fi

if want s; then
echo
# On one core a reader that is woken at every block takes the core from a
# writer that has had more of it, as a writer that makes its blocks has:
# the busy writers show what each microsecond of a block's making costs,
# the program's rows where it stands among them.
busyTimes="500 1000 1500 2000 2500 3000 3500"
echo "s. a block's making: seconds of writeloop busy for none before each 64 KiB block, and each command's / those (below 1 is faster), ${size}x${size}, paired"
printf '%-17s %-34s %10s %16s\n' placement command seconds "/ busy for none"
maxval=255
bytes=$(imageBytes "$size" "$maxval")
for placement in "${placements[@]:0:2}"; do
  commands=("$(piped "$placement" "$loop $bytes")")
  names=()
  for ns in $busyTimes; do
    commands+=("$(piped "$placement" "$loop $bytes $ns")")
    names+=("writeloop, busy $ns ns a block")
  done
  for ramp in rectangle ellipse; do
    commands+=("$(piped "$placement" "$exe -$ramp -maxval $maxval $size $size")")
    names+=("grayramp -$ramp")
  done
  rounds "$runs" 1 "${commands[@]}"
  printf '%-17s %-34s %10s %16s\n' "$(placeName "$placement")" "writeloop, busy for none" "$(seconds 0)" 1
  for i in "${!names[@]}"; do
    printf '%-17s %-34s %10s %16s\n' "$(placeName "$placement")" "${names[i]}" "$(seconds $((i + 1)))" "$(paired $((i + 1)) 0)"
  done
done
fi

if want r; then
echo
echo "r. wide rows, in parts: seconds, and grayramp / head -c of the same bytes (below 1 is faster), paired${base:+, and / base ($base)}"
printf '%-44s %12s %-17s %10s %10s %16s %16s\n' command bytes sink grayramp "head -c" ratio "${base:+/ base}"
for width in $wideWidths; do
  height=$((200000000 / width))
  [ "$height" -ge 1 ] || height=1
  for form in "" "-plain "; do
    for maxval in 255 65535; do
      for ramp in lr rectangle ellipse; do
        args="$form-$ramp -maxval $maxval $width $height"
        cmd="$exe $args"
        bytes=$($cmd | wc -c)
        for sink in /dev/null tmpfs "${placements[@]}"; do
          commands=("$(sunk "$sink" "$cmd")" "$(sunk "$sink" "head -c $bytes /dev/zero")")
          [ -z "$base" ] || commands+=("$(sunk "$sink" "$base $args")")
          options=()
          [ "$sink" != tmpfs ] || options=(--prepare "rm -f $shm")
          rounds "$runs" 1 "${options[@]}" -- "${commands[@]}"
          printf '%-44s %12s %-17s %10s %10s %16s %16s\n' "$args" "$bytes" "$(sinkName "$sink")" "$(seconds 0)" "$(seconds 1)" "$(paired 0 1)" "$([ -z "$base" ] || paired 0 2)"
        done
      done
    done
  done
done
rm -f "$shm"
fi
