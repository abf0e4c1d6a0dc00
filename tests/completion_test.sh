#!/bin/bash
# completion_test.sh SHELL COMPLETION [CASES]: what the real SHELL (bash, zsh or
# fish) offers for grayramp's command line with the completion file
# COMPLETION loaded. bash runs interactively under tmux, and zsh under its
# zpty module, each with its own line editor: the line is typed, Tab
# pressed, and both the candidates the shell got from the completion and
# the line it left are recorded. fish answers complete -C.
# completion_test.sh install SHELL BUILD SOURCES: as a user follows the
# READMEs of SOURCES, word for word, in fresh homes: BUILD installed under
# a scratch prefix, and SHELL set up as README.md says; the Linux
# tarball's folder (made of BUILD's program and the sources' files)
# installed under ~/.local as its README says, on the PATH from the next
# login, and SHELL set up as that README says; each SHELL started as a
# user's is, the test adding nothing to its start-up files but the probe
# that reads the line. Tab must complete. 77: the shell, or tmux for
# bash, is missing.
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
if [ $form = table ]; then
  while IFS= read -r case; do lines+=("${case%%|*}"); done <<<"$cases"
else
  lines=("grayramp -ell")
fi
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

# drive_bash COMMAND: types each line into the bash that COMMAND starts
# under tmux, and presses Tab.
drive_bash() {
  rm -f "$work"/*.words "$work"/*.line "$work/ready"
  tmux -S "$tmux_socket" new-session -d -c "$work/cwd" -x 200 -y 50 "$1" || return 1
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

# The install form. readme_lines DOCUMENT SHELL: the start-up file and the
# lines that DOCUMENT gives for SHELL (an indented "# SHELL, in FILE..."
# over them), as FILE on a line of its own, then the lines.
readme_lines() {
  local text file=''
  while IFS= read -r text; do
    if [ "$file" ]; then
      case $text in
      '    #'* | '' | [!\ ]*) return 0 ;;
      esac
      printf '%s\n' "${text#    }"
      continue
    fi
    case $text in
    "    # $2, in "* | "    # $2 "*", in "*)
      file=${text#*, in }
      file=${file%%[,:]*}
      printf '%s\n' "$file"
      ;;
    esac
  done <"$1"
  [ "$file" ]
}

# follow_readme DOCUMENT HOME PREFIX: DOCUMENT's lines for the shell, with
# PREFIX for its PREFIX, added to the start-up file they name in HOME.
follow_readme() {
  local lines file
  lines=$(readme_lines "$1" "$shell") ||
    { echo "FAIL: ${1##*/} gives no lines for $shell"; return 1; }
  file=${lines%%$'\n'*}
  # shellcheck disable=SC2088 # the README's words, not a path
  [[ $file == '~/'* ]] || { echo "FAIL: ${1##*/}'s file for $shell, '$file', is not in the home"; return 1; }
  lines=${lines#*$'\n'}
  printf '%s\n' "${lines//PREFIX/$3}" >>"$2/${file#'~/'}"
}

# A login's environment, but for the home: none of the variables that
# move the shells' folders or man's.
user_env='env -u XDG_DATA_DIRS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u ZDOTDIR -u BASH_COMPLETION_USER_DIR -u MANPATH'

