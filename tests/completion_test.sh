#!/bin/bash
# completion_test.sh SHELL COMPLETION [CASES]: what the real SHELL (bash, zsh or
# fish) offers for grayramp's command line with the completion file
# COMPLETION loaded. bash runs interactively under tmux, and zsh under its
# zpty module, each with its own line editor: the line is typed, Tab
# pressed, and both the candidates the shell got from the completion and
# the line it left are recorded. fish answers complete -C.
# completion_test.sh install SHELL BUILD SOURCES: as a new user follows the
# documents of SOURCES, word for word, in fresh homes (each a copy of
# /etc/skel, as a new account's): BUILD installed under ~/.local by
# README.md's line, the Linux tarball's folder (made of BUILD's program and
# the sources' files) by packaging/README.linux's, and SHELL set up in each
# home by the lines that README gives for it. Then a login SHELL, started
# with nothing of this test's environment, as a login starts it: the
# program found on the PATH, its man page found by man, and Tab on
# "grayramp -", in an interactive login under tmux, offering every option.
# 77: the shell, or tmux, is missing, or a part could not be tried (no man,
# no bash-completion for bash; an /etc/skel/.profile that does not put
# ~/.local/bin on the PATH, as the lines for bash and zsh expect).
set -u
form=table
if [ "${1-}" = install ]; then
  form=install
  shift
fi
shell=$1
case $shell in
bash | zsh | fish) ;;
*)
  echo "no completion test for the shell '$shell'"
  exit 2
  ;;
esac
if [ $form = table ]; then
  completion=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
  build=$(cd "$2" && pwd)
  sources=$(cd "$3" && pwd)
fi
command -v "$shell" >/dev/null 2>&1 || { echo "$shell is not installed: skipped"; exit 77; }
if [ "$shell" = bash ] || [ $form = install ]; then
  command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
fi
if [ $form = table ] && [ "$shell" = zsh ] && ! zsh -fc 'zmodload zsh/zpty' 2>/dev/null; then
  echo "zsh has no zpty module: skipped"
  exit 77
fi

