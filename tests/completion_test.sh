#!/bin/bash
# completion_test.sh SHELL COMPLETION: what the real SHELL (bash, zsh or
# fish) offers for grayramp's command line with the completion file
# COMPLETION loaded. bash runs interactively under tmux, and zsh under its
# zpty module, each with its own line editor: the line is typed, Tab
# pressed, and both the candidates the shell got from the completion and
# the line it left are recorded. fish answers complete -C. 77: the shell,
# or tmux for bash, is missing.
set -u
shell=$1
case $shell in
bash | zsh | fish) ;;
*)
  echo "no completion test for the shell '$shell'"
  exit 2
  ;;
esac
completion=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
command -v "$shell" >/dev/null 2>&1 || { echo "$shell is not installed: skipped"; exit 77; }
if [ "$shell" = bash ]; then
  command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
fi
if [ "$shell" = zsh ] && ! zsh -fc 'zmodload zsh/zpty' 2>/dev/null; then
  echo "zsh has no zpty module: skipped"
  exit 77
fi

# LINE|WORDS: pressing Tab at the end of LINE offers WORDS (sorted), as the
# whole words the last word may become. The shells run in a folder that
# holds one file, 1024.pgm, which a completion that let the shell fall back
# to file names would put on the line.
cases='grayramp -|-ellipse -help -lr -maxval -plain -rectangle -tb -version
grayramp --|--ellipse --help --lr --maxval --plain --rectangle --tb --version
grayramp -lr -|-ellipse -help -lr -maxval -plain -rectangle -tb -version
grayramp -e|-ellipse
grayramp --rec|--rectangle
grayramp -lr -p|-plain
grayramp -lr --v|--version
grayramp 10 20 -t|-tb
grayramp -x|
grayramp --x|
grayramp -maxval |1 1023 255 4095 65535
grayramp -m 6|65535
grayramp -ellipse --max 1|1 1023
grayramp -ellipse -maxval=6|-maxval=65535
grayramp -ellipse -m=|-m=1 -m=1023 -m=255 -m=4095 -m=65535
grayramp -ellipse --maxval=2|--maxval=255
grayramp -ellipse --ma=4|--ma=4095
grayramp -maxval -plain |1 1023 255 4095 65535
grayramp -maxval -|
grayramp -maxvalue=|
grayramp -ellipse=|
grayramp -ellipse 100 |
grayramp -ellipse 100 1|
grayramp -maxval 255 |
grayramp -lr -- -|
grayramp -lr -- -maxval |
grayramp -- |
grayramp -lr 4 4 > |1024.pgm'

