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
    uint32_t halfWidth = request.width >> 1;
    uint32_t halfHeight = request.height >> 1;

    // Rows, top to bottom.
    for (uint32_t row = 0; row < request.height; ++row) {
        for (uint32_t col = 0; col < request.width; ++col)
            samples[col] = rampSample(&request, halfWidth, halfHeight, row, col);
        pgm_writepgmrow(stdout, samples, request.width, request.maxval, 0);
    }

    // A failed close means the image did not arrive whole.
    pm_freerow(samples);
    pm_close(stdout);
    exit(0);
}
