# fish completion for grayramp
#
# Installed as share/fish/vendor_completions.d/grayramp.fish, a folder
# that fish reads under /usr, under ~/.local and under each folder of
# XDG_DATA_DIRS.
#
# The program takes its options after one hyphen or two, its own shortened
# to any unambiguous prefix (-ell, -m), and the value of -maxval as the next
# word or after "=" (-maxval 255, -m=255). -plain, -help and -version are
# written in full. Only what can still be given is offered: no ramp once
# one is on the line, no other option twice, no option after "--". The
# words before the cursor are read, not those after it. fish's own option
# matching knows neither the prefixes nor "=" after a single hyphen, so one
# function reads the line. The width and the height are numbers, never
# file names: nothing is offered for them.

function __grayramp_complete
    set -l current (commandline -ct)
    # -m to -maxval, after one hyphen or two.
    set -l maxval '^--?m(a(x(v(al?)?)?)?)?$'
    set -l family '^--?(plain|help|version)$'
    set -l options lr\tblack\ at\ the\ left,\ white\ at\ the\ right \
        tb\tblack\ at\ the\ top,\ white\ at\ the\ bottom \
        rectangle\twhite\ at\ the\ centre,\ falling\ toward\ the\ corners \
        ellipse\twhite\ at\ the\ centre,\ black\ on\ the\ ellipse \
        maxval\tthe\ white\ sample \
        plain\tthe\ plain\ \(text\)\ form \
        help\tshow\ a\ summary\ and\ exit \
        version\tshow\ the\ version\ and\ exit
    set -l values 1\tblack\ and\ white 255\t8\ bits,\ the\ default 1023\t10\ bits \
        4095\t12\ bits 65535\t16\ bits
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
    set -l pending 0
    set -l ruled
    for word in (commandline -opc)[2..-1]
        if test $pending = 1; and not string match -qr -- $family $word
            set pending 0
            continue
        end
        test "$word" = --; and return
        string match -q -- '-?*' $word; or continue
        set -l name (string replace -r -- '^--?' '' $word | string split -m 1 = -f 1)
        test -n "$name"; or continue
        for option in (string split -f 1 \t -- $options)
            string match -qr -- '^'(string escape --style=regex -- $name) $option; or continue
            switch $option
                case lr tb rectangle ellipse
                    set -a ruled lr tb rectangle ellipse
                case '*'
                    set -a ruled $option
            end
        end
        string match -qr -- $maxval $word; and set pending 1
    end
    set -l offered
    for option in $options
        contains -- (string split -f 1 \t -- $option) $ruled; or set -a offered $option
    end

    set -l candidates
    if test $pending = 1
        set candidates $values
    else if string match -q -- '-*=*' $current
        set -l option (string split -m 1 = -- $current)[1]
        string match -qr -- $maxval $option; and not contains maxval $ruled
        and set candidates $option=$values
    else if string match -q -- '--*' $current
        set candidates --$offered
    else if string match -q -- '-*' $current
        set candidates -$offered
    end
    # Only the candidates that begin with the word: fish would otherwise
    # match them anywhere in it, and offer -maxval for -x.
    for candidate in $candidates
        if string match -qr -- '^'(string escape --style=regex -- $current) $candidate
            printf '%s\n' $candidate
        end
    end
end

complete -c grayramp -f -a '(__grayramp_complete)'
