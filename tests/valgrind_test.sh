#!/bin/sh
# valgrind_test.sh GRAYRAMP: memcheck over each ramp, both depths, the
# plain form and a few error paths, a long message among them; any memcheck
# error or lost block fails.
# Memory that is kept on purpose until the end (the option table, and
# where a failure ends the run, the buffers of the image being written)
# stays reachable and is no error. 77: no valgrind here.
set -u
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed: skipped"; exit 77; }
grayramp=$1
# valgrind may be unable to start a program at all, for instance a 32-bit
# one without the 32-bit C library's symbols (Debian: libc6-dbg:i386).
if ! probe=$(valgrind -q "$grayramp" -version 2>&1 >/dev/null) || [ -n "$probe" ]; then
  printf 'valgrind cannot run the program here: skipped\n%s\n' "$probe"
  exit 77
fi
failures=0
runs=0
check() {
  sink=$1
  shift
  runs=$((runs + 1))
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect "$grayramp" "$@" >"$sink" 2>/tmp/valgrind_test.$$
  status=$?
  if [ "$status" -eq 99 ] || grep -q -e '^==[0-9]*==' -e '^valgrind:' /tmp/valgrind_test.$$; then
    echo "FAIL: grayramp $* (status $status)"
    cat /tmp/valgrind_test.$$
    failures=$((failures + 1))
  fi
}
# Each ramp at both depths, binary and plain; at maxvals other than 255
# and 65535 every row's samples are read once more, against maxval.
for ramp in -lr -tb -rectangle -ellipse; do
  check /dev/null $ramp 301 200
  check /dev/null $ramp -maxval 65535 64 33
  check /dev/null $ramp -maxval 200 301 20
  check /dev/null $ramp -maxval 1000 301 20
  check /dev/null $ramp -plain -maxval 1000 40 3
  check /dev/null $ramp 1 1
done
[ -w /dev/full ] && check /dev/full -ellipse 500 500
check /dev/null -lr -tb 5 5
check /dev/null -lr -maxval 4294967296 5 5
check /dev/null -ellipse 5
check /dev/null -bogus
# A message over 512 bytes is formatted into a copy on the heap, and its
# escapes fill the line buffer more than once.
check /dev/null -lr "xx$(printf '\302\200%.0s' $(seq 600))" 5
check /dev/null -help
[ -w /dev/full ] && check /dev/full -version
rm -f /tmp/valgrind_test.$$
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
