// grayramp: writes a grayscale ramp as a PGM image on standard output.
#include <cstdlib>

#include "options.h"
#include "ramp.h"

int main(int argc, char** argv) {
    // Arguments: everything is checked before the first byte goes out.
    pgm_init(&argc, argv);
    RampRequest request;
    parseRampRequest(argc, argv, &request);

    // Header.
    pgm_writepgminit(stdout, request.width, request.height, request.maxval, 0);

    // One row buffer, reused for every row: memory does not grow with the height.
    gray* samples = (gray*)pm_allocrow(request.width, sizeof(gray));
    RampRows rows;
    rampBeginRows(&request, &rows);
    CpuPath path = pm_bestpath();

    // Rows, top to bottom; the buffer keeps the previous row's samples, so
    // a row that repeats them needs no fill.
    for (uint32_t row = 0; row < request.height; ++row) {
        if (rampRowChanges(&rows, row))
            rampFillRow(&rows, row, samples, path);
        pgm_writepgmrow(stdout, samples, request.width, request.maxval, 0);
    }

    // A failed close means the image did not arrive whole.
    rampEndRows(&rows);
    pm_freerow(samples);
    pm_close(stdout);
    exit(0);
}