work=$(mktemp -d)
tmux_socket=$work/tmux
cleanup() {
  [ -S "$tmux_socket" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A third argument: a file of cases in the form above, tried in place of
# the table (tests/options_lists_test.py asks so what each shell offers).
if [ $# -ge 3 ]; then
  cases=$(cat "$3") || exit 1
fi
lines=()
while IFS= read -r case; do lines+=("${case%%|*}"); done <<<"$cases"
printf '%s\n' "${lines[@]}" >"$work/lines"
mkdir "$work/cwd" && : >"$work/cwd/1024.pgm" && cd "$work/cwd" || exit 1

# wait_for FILE: polls for FILE, for ten seconds at most.
wait_for() {
  local tries=0
  while [ ! -e "$1" ]; do
    tries=$((tries + 1))
    [ $tries -le 1000 ] || return 1
    sleep 0.01
  done
  return 0
}

# Each run below leaves, for case N, the words offered in $work/N.words
# (one a line, a description after a tab) and, where Tab was pressed, the
# line after it in $work/N.line.

# run_bash SETUP: an interactive bash that runs SETUP, then loads the
# completion. A wrapper around the completion's function records what it
# offers, as the whole words: bash replaces only the end of the word after
# its last word break ($2), the rest stays. A key bound to a function
# records the line.
run_bash() {
  rm -f "$work"/*.words "$work"/*.line "$work/ready"
  cat >"$work/bashrc" <<EOF
PS1='\$ '
HISTFILE=
$1
source '$completion'
binding=\$(complete -p grayramp) || exit
probe_function=\${binding#*-F }
probe_function=\${probe_function%% *}
eval "\${binding/-F \$probe_function /-F probe_words }"
probe_case=1
probe_words() {
  "\$probe_function" "\$@"
  local line=\${COMP_LINE:0:COMP_POINT} reply
  local word=\${line##*[[:space:]]}
  for reply in "\${COMPREPLY[@]}"; do
    printf '%s\n' "\${word%"\$2"}\$reply"
  done >'$work/'\$probe_case.words
}
probe_line() {
  printf '%s\n' "\$READLINE_LINE" >'$work/line'
  mv '$work/line' '$work/'\$probe_case.line
  probe_case=\$((probe_case + 1))
  READLINE_LINE=
  READLINE_POINT=0
}
bind -x '"\C-x\C-p": probe_line'
: >'$work/ready'
EOF
  tmux -S "$tmux_socket" new-session -d -c "$work/cwd" -x 200 -y 50 \
    "env INPUTRC=/dev/null bash --noprofile --rcfile '$work/bashrc' -i" || return 1
  wait_for "$work/ready" || { echo "bash did not start"; return 1; }
  local n=0 line
  for line in "${lines[@]}"; do
    n=$((n + 1))
    tmux -S "$tmux_socket" send-keys -l "$line"
    tmux -S "$tmux_socket" send-keys Tab C-x C-p
    if ! wait_for "$work/$n.line"; then
      echo "no answer to '$line'; the screen:"
      tmux -S "$tmux_socket" capture-pane -p
      return 1
    fi
  done
  tmux -S "$tmux_socket" kill-server
}

# An interactive zsh with compinit, the completion's folder first in its
# fpath. compadd, through which every completion offers its words, records
# the ones that match (with the prefix compset moved aside); a widget
# records the line.
run_zsh() {
  cat >"$work/.zshrc" <<EOF
PS1='%# '
fpath=('$(dirname "$completion")' \$fpath)
autoload -Uz compinit && compinit -u -D
probe_case=1
compadd() {
  # Calls that only ask which words match (-O, -A, -D) add none.
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd "\$@"; return; fi
  local -a hits
  builtin compadd -O hits "\$@"
  (( \$#hits )) && print -rl -- \${hits/#/\$IPREFIX} >>'$work/'\$probe_case.words
  builtin compadd "\$@"
}
probe-line() {
  print -r -- "\$BUFFER" >'$work/line'
  mv '$work/line' '$work/'\$probe_case.line
  probe_case=\$((probe_case + 1))
  BUFFER=
}
zle -N probe-line
bindkey -e
bindkey '^X^P' probe-line
: >'$work/ready'
EOF
  zsh -f -c '
    zmodload zsh/zpty zsh/zselect || exit 1
    work=$1
    zpty shell "ZDOTDIR=${(q)work} zsh -d -i"
    # wait_for FILE: reads what the shell writes to its terminal, so that
    # it never waits for room there, until FILE appears (ten seconds).
    wait_for() {
      local tries=0 junk
      while [[ ! -e $1 ]]; do
        while zpty -rt shell junk; do :; done
        (( ++tries <= 1000 )) || return 1
        zselect -t 1
      done
      return 0
    }
    wait_for $work/ready || { print "zsh did not start"; exit 1; }
    n=0
    for line in "${(@f)$(<$work/lines)}"; do
      touch $work/$((++n)).words
      zpty -w -n shell "$line"$'\''\t\C-x\C-p'\''
      wait_for $work/$n.line || { print -r -- "no answer to '\''$line'\''"; exit 1; }
    done
    zpty -d shell' zsh "$work"
}

run_fish() {
  fish --no-config -c '
    source $argv[2]; or exit 1
    set -l n 0
    while read -l line
      set n (math $n + 1)
      complete -C"$line" >$argv[1]/$n.words
    end <$argv[1]/lines' "$work" "$completion"
}

failures=0
# check MODE: compares what the run left with the cases.
check() {
  local n=0 case line wanted got after
  while IFS= read -r case; do
    n=$((n + 1))
    line=${case%%|*}
    wanted=${case#*|}
    got=$(cut -f 1 "$work/$n.words" 2>/dev/null | LC_ALL=C sort | tr '\n' ' ' | sed 's/ *$//')
    if [ "$got" != "$wanted" ]; then
      echo "FAIL ($1): '$line' offers '$got', not '$wanted'"
      failures=$((failures + 1))
      continue
    fi
    if [ -e "$work/$n.line" ]; then
      # Tab puts in the word offered, and a space after it, or what all the
      # words offered begin with; nothing more.
      local -a offered
      read -r -a offered <<<"$wanted"
      local last=${line##* } common=${offered[0]-} word
      for word in "${offered[@]}"; do
        while [[ $word != "$common"* ]]; do common=${common%?}; done
      done
      [ ${#offered[@]} -eq 1 ] && common="$common "
      [[ ${#common} -ge ${#last} ]] || common=$last
      after="${line%"$last"}$common"
      got=$(cat "$work/$n.line")
      if [ "$got" != "$after" ]; then
        echo "FAIL ($1): Tab after '$line' leaves '$got', not '$after'"
        failures=$((failures + 1))
        continue
      fi
    fi
    echo "ok ($1): '$line' offers '$wanted'"
  done <<<"$cases"
}

case $shell in
bash)
  # Without bash-completion; with "=" not a word break, as some set it;
  # and under bash-completion, as installed.
  run_bash '' && check bash || failures=$((failures + 1))
  run_bash 'COMP_WORDBREAKS=${COMP_WORDBREAKS//=}' && check 'bash, no = break' ||
    failures=$((failures + 1))
  framework=/usr/share/bash-completion/bash_completion
  if [ -r "$framework" ]; then
    run_bash "source $framework" && check 'bash-completion' || failures=$((failures + 1))
  else
    echo "bash-completion is not installed: not tried under it"
  fi
  ;;
zsh) run_zsh && check zsh || failures=$((failures + 1)) ;;
fish) run_fish && check fish || failures=$((failures + 1)) ;;
esac
[ "$failures" -eq 0 ]
