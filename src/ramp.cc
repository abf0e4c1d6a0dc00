#include "ramp.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <limits>

// The rectangle and ellipse samples are defined by IEEE double arithmetic
// with every operation rounded on its own, and the rounding shows in the
// output (the 10x10 ellipse has 50 at row 1, column 3, where exact
// arithmetic gives 51). A platform that carries doubles in a wider format
// would give other images: FLT_EVAL_METHOD 0 and 1 both evaluate double
// expressions in double. The build selects SSE2 arithmetic where the x87
// would widen them, and switches off contraction into fused multiply-adds
// (-ffp-contract=off) for the same reason.
static_assert(FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1,
              "double expressions must be evaluated in double precision, not wider: on 32-bit "
              "x86, build with -msse2 -mfpmath=sse");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");

// (pos * maxval) / (size - 1), dropping the fraction. The product is formed
// in 64 bits: in 32 it wraps once pos * maxval reaches 2^32, which with
// maxval 65535 happens first at pos 65538, in a ramp of 65539 samples.
static inline gray linearLevel(uint32_t pos, uint32_t maxval, uint32_t size) {
    uint64_t divisor = size > 1 ? size - 1 : 1;
    return (gray)((uint64_t)pos * maxval / divisor);
}

// How far pos lies from center, relative to center: 0 at the centre, 1 at
// the first line. A half-size of 0 means an image one line across, whose
// only line is the centre, so its distance is 0 (the ratio itself would be
// 0/0). The difference is taken in 64 bits so that it cannot overflow
// however large the image.
static inline double relativeDistance(uint32_t center, uint32_t pos) {
    if (center == 0)
        return 0.0;
    int64_t difference = (int64_t)center - (int64_t)pos;
    if (difference < 0)
        difference = -difference;
    return (double)difference / (double)center;
}

// maxval less the mean of the two relative distances times maxval. Every
// result lies in [0, maxval] (y and x are at most 1), so the conversion
// through int32 truncates toward zero exactly and vectorises.
static inline gray rectangleLevel(double y, double x, double maxval) {
    double t = (y + x) * 0.5;
    return (gray)(int32_t)(maxval - t * maxval);
}

// maxval less v times maxval, where v = y*y + x*x counts as 1 beyond 1.
// Written "1 < v ? 1 : v" so that the compiler can use a vector minimum
// with the same meaning.
static inline gray ellipseLevel(double yy, double xx, double maxval) {
    double v = yy + xx;
    v = 1.0 < v ? 1.0 : v;
    return (gray)(int32_t)(maxval - v * maxval);
}

// ellipseLevel in a form that vectorises: the compiler will not turn the
// comparison of doubles into a vector minimum, but clamps an int32 at 0
// readily. The two agree everywhere. Where v <= 1 they do the same
// operations. Where v > 1, rounding is monotone, so v * maxval rounds to
// at least 1 * maxval = maxval, and maxval - v * maxval to at most 0,
// which truncates to at most 0 and is clamped to 0: the sample that v = 1
// gives. v is at most 2, so the int32 conversion cannot overflow.
static inline gray ellipseLevelClamped(double yy, double xx, double maxval) {
    double v = yy + xx;
    int32_t level = (int32_t)(maxval - v * maxval);
    return (gray)(level < 0 ? 0 : level);
}

gray rampSample(const RampRequest* request, uint32_t halfWidth, uint32_t halfHeight, uint32_t row,
                uint32_t col) {
    double maxval = request->maxval;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        return linearLevel(col, request->maxval, request->width);
    case RAMP_TOP_BOTTOM:
        return linearLevel(row, request->maxval, request->height);
    case RAMP_RECTANGLE:
        return rectangleLevel(relativeDistance(halfHeight, row), relativeDistance(halfWidth, col),
                              maxval);
    case RAMP_ELLIPSE: {
        double y = relativeDistance(halfHeight, row);
        double x = relativeDistance(halfWidth, col);
        return ellipseLevel(y * y, x * x, maxval);
    }
    }
    pm_error("INTERNAL ERROR - unknown ramp kind %u", (unsigned)request->kind);
}