# LINE|WORDS: pressing Tab at the end of LINE offers WORDS (sorted), as the
# whole words the last word may become. The shells run in a folder that
# holds one file, 1024.pgm, which a completion that let the shell fall back
# to file names would put on the line.
cases='grayramp -|-ellipse -help -lr -maxval -plain -rectangle -tb -version
grayramp --|--ellipse --help --lr --maxval --plain --rectangle --tb --version
grayramp -lr -|-help -maxval -plain -version
grayramp -e|-ellipse
grayramp --rec|--rectangle
grayramp -lr -p|-plain
grayramp -lr --v|--version
grayramp 10 20 -t|-tb
grayramp -x|
grayramp -ellipse -|-help -maxval -plain -version
grayramp -ell --|--help --maxval --plain --version
grayramp --lr -r|
grayramp -rect 10 -e|
grayramp -tb -t|
grayramp -e 10 20 -maxval 255 -|-help -plain -version
grayramp -m=7 -e --m|
grayramp -e --ma 7 -m=|
grayramp -e -maxval 7 -maxval |1 1023 255 4095 65535
grayramp -plain -e -|-help -maxval -version
grayramp -maxval -plain 5 -|-ellipse -help -lr -rectangle -tb -version
grayramp -help --|--ellipse --lr --maxval --plain --rectangle --tb --version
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
# The lines typed, one a case. In the table form a third argument, a file
# of cases in the form above, is tried in place of the table
# (tests/options_lists_test.py asks so what each shell offers).
if [ $form = table ] && [ $# -ge 3 ]; then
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

# bash_probe: the end of a bashrc, where a key bound to a function
# records the line, and a file says the shell is ready.
bash_probe() {
  cat <<EOF
probe_case=1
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
}

# start_tmux COMMAND: COMMAND in a tmux server of the test's own, run by
# sh whatever the user's shell, with no tmux.conf of the user's.
start_tmux() {
  env -u TMUX SHELL=/bin/sh tmux -f /dev/null -S "$tmux_socket" new-session -d -c "$work/cwd" -x 200 -y 50 "$1"
}

# drive_bash COMMAND: types each line into the bash that COMMAND starts
# under tmux, and presses Tab.
drive_bash() {
  rm -f "$work"/*.words "$work"/*.line "$work/ready"
  start_tmux "$1" || return 1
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

# run_bash SETUP: an interactive bash that runs SETUP, then loads the
# completion. A wrapper around the completion's function records what it
# offers, as the whole words: bash replaces only the end of the word after
# its last word break ($2), the rest stays.
run_bash() {
  {
    cat <<EOF
PS1='\$ '
HISTFILE=
$1
source '$completion'
binding=\$(complete -p grayramp) || exit
probe_function=\${binding#*-F }
probe_function=\${probe_function%% *}
eval "\${binding/-F \$probe_function /-F probe_words }"
probe_words() {
  "\$probe_function" "\$@"
  local line=\${COMP_LINE:0:COMP_POINT} reply
  local word=\${line##*[[:space:]]}
  for reply in "\${COMPREPLY[@]}"; do
    printf '%s\n' "\${word%"\$2"}\$reply"
  done >'$work/'\$probe_case.words
}
EOF
    bash_probe
  } >"$work/bashrc"
  drive_bash "env INPUTRC=/dev/null bash --noprofile --rcfile '$work/bashrc' -i"
}

# zsh_probe: the end of a .zshrc, where a widget records the line, and a
# file says the shell is ready.
zsh_probe() {
  cat <<EOF
probe_case=1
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
}

# drive_zsh COMMAND: types each line into the zsh that COMMAND starts
# under zpty, and presses Tab.
drive_zsh() {
  rm -f "$work"/*.words "$work"/*.line "$work/ready"
  zsh -f -c '
    zmodload zsh/zpty zsh/zselect || exit 1
    work=$1
    zpty shell "$2"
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
    zpty -d shell' zsh "$work" "$1"
}

# An interactive zsh with compinit, the completion's folder first in its
# fpath. compadd, through which every completion offers its words, records
# the ones that match (with the prefix compset moved aside).
run_zsh() {
  {
    cat <<EOF
PS1='%# '
fpath=('$(dirname "$completion")' \$fpath)
autoload -Uz compinit && compinit -u -D
compadd() {
  # Calls that only ask which words match (-O, -A, -D) add none.
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd "\$@"; return; fi
  local -a hits
  builtin compadd -O hits "\$@"
  (( \$#hits )) && print -rl -- \${hits/#/\$IPREFIX} >>'$work/'\$probe_case.words
  builtin compadd "\$@"
}
EOF
    zsh_probe
  } >"$work/.zshrc"
  drive_zsh "ZDOTDIR='$work' zsh -d -i"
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

# The install form. follow_setup DOCUMENT HOME: DOCUMENT's lines for the
# shell, each block under an indented "# SHELL, in FILE[, ...]:" (or "#
# SHELL CONDITION, in FILE...:"), added to FILE in HOME, as a user adds
# them. The one condition known, "without bash-completion", is met where
# bash-completion is not installed; the block is otherwise left out, and
# its lines kept in $work/unfollowed.
framework=/usr/share/bash-completion/bash_completion
follow_setup() {
  local text header condition file target='' found=''
  : >"$work/unfollowed"
  while IFS= read -r text; do
    case $text in
    "    # $shell, in "* | "    # $shell "*", in "*)
      header=${text#    # }
      header=${header%:}
      condition=${header%%, in *}
      condition=${condition#"$shell"}
      condition=${condition# }
      file=${header#*, in }
      file=${file%%,*}
      # shellcheck disable=SC2088 # the document's words, not a path
      [[ $file == '~/'?* ]] || { echo "FAIL: ${1##*/}'s file for $shell, '$file', is not in the home"; return 1; }
      target=$2/${file#'~/'}
      case $condition in
      '') ;;
      'without bash-completion') [ -r "$framework" ] && target=$work/unfollowed ;;
      *) echo "FAIL: ${1##*/} gives $shell lines '$condition', which this test cannot follow"; return 1 ;;
      esac
      mkdir -p "${target%/*}" || return 1
      found=1
      continue
      ;;
    '    #'* | '' | [!\ ]*)
      target=''
      continue
      ;;
    esac
    [ "$target" ] && printf '%s\n' "${text#    }" >>"$target"
  done <"$1"
  [ "$found" ] || { echo "FAIL: ${1##*/} gives no lines for $shell"; return 1; }
}

# in_list WHAT LINES DIR: DIR is one of the LINES.
in_list() {
  if printf '%s\n' "$2" | grep -qxF -- "$3"; then
    echo "ok ($shell, $1): $3"
    return 0
  fi
  echo "FAIL ($shell, $1): $3 is not among"
  printf '%s\n' "$2" | sed 's/^/  /'
  return 1
}

# same WHAT GOT WANTED: GOT is WANTED.
same() {
  if [ "$2" = "$3" ]; then
    echo "ok ($1): $3"
    return 0
  fi
  echo "FAIL ($1): '$2', not '$3'"
  return 1
}

