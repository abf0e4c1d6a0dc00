# bash completion for grayramp                             -*- shell-script -*-
#
# Installed as share/bash-completion/completions/grayramp, where
# bash-completion loads it the first time grayramp is completed.

_grayramp()
{
    local cur prev words cword split
    _init_completion -s || return

    # The value of -maxval (written -maxval N or -maxval=N, and shortened
    # to any prefix down to -m): the common depths.
    case $prev in
        -m | -ma | -max | -maxv | -maxva | -maxval | --m | --ma | --max | --maxv | --maxva | --maxval)
            COMPREPLY=($(compgen -W '1 255 1023 4095 65535' -- "$cur"))
            return
            ;;
    esac
    $split && return

    # Options until "--"; after it, and for the width and height, nothing:
    # they are numbers, never file names.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-lr -tb -rectangle -ellipse -maxval -plain -help -version' -- "$cur"))
    fi
} &&
    complete -F _grayramp grayramp

# ex: filetype=sh
