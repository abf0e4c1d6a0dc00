#!/bin/sh
# differential_test.sh NATIVE OTHER...: every command line below gives, run
# by OTHER... (another build's program, after its emulator), byte for byte the standard
# output, standard error and exit status that NATIVE gives. The images hold
# the bytes a text stream would translate (10, 13 and 26), in one write and
# across several blocks, and the messages end in a newline of their own.
native=$1
shift
[ -x "$native" ] || { echo "no native program $native: build the test preset first"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  # shellcheck disable=SC2086  # the line is the words of a command line
  "$native" $line >"$dir/out.native" 2>"$dir/err.native"
  echo $? >"$dir/status.native"
  # shellcheck disable=SC2086
  "$@" $line >"$dir/out.other" 2>"$dir/err.other"
  echo $? >"$dir/status.other"
  for part in out err status; do
    if ! cmp -s "$dir/$part.native" "$dir/$part.other"; then
      echo "grayramp $line: the $part differs ($(wc -c <"$dir/$part.native") bytes natively, $(wc -c <"$dir/$part.other") here)"
      failures=$((failures + 1))
    fi
  done
done <<'LINES'
-lr 256 1
-lr -maxval 65535 300 2
-ellipse 100 80
-rectangle 100 80
-plain -rectangle 9 7
-plain -ellipse -maxval 65535 300 20
-tb 13 26
-lr -maxval 26 27 10
-lr 2000 600
-tb -maxval 65535 700 900
-ellipse 1300 900
-rectangle -maxval 1000 1025 700
-plain -lr 3000 40
-help
-version
-lr
-lr 0 5
-ellipse -maxval 70000 5 5
-bogus 5 5
LINES
[ "$failures" -eq 0 ] || exit 1
echo "all command lines agree"
