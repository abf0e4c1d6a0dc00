# bash completion for grayramp                             -*- shell-script -*-
#
# Installed as share/bash-completion/completions/grayramp, where
# bash-completion loads it the first time grayramp is completed. Plain bash
# reads no such folder; the file needs nothing of bash-completion, and
# without it is sourced on its own (from ~/.bashrc).
#
# The program takes its options after one hyphen or two, its own shortened
# to any unambiguous prefix (-ell, -m), and the value of -maxval as the next
# word or after "=" (-maxval 255, -m=255). -plain, -help and -version are
# written in full. Only what can still be given is offered: no ramp once
# one is on the line, no other option twice, no option after "--". The
# words before the cursor are read, not those after it. The width and the
# height are numbers, never file names: nothing is offered for them.

_grayramp()
{
    COMPREPLY=()
    # The words before the cursor as the program gets them: split at white
    # space only. bash's COMP_WORDS are split at the characters of
    # COMP_WORDBREAKS as well, "=" among them, which makes -maxval=6 three
    # words. Quoting is not undone: grayramp's arguments need none.
    local line=${COMP_LINE:0:COMP_POINT} words
    IFS=$' \t\n' read -r -a words <<<"$line"
    [[ $line == *[[:space:]] ]] && words+=("")
    local count=${#words[@]}
    ((count >= 2)) || return
    local cur=${words[count - 1]}
    # bash replaces only the end of the word that follows its last word
    # break ($2: "6" of -maxval=6 while "=" is in COMP_WORDBREAKS); what
    # comes before it stays, and is cut from the front of every candidate.
    [[ $cur == *"$2" ]] || return
    local keep=${cur%"$2"}

    # After a redirection, a file.
    if [[ ${words[count - 2]} == *[\<\>] || $cur == *[\<\>]* ]]; then
        compopt -o filenames 2>/dev/null
        local file
        while IFS= read -r file; do
            COMPREPLY+=("$file")
        done < <(compgen -f -- "$2")
        return
    fi

    # -m to -maxval, after one hyphen or two.
    local maxval='^--?m(a(x(v(al?)?)?)?)?$' family='^--?(plain|help|version)$'
    local options=(lr tb rectangle ellipse maxval plain help version)
    # What the words before the cursor leave to offer, read as the program
    # reads them: whether the word at the cursor is the value of -maxval,
    # whether "--" ended the options, and which options are ruled out. A
    # word names the option whose name begins with its own (-ell, --m=5);
    # one the program refuses (-p) makes the run fail whatever follows. A
    # ramp rules out every ramp: a second one makes the run fail, and the
    # same one again changes nothing. Any other option rules out itself, as
    # given twice it counts once (the last -maxval its value). -plain, -help
    # and -version are taken out of the line before -maxval reads its
    # value, so they are never one.
    local i word name option ruled=' ' pending=
    for ((i = 1; i < count - 1; i++)); do
        word=${words[i]}
        if [[ $pending && ! $word =~ $family ]]; then
            pending=
            continue
        fi
        [[ $word == -- ]] && return
        [[ $word == -?* ]] || continue
        name=${word#-}
        name=${name#-}
        name=${name%%=*}
        for option in "${options[@]}"; do
            [[ $name && $option == "$name"* ]] || continue
            case $option in
                lr | tb | rectangle | ellipse) ruled+='lr tb rectangle ellipse ' ;;
                *) ruled+="$option " ;;
            esac
        done
        [[ $word =~ $maxval ]] && pending=1
    done

    local candidates=() values=(1 255 1023 4095 65535) offered=()
    for option in "${options[@]}"; do
        [[ $ruled == *" $option "* ]] || offered+=("$option")
    done
    if [[ $pending ]]; then
        candidates=("${values[@]}")
    elif [[ $cur == -*=* ]]; then
        word=${cur%%=*}
        [[ $word =~ $maxval && $ruled != *' maxval '* ]] &&
            candidates=("${values[@]/#/$word=}")
    elif [[ $cur == --* ]]; then
        candidates=("${offered[@]/#/--}")
    elif [[ $cur == -* ]]; then
        candidates=("${offered[@]/#/-}")
    fi
    for word in "${candidates[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("${word#"$keep"}")
    done
} &&
    complete -F _grayramp grayramp

# ex: filetype=sh
