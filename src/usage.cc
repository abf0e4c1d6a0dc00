// What -help and -version print.
#include "tavro.h"

// The text is one string: the compiler joins the adjacent literals, so each line must carry its
// own \n. The ranges and the rounding repeat rules kept in the ramp code and must change with
// them; WIDTH 5 and WIDTH 4 both put the centre at column 2.
const char pm_progusage[] =
    "Usage: grayramp -lr|-tb|-rectangle|-ellipse [-maxval N] [-plain] WIDTH HEIGHT\n"
    "Write a grayscale ramp of WIDTH by HEIGHT samples as a PGM image on standard\n"
    "output.\n"
    "\n"
    "  -lr          black at the left, white at the right\n"
    "  -tb          black at the top, white at the bottom\n"
    "  -rectangle   white at the centre, falling linearly toward the corners\n"
    "  -ellipse     white at the centre, black on and outside the ellipse\n"
    "  -maxval N    the white sample, 1 to 65535 (default 255)\n"
    "  -plain       write the plain (text) form of PGM\n"
    "  -help        show this summary and exit\n"
    "  -version     show the version and exit\n"
    "\n"
    "Exactly one of -lr, -tb, -rectangle and -ellipse is needed. Options may be\n"
    "shortened while they stay unambiguous (-ell), but -plain, -help and -version\n"
    "are written in full. The centre is column WIDTH/2 and row HEIGHT/2, rounded\n"
    "down. Exit status: 0 after a complete image, 1 after an error (one line on\n"
    "standard error).\n";

// GRAYRAMP_VERSION has to be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time; a bare number or a variable would not compile.
const char pm_progversion[] = "grayramp " GRAYRAMP_VERSION "\n";
