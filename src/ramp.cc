#include "ramp.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "cpupath.h"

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
// 0/0). The difference is the larger less the smaller, which cannot wrap
// however large the image, and is a 32-bit number: its conversion to
// double, exact, vectorises where a 64-bit one would not.
static inline double relativeDistance(uint32_t center, uint32_t pos) {
    if (center == 0)
        return 0.0;
    uint32_t difference = center > pos ? center - pos : pos - center;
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
// The level is clamped at 0 rather than v at 1, which the compiler turns
// into a vector maximum of int32s where it makes no vector minimum of
// doubles, and which gives the same sample: where v <= 1 the operations
// are the same; where v > 1, rounding is monotone, so v * maxval rounds to
// at least 1 * maxval = maxval, and maxval - v * maxval to at most 0,
// which truncates to at most 0 and is clamped to 0, the sample that v = 1
// gives. v is at most 2, so the int32 conversion cannot overflow.
static inline gray ellipseLevel(double yy, double xx, double maxval) {
    double v = yy + xx;
    int32_t level = (int32_t)(maxval - v * maxval);
    return (gray)(level < 0 ? 0 : level);
}

// What a mirrored ramp makes of an axis's relative distance: the distance
// itself for the rectangle, its square for the ellipse.
static inline double axisTerm(RampKind kind, double distance) {
    return kind == RAMP_ELLIPSE ? distance * distance : distance;
}

// A mirrored ramp's level from the terms of its row and its column.
static inline gray mirroredLevel(RampKind kind, double rowTerm, double columnTerm, double maxval) {
    return kind == RAMP_ELLIPSE ? ellipseLevel(rowTerm, columnTerm, maxval)
                                : rectangleLevel(rowTerm, columnTerm, maxval);
}

gray rampSample(const RampRequest* request, uint32_t halfWidth, uint32_t halfHeight, uint32_t row,
                uint32_t col) {
    RampKind kind = request->kind;
    switch (kind) {
    case RAMP_LEFT_RIGHT:
        return linearLevel(col, request->maxval, request->width);
    case RAMP_TOP_BOTTOM:
        return linearLevel(row, request->maxval, request->height);
    case RAMP_RECTANGLE:
    case RAMP_ELLIPSE:
        return mirroredLevel(kind, axisTerm(kind, relativeDistance(halfHeight, row)),
                             axisTerm(kind, relativeDistance(halfWidth, col)), request->maxval);
    }
    pm_error("INTERNAL ERROR - unknown ramp kind %u", (unsigned)kind);
}

bool rampMirrored(RampKind kind) { return kind == RAMP_RECTANGLE || kind == RAMP_ELLIPSE; }

// The widest row whose column terms are kept, in a table of at most
// 256 KiB: its rows, in one part or in several, are made from the table.
// A wider row computes each column's term for every row, as rampSample
// does, so that the memory does not grow with the width.
constexpr uint32_t TABLE_WIDTH = 65536;

void rampBeginRows(const RampRequest* request, RampRows* rows) {
    rows->request = *request;
    rows->halfWidth = request->width >> 1;
    rows->halfHeight = request->height >> 1;
    rows->columnTerm = nullptr;
    if (!rampMirrored(request->kind) || request->width > TABLE_WIDTH)
        return;
    // Columns 0 to halfWidth: the rest of a row mirrors them.
    rows->columnTerm = (double*)pm_allocrow(rows->halfWidth + 1, sizeof(double));
    for (uint32_t col = 0; col <= rows->halfWidth; ++col)
        rows->columnTerm[col] = axisTerm(request->kind, relativeDistance(rows->halfWidth, col));
}

// A rectangle or ellipse sample depends on its column only through the
// distance from the centre column, so the columns right of the centre
// mirror those left of it: out[half + 1 + i] is out[half - 1 - i]. Eight
// bytes at a time, reversed as a word (a byte swap, one instruction on
// most targets; the baseline vectorises no byte-by-byte reversal), then
// the rest a byte at a time; two-byte samples a sample at a time, the
// compiler reverses their order in vectors of its own. The swap reverses
// the bytes in memory whatever the byte order.
template <bool Wide>
static inline __attribute__((always_inline)) void mirrorRow(unsigned char* __restrict out,
                                                            uint32_t width, uint32_t half) {
    size_t count = width - half - 1;
    const unsigned char* __restrict left = out;
    if (Wide) {
        unsigned char* __restrict right = out + 2 * ((size_t)half + 1);
        for (size_t i = 0; i < count; ++i) {
            uint16_t sample;
            memcpy(&sample, left + 2 * ((size_t)half - 1 - i), 2);
            memcpy(right + 2 * i, &sample, 2);
        }
        return;
    }
    unsigned char* __restrict right = out + half + 1;
    size_t done = 0;
    for (; done + 8 <= count; done += 8) {
        uint64_t word;
        memcpy(&word, left + half - done - 8, 8);
        word = __builtin_bswap64(word);
        memcpy(right + done, &word, 8);
    }
    for (; done < count; ++done)
        right[done] = left[half - 1 - done];
}

// Reverses the order of the n samples at bytes, in place: eight bytes at a
// time from both ends, reversed as words, then the middle a byte at a time;
// two-byte samples a sample at a time.
template <bool Wide>
static inline __attribute__((always_inline)) void reverseSamples(unsigned char* bytes, size_t n) {
    if (Wide) {
        for (size_t i = 0; i < n / 2; ++i) {
            uint16_t front, back;
            memcpy(&front, bytes + 2 * i, 2);
            memcpy(&back, bytes + 2 * (n - 1 - i), 2);
            memcpy(bytes + 2 * i, &back, 2);
            memcpy(bytes + 2 * (n - 1 - i), &front, 2);
        }
        return;
    }
    size_t low = 0, high = n;
    for (; high - low >= 16; low += 8, high -= 8) {
        uint64_t front, back;
        memcpy(&front, bytes + low, 8);
        memcpy(&back, bytes + high - 8, 8);
        front = __builtin_bswap64(front);
        back = __builtin_bswap64(back);
        memcpy(bytes + low, &back, 8);
        memcpy(bytes + high - 8, &front, 8);
    }
    for (; high - low >= 2; ++low, --high) {
        unsigned char front = bytes[low];
        bytes[low] = bytes[high - 1];
        bytes[high - 1] = front;
    }
}

// Columns first to end - 1 of a mirrored ramp's row from the column
// table: a column right of the centre has the term of the column as far
// left of it.
template <bool Wide, RampKind Kind>
static inline __attribute__((always_inline)) void fillFromTable(const RampRows* rows,
                                                                double rowTerm, uint32_t first,
                                                                uint32_t end,
                                                                unsigned char* __restrict out) {
    double maxval = rows->request.maxval;
    const double* __restrict columnTerm = rows->columnTerm;
    uint32_t half = rows->halfWidth;
    uint32_t leftEnd = end < half + 1 ? end : half + 1;
    // The analyser does not see that rampBeginRows made the table for
    // these kinds. NOLINTBEGIN(clang-analyzer-core.NullDereference)
    size_t left = first < leftEnd ? leftEnd - first : 0;
    const double* __restrict terms = columnTerm + first;
    for (size_t i = 0; i < left; ++i)
        pgm_putrawsample(out, i, mirroredLevel(Kind, rowTerm, terms[i], maxval), Wide);
    // The right side holds the samples of the columns as far left of the
    // centre, in the other order: they are made in their own order, from
    // the table, and then reversed in place.
    size_t start = first + left;
    size_t right = end - start;
    const double* __restrict mirror = columnTerm + (2 * (size_t)half + 1 - end);
    for (size_t i = 0; i < right; ++i)
        pgm_putrawsample(out, left + i, mirroredLevel(Kind, rowTerm, mirror[i], maxval), Wide);
    reverseSamples<Wide>(out + left * (Wide ? 2 : 1), right);
    // NOLINTEND(clang-analyzer-core.NullDereference)
}

// Columns first to first + count - 1 of a mirrored ramp's row: a whole
// row from the table, its left half and then their mirror; a part of a
// row from the table; a part of a row too wide for the table, each
// column's term computed as rampSample computes it.
template <bool Wide, RampKind Kind>
static inline __attribute__((always_inline)) void fillMirrored(const RampRows* rows, uint32_t row,
                                                               uint32_t first, uint32_t count,
                                                               unsigned char* __restrict out) {
    uint32_t half = rows->halfWidth;
    double rowTerm = axisTerm(Kind, relativeDistance(rows->halfHeight, row));
    if (rows->columnTerm != nullptr) {
        if (count < rows->request.width) {
            fillFromTable<Wide, Kind>(rows, rowTerm, first, first + count, out);
            return;
        }
        fillFromTable<Wide, Kind>(rows, rowTerm, 0, half + 1, out);
        mirrorRow<Wide>(out, rows->request.width, half);
        return;
    }
    double maxval = rows->request.maxval;
    for (uint32_t col = 0; col < count; ++col) {
        double columnTerm = axisTerm(Kind, relativeDistance(half, first + col));
        pgm_putrawsample(out, col, mirroredLevel(Kind, rowTerm, columnTerm, maxval), Wide);
    }
}

// Columns first to first + count - 1 of a -lr row: linearLevel of each
// without a division each. From one column to the next, col * maxval grows
// by maxval, so its quotient by the divisor grows by maxval's quotient,
// and by one more where the remainders carry: the same integers, exactly.
// Where the divisor is at least four times maxval, the level holds for
// runs of four columns or more, each ending where the remainder reaches
// the divisor: a run is filled as one value (a memset, for one byte a
// sample), for a division a run.
template <bool Wide>
static inline __attribute__((always_inline)) void fillLinear(const RampRequest* request,
                                                             uint32_t first, uint32_t count,
                                                             unsigned char* __restrict out) {
    uint64_t maxval = request->maxval;
    uint64_t divisor = request->width > 1 ? request->width - 1 : 1;
    uint64_t product = (uint64_t)first * maxval;
    uint64_t level = product / divisor, rest = product % divisor;
    if (divisor >= 4 * maxval) {
        for (uint32_t col = 0; col < count;) {
            // The columns until rest + n * maxval reaches the divisor.
            uint64_t run = (divisor - rest + maxval - 1) / maxval;
            uint32_t n = run < count - col ? (uint32_t)run : count - col;
            unsigned char* __restrict runBytes = out + (size_t)col * (Wide ? 2 : 1);
            for (size_t i = 0; i < n; ++i)
                pgm_putrawsample(runBytes, i, (gray)level, Wide);
            col += n;
            rest += n * maxval;
            if (rest >= divisor) {
                rest -= divisor;
                ++level;
            }
        }
        return;
    }
    uint64_t stepLevel = maxval / divisor, stepRest = maxval % divisor;
    for (uint32_t col = 0; col < count; ++col) {
        pgm_putrawsample(out, col, (gray)level, Wide);
        level += stepLevel;
        rest += stepRest;
        if (rest >= divisor) {
            rest -= divisor;
            ++level;
        }
    }
}

// A part of a row of any kind as the raster's bytes, written once and
// compiled for every code path. Each sample of -tb, the rectangle and the
// ellipse goes through the same operations on the same operands as in
// rampSample, and -lr's integers are rampSample's, so the paths agree
// with it bit for bit.
template <bool Wide>
static inline __attribute__((always_inline)) void fillPartAs(const RampRows* rows, uint32_t row,
                                                             uint32_t first, uint32_t count,
                                                             unsigned char* __restrict out) {
    const RampRequest* request = &rows->request;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        fillLinear<Wide>(request, first, count, out);
        return;
    case RAMP_TOP_BOTTOM: {
        gray level = linearLevel(row, request->maxval, request->height);
        for (uint32_t col = 0; col < count; ++col)
            pgm_putrawsample(out, col, level, Wide);
        return;
    }
    case RAMP_RECTANGLE:
        fillMirrored<Wide, RAMP_RECTANGLE>(rows, row, first, count, out);
        return;
    case RAMP_ELLIPSE:
        fillMirrored<Wide, RAMP_ELLIPSE>(rows, row, first, count, out);
        return;
    }
}