void rampBeginRows(const RampRequest* request, RampRows* rows) {
    rows->request = *request;
    rows->halfWidth = request->width >> 1;
    rows->halfHeight = request->height >> 1;
    rows->columnTerm = nullptr;
    if (request->kind != RAMP_RECTANGLE && request->kind != RAMP_ELLIPSE)
        return;
    // Columns 0 to halfWidth: the rest of a row mirrors them. The table is
    // ours, not the user's, so a refusal is told in terms of what the user
    // asked for: the width.
    rows->columnTerm = (double*)calloc((size_t)rows->halfWidth + 1, sizeof(double));
    if (rows->columnTerm == nullptr)
        pm_error("Not enough memory for an image %u samples wide", request->width);
    for (uint32_t col = 0; col <= rows->halfWidth; ++col) {
        double x = relativeDistance(rows->halfWidth, col);
        rows->columnTerm[col] = request->kind == RAMP_ELLIPSE ? x * x : x;
    }
}

// One row, written once and compiled for every code path. Each sample goes
// through the same operations on the same operands as in rampSample, so the
// paths agree with it bit for bit.
static inline __attribute__((always_inline)) void fillRow(const RampRows* rows, uint32_t row,
                                                          gray* __restrict samples) {
    const RampRequest* request = &rows->request;
    uint32_t width = request->width;
    double maxval = request->maxval;
    const double* __restrict columnTerm = rows->columnTerm;
    uint32_t half = rows->halfWidth;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        for (uint32_t col = 0; col < width; ++col)
            samples[col] = linearLevel(col, request->maxval, width);
        return;
    case RAMP_TOP_BOTTOM: {
        gray level = linearLevel(row, request->maxval, request->height);
        for (uint32_t col = 0; col < width; ++col)
            samples[col] = level;
        return;
    }
    case RAMP_RECTANGLE: {
        double y = relativeDistance(rows->halfHeight, row);
        for (uint32_t col = 0; col <= half; ++col)
            // The analyser does not see that rampBeginRows made the table
            // for this kind. NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
            samples[col] = rectangleLevel(y, columnTerm[col], maxval);
        break;
    }
    case RAMP_ELLIPSE: {
        double y = relativeDistance(rows->halfHeight, row);
        double yy = y * y;
        for (uint32_t col = 0; col <= half; ++col)
            // As above. NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
            samples[col] = ellipseLevelClamped(yy, columnTerm[col], maxval);
        break;
    }
    }
    // A rectangle or ellipse sample depends on its column only through the
    // distance from the centre column, so the columns right of the centre
    // mirror those left of it, and only columns 0 to half are computed.
    const gray* __restrict left = samples;
    gray* __restrict right = samples + half + 1;
    size_t count = width - half - 1;
    for (size_t i = 0; i < count; ++i)
        right[i] = left[(size_t)half - 1 - i];
}

// fillRow straight into the raster's bytes, for the rectangle and the
// ellipse: the same samples from the same operations. A row of 20000 is
// 20 KB as bytes, where as gray it is 80 KB that is filled, mirrored and
// read again by the packer; the fill and the packing cost about 1.5 times
// as much as this at 8 bits and 1.1 to 1.2 times at 16 (fill_bench, on
// AVX2 and the baseline).
template <bool Wide>
static inline __attribute__((always_inline)) void fillRawRowAs(const RampRows* rows, uint32_t row,
                                                               unsigned char* __restrict out) {
    const RampRequest* request = &rows->request;
    uint32_t width = request->width;
    double maxval = request->maxval;
    const double* __restrict columnTerm = rows->columnTerm;
    uint32_t half = rows->halfWidth;
    double y = relativeDistance(rows->halfHeight, row);
    if (request->kind == RAMP_RECTANGLE) {
        for (uint32_t col = 0; col <= half; ++col)
            // As in fillRow. NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
            pgm_putrawsample(out, col, rectangleLevel(y, columnTerm[col], maxval), Wide);
    } else {
        double yy = y * y;
        for (uint32_t col = 0; col <= half; ++col)
            // As in fillRow. NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
            pgm_putrawsample(out, col, ellipseLevelClamped(yy, columnTerm[col], maxval), Wide);
    }
    // The mirror, as in fillRow, of bytes: eight at a time, reversed as a
    // word (a byte swap, one instruction on most targets; the baseline
    // vectorises no byte-by-byte reversal), then the rest a sample at a
    // time. The swap reverses the bytes in memory whatever the byte order.
    size_t sampleBytes = Wide ? 2 : 1;
    size_t count = (width - half - 1) * sampleBytes;
    const unsigned char* __restrict left = out;
    unsigned char* __restrict right = out + ((size_t)half + 1) * sampleBytes;
    size_t end = (size_t)half * sampleBytes;  // left[end - 1] is the first byte mirrored
    size_t done = 0;
    for (; done + 8 <= count; done += 8) {
        uint64_t word;
        memcpy(&word, left + end - done - 8, 8);
        word = __builtin_bswap64(word);
        if (Wide)  // the pairs' order reversed, each pair kept as it was
            word = (word >> 8 & 0x00ff00ff00ff00ffu) | (word & 0x00ff00ff00ff00ffu) << 8;
        memcpy(right + done, &word, 8);
    }
    for (; done < count; done += sampleBytes) {
        right[done] = left[end - done - sampleBytes];
        if (Wide)
            right[done + 1] = left[end - done - 1];
    }
}

