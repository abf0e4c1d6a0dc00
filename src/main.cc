// grayramp: writes a grayscale ramp as a PGM image on standard output.
#include <cstdlib>

#include "options.h"
#include "ramp.h"

int main(int argc, char** argv) {
    // Arguments: everything is checked before the first byte goes out.
    pgm_init(&argc, &argv);
    RampRequest request;
    parseRampRequest(argc, argv, &request);

    // The image: the header, then the rows, each made as the raster's bytes.
    rampWriteImage(stdout, &request);

    // A failed close means the image did not arrive whole.
    pm_close(stdout);
    exit(0);
}
