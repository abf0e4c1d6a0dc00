#!/bin/sh
# syscalls_test.sh GRAYRAMP: the image reaches the kernel a block at a time.
# Every write of the image but the last carries at least a block (64 KiB),
# so a run makes no more writes than its blocks; a message is one write.
# 77: no strace here, or it may not trace.
set -u
grayramp=$1
command -v strace >/dev/null 2>&1 || { echo "strace is not installed: skipped"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }
block=65536
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failures=0
check() {
  strace -qq -e trace=write,writev -o "$log" "$grayramp" "$@" >/dev/null || { echo "FAIL: grayramp $*: status $?"; failures=$((failures + 1)); return; }
  # Lines such as: write(1, "P5\n20000 300\n255\n"..., 65536) = 65536
  # (writev, which the program does not call, counted as a write too)
  verdict=$(awk -v block=$block '
    /^write(v)?\(1,/ { n = $NF; total += n; calls++; if (last != "" && last < block) short++; last = n }
    END {
      blocks = int((total + block - 1) / block)
      if (calls == 0) print "no writes"
      else if (short > 0) print short " writes before the last carried less than a block"
      else if (calls > blocks) print calls " writes for " blocks " blocks"
      else print "ok " calls " writes, " total " bytes"
    }' "$log")
  case "$verdict" in
  ok*) echo "grayramp $*: $verdict" ;;
  *) echo "FAIL: grayramp $*: $verdict"; failures=$((failures + 1)) ;;
  esac
}
for ramp in -lr -tb -rectangle -ellipse; do
  check $ramp 20000 300
  check $ramp -maxval 65535 5000 700
  check $ramp -plain 3000 100
done
# Narrow repeated rows, whose copies divide the block or do not.
for width in 3000 4096 4161 4162 4200 4369 4370 9000; do
  check -lr $width 400
done
check -ellipse 7 100000
check -tb -maxval 65535 300000 9
# Runs of one-byte rows, whose copies end a block exactly where a row ends
# (the header and the rows before the block's last byte fill it), and
# their neighbours.
for height in 65520 65521 65522 300000 600000; do
  check -lr 1 $height
done
check -tb 1 300000
check -lr 3 300000
check -lr 1 1
# A message is one write of its whole line, however long, so that it
# cannot interleave with another writer's.
message() {
  strace -qq -e trace=write -o "$log" "$grayramp" "$@" >/dev/null 2>&1
  verdict=$(awk '/^write\(2,/ { calls++; bytes = $NF } END { print calls + 0, bytes + 0 }' "$log")
  case "$verdict" in
  "1 "*) echo "grayramp $1 ... (a message): one write, ${verdict#1 } bytes" ;;
  *) echo "FAIL: grayramp $1 ... (a message): writes and last length $verdict"; failures=$((failures + 1)) ;;
  esac
}
message -lr 3
message -lr "$(printf '%6000s' '' | tr ' ' w)" 3
[ "$failures" -eq 0 ]