# fresh_home NAME: a new account's home, with the start-up files of
# /etc/skel, in $work/NAME.
fresh_home() {
  mkdir "$work/$1" || return 1
  if [ -d /etc/skel ]; then cp -R /etc/skel/. "$work/$1/" || return 1; fi
}

# install_source HOME: the build installed as README.md installs it, its
# line run as written, but for the build's directory.
install_source() {
  local line
  line=$(sed -n 's/^ *\(cmake --install build\/release .*\)$/\1/p' "$sources/README.md")
  [ "$line" ] || { echo "FAIL: README.md has no install line"; return 1; }
  grep -q 'packaging/README.linux' "$sources/README.md" ||
    { echo "FAIL: README.md does not send its install to packaging/README.linux's shell lines"; return 1; }
  (cd "$work/cwd" && env HOME="$1" sh -e -c "${line/build\/release/$build}" >/dev/null) ||
    { echo "FAIL: README.md's line fails: $line"; return 1; }
}

# install_tarball HOME: the Linux tarball's folder (laid out as
# packaging/dist-pack.cmake packs it: the program, doc/, complete/), and
# what its README installs from it under ~/.local, its lines run as
# written in the folder.
install_tarball() {
  local folder=$work/tarball completion lines
  mkdir -p "$folder/doc" "$folder/complete" || return 1
  cp "$build/grayramp" "$sources/LICENSE" "$folder/" &&
    cp "$sources/docs/grayramp.1" "$folder/doc/" &&
    cp "$sources/packaging/README.linux" "$folder/README" || return 1
  for completion in "$sources"/completion/*; do
    cp "$completion" "$folder/complete/" || return 1
  done
  lines=$(sed -n 's/^    \(install -D .*\)$/\1/p' "$folder/README")
  [ "$lines" ] || { echo "FAIL: the tarball's README has no install lines without sudo"; return 1; }
  (cd "$folder" && env HOME="$1" sh -e -c "$lines") ||
    { echo "FAIL: the tarball's README's lines fail:"; printf '  %s\n' "$lines"; return 1; }
}

# login HOME ARGUMENT...: the shell as a login starts it for an account
# whose home is HOME: an environment of nothing but what login(1) sets
# (a terminal's type only where there is one).
user=$(id -un)
shell_path=$(command -v "$shell")
login() {
  env -i HOME="$1" USER="$user" LOGNAME="$user" SHELL="$shell_path" PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
    "$shell_path" "${@:2}"
}

# offers HOME WHAT: in an interactive login under tmux, Tab after
# "grayramp -" (twice for bash, whose first Tab only lists where the
# second is pressed) shows every option, and no other word that begins
# with a hyphen. Read from the screen, as the user sees it.
options=${cases%%$'\n'*}
options=${options#*|}
offers() {
  # fish, at its first interactive start, sets a job going to make
  # completions of every man page, which would outlive the test.
  [ "$shell" = fish ] && mkdir -p "$1/.local/share/fish/generated_completions"
  start_tmux "exec env -i HOME='$1' USER='$user' LOGNAME='$user' SHELL='$shell_path' \
PATH=/usr/local/bin:/usr/bin:/bin:/usr/games TERM=\"\$TERM\" '$shell_path' -l" || return 1
  local tries=0 screen='' got=''
  tmux -S "$tmux_socket" send-keys -l "printf '%s-%s\\n' ready 1"
  tmux -S "$tmux_socket" send-keys Enter
  until printf '%s\n' "$screen" | grep -qx 'ready-1'; do
    tries=$((tries + 1))
    [ $tries -le 1000 ] || { printf 'FAIL (%s, %s): the login did not start; the screen:\n%s\n' "$shell" "$2" "$screen"; return 1; }
    sleep 0.01
    screen=$(tmux -S "$tmux_socket" capture-pane -p)
  done
  tmux -S "$tmux_socket" send-keys -l 'grayramp -'
  tmux -S "$tmux_socket" send-keys Tab
  [ "$shell" = bash ] && tmux -S "$tmux_socket" send-keys Tab
  tries=0
  while [ "$got" != "$options" ]; do
    tries=$((tries + 1))
    [ $tries -le 1000 ] || break
    sleep 0.01
    screen=$(tmux -S "$tmux_socket" capture-pane -p)
    got=$(printf '%s\n' "$screen" | tr -s ' \t' '\n' | grep -x -- '-[a-z]*[a-z]' | LC_ALL=C sort -u | tr '\n' ' ')
    got=${got% }
  done
  tmux -S "$tmux_socket" kill-server
  if [ "$got" = "$options" ]; then
    echo "ok ($shell, $2): Tab after 'grayramp -' offers $options"
    return 0
  fi
  printf "FAIL (%s, %s): Tab after 'grayramp -' offers '%s', not '%s'; the screen:\n%s\n" "$shell" "$2" "$got" "$options" \
    "$screen"
  return 1
}

# logged_in HOME WHAT: from the first login after the install and the set
# up, the program on the PATH, its man page found, and Tab completing.
# What the login says on standard error is shown, not compared: a fish
# login sets LC_CTYPE to a UTF-8 locale that the machine may lack, and man
# then warns of it.
untried=''
logged_in() {
  local failed=0
  same "$shell, $2: the login finds grayramp" \
    "$(login "$1" -l -c 'command -v grayramp; grayramp -version' 2>"$work/stderr")" \
    "$1/.local/bin/grayramp"$'\n'"$("$build/grayramp" -version)" || { failed=1; cat "$work/stderr"; }
  if command -v man >/dev/null 2>&1; then
    same "$shell, $2: the login's man finds the page" "$(login "$1" -l -c 'man -w grayramp' 2>"$work/stderr")" \
      "$1/.local/share/man/man1/grayramp.1" || { failed=1; cat "$work/stderr"; }
  else
    untried='man is not installed: the man page not looked for'
  fi
  offers "$1" "$2" || failed=1
  return $failed
}

run_install() {
  local linux=$sources/packaging/README.linux failed=0
  if [ "$shell" != fish ] && ! grep -qs '\.local/bin' /etc/skel/.profile; then
    # The documents' lines for bash and zsh rely on it, as Debian's and
    # Ubuntu's ~/.profile does it.
    echo "/etc/skel/.profile does not put ~/.local/bin on the PATH: skipped"
    return 77
  fi
  fresh_home source && install_source "$work/source" && follow_setup "$linux" "$work/source" || return 1
  fresh_home tarball-home && install_tarball "$work/tarball-home" && follow_setup "$linux" "$work/tarball-home" ||
    return 1
  # The same files in the same places.
  same "$shell: the tarball's files, the install's" "$(cd "$work/tarball-home/.local" && find . -type f | sort)" \
    "$(cd "$work/source/.local" && find . -type f | sort)" || failed=1
  logged_in "$work/source" 'installed from source, set up as packaging/README.linux says' || failed=1
  logged_in "$work/tarball-home" 'the tarball installed and set up as its README says' || failed=1
  # Where the packages put the completion, under /usr: where the shell
  # looks without a line of set up.
  local name=grayramp packaged
  [ "$shell" = zsh ] && name=_grayramp
  [ "$shell" = fish ] && name=grayramp.fish
  packaged=$(cd "$work/source/.local" && find share -type f -name "$name")
  packaged=/usr/${packaged%/*}
  mkdir "$work/empty" || return 1
  case $shell in
  bash)
    if [ -s "$work/unfollowed" ]; then
      # Left out, bash-completion being here: the line loads the completion
      # by itself.
      same 'bash, the line for bash without bash-completion' \
        "$(login "$work/source" --norc --noprofile -c "$(cat "$work/unfollowed")"'; complete -p grayramp' 2>&1)" \
        'complete -F _grayramp grayramp' || failed=1
    fi
    if [ -r "$framework" ]; then
      in_list 'under /usr, bash-completion' "${framework%/*}/completions" "$packaged" || failed=1
    else
      untried='bash-completion is not installed: its folder under /usr not tried'
    fi
    ;;
  zsh) in_list 'under /usr, the fpath' "$(login "$work/empty" -c 'print -rl -- $fpath')" "$packaged" || failed=1 ;;
  fish) in_list 'under /usr, the complete path' \
    "$(login "$work/empty" -c 'printf "%s\n" $fish_complete_path')" "$packaged" || failed=1 ;;
  esac
  [ $failed -eq 0 ] || return 1
  if [ "$untried" ]; then
    echo "$untried: skipped"
    return 77
  fi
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

case $form/$shell in
install/*)
  run_install
  status=$?
  [ $status -eq 77 ] && exit 77
  [ $status -eq 0 ] || failures=$((failures + 1))
  ;;
table/bash)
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
table/zsh) run_zsh && check zsh || failures=$((failures + 1)) ;;
table/fish) run_fish && check fish || failures=$((failures + 1)) ;;
esac
[ "$failures" -eq 0 ]