void rampFillPart(const RampRows* rows, uint32_t row, uint32_t first, uint32_t count,
                  unsigned char* bytes) {
    if (pgm_samplebytes(rows->request.maxval) == 2)
        pm_onpath<fillPartAs<true>>(rows, row, first, count, bytes);
    else
        pm_onpath<fillPartAs<false>>(rows, row, first, count, bytes);
}

uint32_t rampRepeats(const RampRows* rows, uint32_t row) {
    const RampRequest* request = &rows->request;
    uint32_t last = request->height - 1;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        return last - row;
    case RAMP_TOP_BOTTOM: {
        // The rows of row's level are those whose r * maxval lies in
        // [level * d, (level + 1) * d), the last of them ((level + 1) * d
        // - 1) / maxval, with d the divisor of linearLevel.
        uint64_t divisor = request->height > 1 ? request->height - 1 : 1;
        uint64_t level = linearLevel(row, request->maxval, request->height);
        uint64_t lastOfLevel = ((level + 1) * divisor - 1) / request->maxval;
        return (uint32_t)(lastOfLevel < last ? lastOfLevel : last) - row;
    }
    case RAMP_RECTANGLE:
    case RAMP_ELLIPSE:
        return 0;
    }
    return 0;
}

void rampEndRows(RampRows* rows) {
    pm_freerow(rows->columnTerm);
    rows->columnTerm = nullptr;
}

