// The ramp images and the rule that gives every sample its value.
#pragma once

#include <cstdint>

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

// Whether a ramp of kind falls away from a centre column, so that the right
// half of every row mirrors its left half: the rectangle and the ellipse.
bool rampMirrored(RampKind kind);

// What making a row needs, worked out once before the first row: the centre,
// and for the mirrored ramps up to 65536 samples wide each column's term,
// so that a row made column by column divides once (for its own distance)
// rather than once a sample. A -tb row divides once too, and a -lr row once
// a run of equal levels or once a part, stepping from column to column;
// where a row is one part, -lr's is made once an image and a -tb level
// once, so that a -tb image makes min(height, maxval + 1) rows.
struct RampRows {
    RampRequest request;  // the image
    uint32_t halfWidth;   // the centre column
    uint32_t halfHeight;  // the centre row
    double* columnTerm;   // mirrored ramps up to 65536 samples wide: x (rectangle) or x*x
                          // (ellipse) of columns 0 to halfWidth; null otherwise
};

void rampBeginRows(const RampRequest* request, RampRows* rows);

// Fills bytes with count samples of row, from column first on, as the
// binary raster's bytes, exactly as rampSample gives them: count samples
// of pgm_samplebytes(maxval) bytes.
void rampFillPart(const RampRows* rows, uint32_t row, uint32_t first, uint32_t count,
                  unsigned char* bytes);

// How many of the rows below row have row's samples: the rest of the image
// for a left-to-right ramp, the rows of the same level for a top-to-bottom
// one, none for the others.
uint32_t rampRepeats(const RampRows* rows, uint32_t row);

void rampEndRows(RampRows* rows);

// The header of request's image on file, and what its rows need.
void rampBeginImage(FILE* file, const RampRequest* request, RampRows* rows);

// Makes row and appends it to the image, a part at a time; returns whether
// it went in one part, which pgm_repeatrow can then repeat.
bool rampWriteRow(FILE* file, const RampRows* rows, uint32_t row);

// Writes the whole image of request on file: the header, then every row
// from top to bottom, each made straight as the raster's bytes in the
// output buffer (for the plain form, in a part of its own, then as
// digits), a part at a time, or, where it repeats the row above and went
// in one part, repeated. The caller closes file.
void rampWriteImage(FILE* file, const RampRequest* request);
