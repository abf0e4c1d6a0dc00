# fish completion for grayramp
#
# Installed as share/fish/vendor_completions.d/grayramp.fish.
#
# The program takes its options after one hyphen or two, its own shortened
# to any unambiguous prefix (-ell, -m), and the value of -maxval as the next
# word or after "=" (-maxval 255, -m=255). -plain, -help and -version are
# written in full. fish's own option matching knows neither the prefixes
# nor "=" after a single hyphen, so one function reads the line. The width
# and the height are numbers, never file names: nothing is offered for them.

function __grayramp_complete
    set -l current (commandline -ct)
    # -m to -maxval, after one hyphen or two.
    set -l maxval '^--?m(a(x(v(al?)?)?)?)?$'
    # Whether the word at the cursor is the value of -maxval, and whether
    # "--" ended the options. -plain, -help and -version are taken out of
    # the line before -maxval reads its value, so they do not count as one.
    set -l pending 0
    for word in (commandline -opc)[2..-1]
        if test $pending = 1
            string match -qr -- '^--?(plain|help|version)$' $word; or set pending 0
            continue
        end
        test "$word" = --; and return
        string match -qr -- $maxval $word; and set pending 1
    end

    set -l values 1\tblack\ and\ white 255\t8\ bits,\ the\ default 1023\t10\ bits \
        4095\t12\ bits 65535\t16\ bits
    set -l options lr\tblack\ at\ the\ left,\ white\ at\ the\ right \
        tb\tblack\ at\ the\ top,\ white\ at\ the\ bottom \
        rectangle\twhite\ at\ the\ centre,\ black\ at\ the\ corners \
        ellipse\twhite\ at\ the\ centre,\ black\ on\ the\ ellipse \
        maxval\tthe\ white\ sample \
        plain\tthe\ plain\ \(text\)\ form \
        help\tshow\ a\ summary\ and\ exit \
        version\tshow\ the\ version\ and\ exit
    set -l candidates
    if test $pending = 1
        set candidates $values
    else if string match -q -- '-*=*' $current
        set -l option (string split -m 1 = -- $current)[1]
        string match -qr -- $maxval $option; and set candidates $option=$values
    else if string match -q -- '--*' $current
        set candidates --$options
    else if string match -q -- '-*' $current
        set candidates -$options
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
