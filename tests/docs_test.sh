#!/bin/sh
# docs_test.sh man PAGE      the man page renders without a warning, from man
#                            and from groff (77: no man here)
# docs_test.sh install BUILD [EMULATOR...]
#                            the install lays out the program, its man page
#                            and its completions (bash, zsh, fish)
# docs_test.sh install-windows BUILD [EMULATOR...]
#                            the Windows install: the program, its licence,
#                            its README and the manual, as plain text for
#                            Windows
set -u
case "$1" in
man)
  command -v man >/dev/null 2>&1 || { echo "man is not installed: skipped"; exit 77; }
  # --warnings is man-db's; other man programs check pages otherwise.
  command -v mandb >/dev/null 2>&1 || { echo "man is not man-db: skipped"; exit 77; }
  # In a locale the machine has, whatever the user's: in one it lacks, man
  # warns of the locale, which is not the page's warning.
  locale=C
  if locale -a 2>/dev/null | grep -qix 'c\.utf-\{0,1\}8'; then
    locale=C.UTF-8
  fi
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -E UTF-8 -l "$2" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf 'man warns:\n%s\n' "$warnings"
    exit 1
  fi
  LC_ALL=$locale MANWIDTH=80 man -E UTF-8 -l "$2" 2>/dev/null | grep -q 'EXIT STATUS' || { echo "nothing rendered"; exit 1; }
  # And groff's every warning, for the page as every system reads it and
  # as the Windows manual is made from it (-rW1).
  for form in '' -rW1; do
    # shellcheck disable=SC2086 # no word, or one
    warnings=$(groff -ww -z -man $form "$2" 2>&1)
    if [ -n "$warnings" ]; then
      printf 'groff -ww %s warns:\n%s\n' "$form" "$warnings"
      exit 1
    fi
  done
  ;;
install)
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$2" --prefix "$prefix" >/dev/null || exit 1
  for file in bin/grayramp share/man/man1/grayramp.1 share/bash-completion/completions/grayramp \
              share/zsh/vendor-completions/_grayramp share/fish/vendor_completions.d/grayramp.fish; do
    [ -f "$prefix/$file" ] || { echo "missing $file"; exit 1; }
  done
  shift 2
  "$@" "$prefix/bin/grayramp" -version | grep -q '^grayramp ' || { echo "installed program does not run"; exit 1; }
  ;;
install-windows)
  # The folder of the Windows download.
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$2" --prefix "$prefix" >/dev/null || exit 1
  for file in grayramp.exe LICENSE.txt README.txt grayramp.txt; do
    [ -f "$prefix/$file" ] || { echo "missing $file"; exit 1; }
  done
  # Windows' line ends: every line of every text file ends in CR LF.
  cr=$(printf '\r')
  for file in LICENSE.txt README.txt grayramp.txt; do
    lines=$(wc -l <"$prefix/$file")
    crlf=$(grep -c "$cr\$" "$prefix/$file")
    if [ "$lines" -eq 0 ] || [ "$lines" -ne "$crlf" ]; then
      echo "$file: $crlf of $lines lines end in CR LF"
      exit 1
    fi
  done
  # Nothing of Unix's signals, limits and descriptor modes, which Windows
  # has not; what Windows does with a reader that leaves early instead.
  for unix in SIGPIPE SIGXFSZ SIGHUP ulimit 'controlling terminal' non-blocking; do
    if grep -q "$unix" "$prefix/grayramp.txt"; then
      echo "the manual speaks of $unix"
      exit 1
    fi
  done
  grep -q 'Broken pipe' "$prefix/grayramp.txt" || { echo "the manual does not say what a reader that leaves early does"; exit 1; }
  # PowerShell runs a program of the current folder only by its path.
  for file in README.txt grayramp.txt; do
    grep -q '\.\\grayramp' "$prefix/$file" || { echo "$file does not say .\\grayramp for PowerShell"; exit 1; }
  done
  grep -q '^SYNOPSIS' "$prefix/grayramp.txt" || { echo "the manual has no SYNOPSIS"; exit 1; }
  # Its examples are Windows' own: ImageMagick 7's magick, and the way
  # round Windows PowerShell 5.1.
  grep -q '| magick pgm:- ' "$prefix/grayramp.txt" || { echo "the manual's examples are not for Windows"; exit 1; }
  grep -q 'cmd /c "grayramp' "$prefix/grayramp.txt" || { echo "the manual does not say how to save an image from PowerShell 5.1"; exit 1; }
  if grep -q 'convert pgm:' "$prefix/grayramp.txt"; then
    echo "the manual gives Linux commands"
    exit 1
  fi
  # No word is cut at a line's end, so that a search finds every one.
  if grep -n "[[:alnum:]]-$cr\$" "$prefix/grayramp.txt"; then
    echo "the manual hyphenates the lines above"
    exit 1
  fi
  # Plain text: no escape sequences and no overstruck bold.
  if LC_ALL=C grep -q "$(printf '[\033\010]')" "$prefix/grayramp.txt"; then
    echo "the manual is not plain text"
    exit 1
  fi
  shift 2
  "$@" "$prefix/grayramp.exe" -version | grep -q '^grayramp ' || { echo "installed program does not run"; exit 1; }
  ;;
*)
  exit 2
  ;;
esac
