// The ramp images and the rule that gives every sample its value.
#pragma once

#include <cstdint>

#include "cpupath.h"
#include "tavro.h"

enum RampKind : uint32_t {
    RAMP_LEFT_RIGHT = 0,  // -lr: black at the left, white at the right
    RAMP_TOP_BOTTOM = 1,  // -tb: black at the top, white at the bottom
    RAMP_RECTANGLE = 2,   // -rectangle: white at the centre, falling linearly
    RAMP_ELLIPSE = 3,     // -ellipse: white at the centre, black on and outside the ellipse
};

// The validated command line.
struct RampRequest {
    RampKind kind;    // which ramp
    uint32_t width;   // samples per row, at least 1
    uint32_t height;  // rows, at least 1
    uint32_t maxval;  // the white sample, 1 to 65535
};

// The value of the sample at row (0 at the top) and col (0 at the left).
// halfWidth and halfHeight are width and height shifted right by one bit:
// the column and row of the centre of the rectangle and the ellipse.
gray rampSample(const RampRequest* request, uint32_t halfWidth, uint32_t halfHeight, uint32_t row,
                uint32_t col);

// What filling a whole row needs, worked out once before the first row so
// that a row costs no division.
struct RampRows {
    RampRequest request;  // the image
    uint32_t halfWidth;   // the centre column
    uint32_t halfHeight;  // the centre row
    double* columnTerm;   // columns 0 to halfWidth: x (rectangle) or x*x (ellipse); null otherwise
};

void rampBeginRows(const RampRequest* request, RampRows* rows);

// Fills samples[0..width) with row's samples, exactly as rampSample gives
// them, on the given code path.
void rampFillRow(const RampRows* rows, uint32_t row, gray* samples, CpuPath path);

// Fills bytes with row's samples of a rectangle or an ellipse in the binary
// raster's layout (one byte a sample when maxval is below 256, otherwise
// two, most significant first): the bytes of rampFillRow's samples packed.
void rampFillRawRow(const RampRows* rows, uint32_t row, unsigned char* bytes, CpuPath path);

// Whether row's samples may differ from those of the row above it. A
// left-to-right row is the same in every row, and a top-to-bottom row
// changes only where its level does, so most rows need no fill at all.
bool rampRowChanges(const RampRows* rows, uint32_t row);

// Whether all of row's samples are equal, as in a top-to-bottom ramp, and
// if so, their value in *level.
bool rampRowUniform(const RampRows* rows, uint32_t row, gray* level);

void rampEndRows(RampRows* rows);

// Writes the whole image of request on file: the header, then every row
// from top to bottom, computed into one buffer that is reused for every
// row. The caller closes file.
void rampWriteImage(FILE* file, const RampRequest* request);
