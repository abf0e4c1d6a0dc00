# bash completion for grayramp                             -*- shell-script -*-
#
# Installed as share/bash-completion/completions/grayramp, where
# bash-completion loads it the first time grayramp is completed; it needs
# nothing of bash-completion, and may as well be sourced on its own.
#
# The program takes its options after one hyphen or two, its own shortened
# to any unambiguous prefix (-ell, -m), and the value of -maxval as the next
# word or after "=" (-maxval 255, -m=255). -plain, -help and -version are
# written in full. The width and the height are numbers, never file names:
# nothing is offered for them.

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
    local maxval='^--?m(a(x(v(al?)?)?)?)?$'
    # Whether the word at the cursor is the value of -maxval, and whether
    # "--" ended the options. -plain, -help and -version are taken out of
    # the line before -maxval reads its value, so they do not count as one.
    local i word pending=
    for ((i = 1; i < count - 1; i++)); do
        word=${words[i]}
        if [[ $pending ]]; then
            case $word in
                -plain | --plain | -help | --help | -version | --version) ;;
                *) pending= ;;
            esac
            continue
        fi
        [[ $word == -- ]] && return
        [[ $word =~ $maxval ]] && pending=1
    done

    local candidates=() values=(1 255 1023 4095 65535)
    local options=(lr tb rectangle ellipse maxval plain help version)
    if [[ $pending ]]; then
        candidates=("${values[@]}")
    elif [[ $cur == -*=* ]]; then
        word=${cur%%=*}
        [[ $word =~ $maxval ]] && candidates=("${values[@]/#/$word=}")
    elif [[ $cur == --* ]]; then
        candidates=("${options[@]/#/--}")
    elif [[ $cur == -* ]]; then
        candidates=("${options[@]/#/-}")
    fi
    for word in "${candidates[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("${word#"$keep"}")
    done
} &&
    complete -F _grayramp grayramp

# ex: filetype=sh
