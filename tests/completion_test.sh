#!/bin/bash
# completion_test.sh COMPLETION: what bash offers for grayramp's command
# line, through bash-completion's own machinery. 77: no bash-completion.
set -u
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed: skipped"; exit 77; }
# bash-completion expects an interactive shell's settings.
set +u
source "$framework"
source "$1"
set -u

failures=0
# expect "LINE" "OFFERED": completing at the end of LINE offers OFFERED,
# sorted and separated by spaces.
expect() {
  local line=$1 wanted=$2
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p grayramp | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$function" grayramp "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ *$//')
  if [ "$got" = "$wanted" ]; then
    echo "ok: '$line' offers '$got'"
  else
    echo "FAIL: '$line' offers '$got', not '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "grayramp -" "-ellipse -help -lr -maxval -plain -rectangle -tb -version"
expect "grayramp -e" "-ellipse"
expect "grayramp -r" "-rectangle"
expect "grayramp -lr -p" "-plain"
expect "grayramp -maxval " "1 1023 255 4095 65535"
expect "grayramp -ellipse -maxval 6" "65535"
expect "grayramp -ellipse --maxval=2" "255"
expect "grayramp -max " "1 1023 255 4095 65535"
expect "grayramp -ellipse 100 " ""
expect "grayramp -lr -- -" ""
expect "grayramp -x" ""
[ "$failures" -eq 0 ]