bool rampRowChanges(const RampRows* rows, uint32_t row) {
    const RampRequest* request = &rows->request;
    if (row == 0)
        return true;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        return false;
    case RAMP_TOP_BOTTOM:
        return linearLevel(row, request->maxval, request->height) !=
               linearLevel(row - 1, request->maxval, request->height);
    case RAMP_RECTANGLE:
    case RAMP_ELLIPSE:
        return true;
    }
    return true;
}

bool rampRowUniform(const RampRows* rows, uint32_t row, gray* level) {
    const RampRequest* request = &rows->request;
    if (request->kind != RAMP_TOP_BOTTOM)
        return false;
    *level = linearLevel(row, request->maxval, request->height);
    return true;
}

void rampFillRow(const RampRows* rows, uint32_t row, gray* samples, CpuPath path) {
    pm_onpath<fillRow>(path, rows, row, samples);
}

void rampFillRawRow(const RampRows* rows, uint32_t row, unsigned char* bytes, CpuPath path) {
    RampKind kind = rows->request.kind;
    if (kind != RAMP_RECTANGLE && kind != RAMP_ELLIPSE)
        pm_error("INTERNAL ERROR - a raw row of a ramp of kind %u", (unsigned)kind);
    if (rows->request.maxval > 255)
        pm_onpath<fillRawRowAs<true>>(path, rows, row, bytes);
    else
        pm_onpath<fillRawRowAs<false>>(path, rows, row, bytes);
}

void rampEndRows(RampRows* rows) {
    free(rows->columnTerm);
    rows->columnTerm = nullptr;
}

void rampWriteImage(FILE* file, const RampRequest* request) {
    // Header.
    pgm_writepgminit(file, request->width, request->height, request->maxval, 0);

    // One row buffer, reused for every row: memory does not grow with the height.
    gray* samples = (gray*)pm_allocrow(request->width, sizeof(gray));
    RampRows rows;
    rampBeginRows(request, &rows);
    CpuPath path = pm_bestpath();
    // The rectangle and the ellipse are made as the raster's bytes.
    bool rawRows = request->kind == RAMP_RECTANGLE || request->kind == RAMP_ELLIPSE;

    // Rows, top to bottom. A row that repeats the one above is neither
    // computed nor packed again, and a row of one value is packed from it.
    for (uint32_t row = 0; row < request->height; ++row) {
        gray level;
        if (!rampRowChanges(&rows, row)) {
            pgm_repeatrow(file);
        } else if (rampRowUniform(&rows, row, &level)) {
            pgm_writeuniformrow(file, request->width, level, request->maxval);
        } else if (rawRows) {
            unsigned char* bytes = pgm_beginrawrow(file, request->width, request->maxval);
            rampFillRawRow(&rows, row, bytes, path);
            pgm_endrawrow(file);
        } else {
            rampFillRow(&rows, row, samples, path);
            pgm_writepgmrow(file, samples, request->width, request->maxval, 0);
        }
    }

    rampEndRows(&rows);
    pm_freerow(samples);
}
