#!/bin/sh
# wine-run.sh PROGRAM [ARGUMENT...]: runs a Windows program under Wine,
# headless, in the prefix that WINEPREFIX names, with the caller's
# standard streams, status and conditions, as far as Wine can pass them on.
set -u
: "${WINEPREFIX:?wine-run.sh: WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEDEBUG=-all
# Wine turns the program's arguments and file names, Unix bytes, into the
# UTF-16 of Windows in the locale's character set: UTF-8, in which the
# callers here write them, whatever locale (or none) they run in.
export LC_ALL=C.UTF-8

# A wineserver that stays a minute after its last program: starting one
# for every run is slow. The server, and the
# services Wine starts with it, are started apart from the program's
# streams (by a program that does nothing): started by the program, they
# would hold its streams open, and a reader of them would wait for them.
# They are Wine's, not the program's, and run without the caller's
# file-size limit as far as it can be lifted: a server started under a
# small one is killed by it, and the programs running in the prefix with it.
(
  ulimit -S -f "$(ulimit -H -f)" 2>/dev/null
  wineserver -p60 </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
)

# Wine opens descriptors of its own (its connection to the server among
# them), which land on the lowest free one: where the caller closed
# standard input, output or error, they would take its place, and the
# program would write its image into Wine's connection. /dev/null stands
# in for a closed one, opened for reading only, so that the program's
# writes to it fail as they would on a closed descriptor.
for fd in 0 1 2; do
  [ -e "/dev/fd/$fd" ] || eval "exec $fd</dev/null"
done

# Windows has no SIGXFSZ: past a file-size limit a write must fail, and the
# program say so, rather than Wine's process be killed by a signal that the
# wine launcher would report as status 0.
trap '' XFSZ

exec wine "$@"