# completed WHAT: Tab after "grayramp -ell" gave -ellipse, in the line bash
# or zsh left, or as the one word fish offers.
completed() {
  local got
  if [ "$shell" = fish ]; then
    got="grayramp $(cut -f 1 "$work/1.words" 2>/dev/null | tr '\n' ' ')"
  else
    got=$(cat "$work/1.line" 2>/dev/null)
  fi
  if [ "$got" = 'grayramp -ellipse ' ]; then
    echo "ok ($shell, $1)"
    return 0
  fi
  echo "FAIL ($shell, $1): Tab after 'grayramp -ell' leaves '$got', not 'grayramp -ellipse '"
  return 1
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

# tarball_install HOME: a fresh account's HOME, with the start-up files
# of /etc/skel, and what the Linux tarball's README installs under
# ~/.local, its lines run as written in the tarball's folder (laid out
# as packaging/dist-pack.cmake packs it: the program, doc/, complete/).
tarball_install() {
  local folder=$work/tarball completion lines
  mkdir -p "$folder/doc" "$folder/complete" || return 1
  cp "$build/grayramp" "$sources/LICENSE" "$folder/" &&
    cp "$sources/docs/grayramp.1" "$folder/doc/" &&
    cp "$sources/packaging/README.linux" "$folder/README" || return 1
  for completion in "$sources"/completion/*; do
    cp "$completion" "$folder/complete/" || return 1
  done
  cp -R /etc/skel/. "$1/" 2>/dev/null
  lines=$(sed -n 's/^    \(install -D .*\)$/\1/p' "$folder/README")
  [ "$lines" ] || { echo "FAIL: the tarball's README has no install lines without sudo"; return 1; }
  (cd "$folder" && $user_env HOME="$1" sh -e -c "$lines") ||
    { echo "FAIL: the tarball's README's lines fail:"; printf '  %s\n' "$lines"; return 1; }
}

# As a user who installed the tarball under ~/.local: in the same places
# as an install from source under ~/.local; the program on the PATH from
# the next login and after ". ~/.profile", as the READMEs say, and its man
# page with it.
check_tarball() {
  local dotlocal=$1 prefix=$2 failed=0
  same 'the tarball under ~/.local, an install under PREFIX' \
    "$(cd "$dotlocal/.local" && find . -type f | sort)" "$(cd "$prefix" && find . -type f | sort)" || failed=1
  if ! grep -q '\.local/bin' "$dotlocal/.profile" 2>/dev/null; then
    echo "no ~/.local/bin in /etc/skel/.profile: the PATH not tried"
    return $failed
  fi
  # Found, and run.
  local found run='command -v grayramp && grayramp -version'
  found=$dotlocal/.local/bin/grayramp$'\n'$("$build/grayramp" -version)
  same 'the next login' "$($user_env HOME="$dotlocal" PATH=/usr/bin:/bin bash -l -c "$run" 2>&1)" "$found" ||
    failed=1
  same '. ~/.profile' "$($user_env HOME="$dotlocal" PATH=/usr/bin:/bin sh -c ". ~/.profile; $run" 2>&1)" "$found" ||
    failed=1
  if command -v man >/dev/null 2>&1; then
    same 'man grayramp, from the next login' \
      "$($user_env HOME="$dotlocal" PATH=/usr/bin:/bin bash -l -c 'man -w grayramp' 2>&1)" \
      "$dotlocal/.local/share/man/man1/grayramp.1" || failed=1
  fi
  return $failed
}

run_install() {
  local prefix=$work/prefix home=$work/home dotlocal=$work/dotlocal empty=$work/empty
  local readme=$sources/README.md linux=$sources/packaging/README.linux
  mkdir "$home" "$dotlocal" "$empty" || return 1
  cmake --install "$build" --prefix "$prefix" >/dev/null && tarball_install "$dotlocal" || return 1
  local failed=0
  check_tarball "$dotlocal" "$prefix" || failed=1
  # Where the Debian package puts the completion: /usr, then the folder
  # the install puts it in under its prefix.
  local name=grayramp packaged
  [ "$shell" = zsh ] && name=_grayramp
  [ "$shell" = fish ] && name=grayramp.fish
  packaged=$(cd "$prefix" && find share -type f -name "$name")
  packaged=/usr/${packaged%/*}
  case $shell in
  bash)
    follow_readme "$readme" "$home" "$prefix" && bash_probe >>"$home/.bashrc" || return 1
    # Only ~/.bashrc: no system file that might load bash-completion.
    drive_bash "$user_env HOME='$home' INPUTRC=/dev/null bash --rcfile '$home/.bashrc' -i" &&
      completed 'the README in ~/.bashrc, no bash-completion' || failed=1
    local framework=/usr/share/bash-completion/bash_completion
    if [ -r "$framework" ] && grep -q "$framework" "$dotlocal/.bashrc" 2>/dev/null; then
      bash_probe >>"$dotlocal/.bashrc"
      drive_bash "$user_env HOME='$dotlocal' INPUTRC=/dev/null bash -i" &&
        completed "the tarball under ~/.local, Debian's ~/.bashrc loading bash-completion" || failed=1
      # bash-completion looks in its own folder of completions.
      in_list 'under /usr, bash-completion' "${framework%/*}/completions" "$packaged" || failed=1
    else
      echo "no bash-completion loaded by /etc/skel/.bashrc: not tried under it"
    fi
    ;;
  zsh)
    # The lines alone: the test adds no compinit of its own.
    follow_readme "$readme" "$home" "$prefix" && zsh_probe >>"$home/.zshrc" || return 1
    drive_zsh "$user_env HOME='$home' zsh -i" && completed 'the README in ~/.zshrc' || failed=1
    follow_readme "$linux" "$dotlocal" '' && zsh_probe >>"$dotlocal/.zshrc" || return 1
    drive_zsh "$user_env HOME='$dotlocal' zsh -i" && completed "the tarball under ~/.local, its README in ~/.zshrc" ||
      failed=1
    in_list 'under /usr, the fpath' "$($user_env HOME="$empty" zsh -c 'print -rl -- $fpath')" \
      "$packaged" || failed=1
    ;;
  fish)
    # fish from the login shell that reads ~/.profile, which puts the
    # program on the PATH, as fish wants it for its completion; what it
    # leaves in XDG_DATA_DIRS, unset before and set before.
    echo "PATH='$prefix/bin':\$PATH" >"$home/.profile"
    follow_readme "$readme" "$home" "$prefix" || return 1
    $user_env HOME="$home" sh -l -c 'exec fish -c "complete -C\"grayramp -ell\""' >"$work/1.words"
    completed 'the README in ~/.profile' || failed=1
    local dirs
    dirs=$($user_env HOME="$home" sh -l -c 'printf "%s\n" "$XDG_DATA_DIRS"' | tr : '\n')
    in_list 'XDG_DATA_DIRS unset before' "$dirs" "$prefix/share" &&
      in_list 'XDG_DATA_DIRS unset before' "$dirs" /usr/local/share &&
      in_list 'XDG_DATA_DIRS unset before' "$dirs" /usr/share || failed=1
    dirs=$($user_env HOME="$home" XDG_DATA_DIRS=/opt/else/share sh -l -c 'printf "%s\n" "$XDG_DATA_DIRS"' | tr : '\n')
    in_list 'XDG_DATA_DIRS set before' "$dirs" "$prefix/share" &&
      in_list 'XDG_DATA_DIRS set before' "$dirs" /opt/else/share || failed=1
    # The tarball under ~/.local: fish from the next login, nothing added.
    $user_env HOME="$dotlocal" PATH=/usr/bin:/bin sh -l -c 'exec fish -c "complete -C\"grayramp -ell\""' \
      >"$work/1.words"
    completed 'the tarball under ~/.local' || failed=1
    in_list 'under /usr, the complete path' \
      "$($user_env HOME="$empty" fish -c 'printf "%s\n" $fish_complete_path')" "$packaged" || failed=1
    ;;
  esac
  return $failed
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
install/*) run_install || failures=$((failures + 1)) ;;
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