void rampBeginImage(FILE* file, const RampRequest* request, RampRows* rows) {
    pgm_writepgminit(file, request->width, request->height, request->maxval, 0);
    rampBeginRows(request, rows);
}

bool rampWriteRow(FILE* file, const RampRows* rows, uint32_t row) {
    uint32_t width = rows->request.width;
    uint32_t done = 0;
    uint32_t parts = 0;
    do {
        uint32_t room;
        unsigned char* bytes = pgm_beginrawpart(file, width, rows->request.maxval, &room);
        rampFillPart(rows, row, done, room, bytes);
        pgm_endrawpart(file, room);
        done += room;
        ++parts;
    } while (done < width);
    return parts == 1;
}

void rampWriteImage(FILE* file, const RampRequest* request) {
    RampRows rows;
    rampBeginImage(file, request, &rows);
    // Rows, top to bottom: each run of equal rows is made once and then
    // repeated, where the row went in one part; a row in parts is made
    // again. The last row is height - 1, so row + repeats + 1 cannot wrap.
    for (uint32_t row = 0; row < request->height;) {
        uint32_t repeats = 0;
        if (rampWriteRow(file, &rows, row))
            repeats = rampRepeats(&rows, row);
        if (repeats > 0)
            pgm_repeatrow(file, repeats);
        row += repeats + 1;
    }
    rampEndRows(&rows);
}
