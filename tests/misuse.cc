// A program of the family that breaks its promises to the image writer on
// purpose, one way per run: misuse CASE. It writes a 3x2 image with
// maxval 255 on standard output, except where CASE says otherwise.
#include <cstdlib>
#include <cstring>

#include "tavro.h"

const char pm_progusage[] = "Usage: misuse CASE\n";
const char pm_progversion[] = "misuse 1\n";

int main(int argc, char** argv) {
    pgm_init(&argc, argv);
    const char* what = argc > 1 ? argv[1] : "";
    gray row[4] = {0, 128, 255, 7};
    if (strcmp(what, "row-before-header") == 0)
        pgm_writepgmrow(stdout, row, 3, 255, 0);
    pgm_writepgminit(stdout, 3, 2, 255, 0);
    if (strcmp(what, "second-header") == 0)
        pgm_writepgminit(stdout, 3, 2, 255, 0);
    if (strcmp(what, "repeat-first") == 0)
        pgm_repeatrow(stdout);
    if (strcmp(what, "other-stream") == 0)
        pgm_writepgmrow(stderr, row, 3, 255, 0);
    pgm_writepgmrow(stdout, row, strcmp(what, "wider") == 0 ? 4 : 3,
                    strcmp(what, "other-maxval") == 0 ? 256 : 255, 0);
    if (strcmp(what, "fewer") != 0)
        pgm_repeatrow(stdout);
    if (strcmp(what, "more") == 0)
        pgm_writepgmrow(stdout, row, 3, 255, 0);
    if (strcmp(what, "more-repeated") == 0)
        pgm_repeatrow(stdout);
    pm_close(stdout);
    exit(0);
}
