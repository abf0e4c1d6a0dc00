// Decodes the PGM images that the tests read back, checking everything a
// strict reader would.
#pragma once

#include <string>
#include <vector>

// A decoded PGM image, binary or plain.
struct Pgm {
    bool valid = false;  // the whole image decoded
    unsigned width = 0, height = 0, maxval = 0;
    std::vector<unsigned> samples;  // row after row
    std::string error;              // why it is not valid
};
Pgm decodePgm(const std::string& bytes);
