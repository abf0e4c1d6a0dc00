#include "ramp.h"

#include <cfloat>
#include <cmath>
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

// How far a line lies from center, difference lines away, relative to
// center: 0 at the centre, 1 at the first line. A half-size of 0 means an
// image one line across, whose only line is the centre, so its distance is
// 0 (the ratio itself would be 0/0). The difference is a 32-bit number,
// the larger less the smaller, which cannot wrap however large the image;
// it comes as a double, which holds it exactly.
static inline double relativeDistance(uint32_t center, double difference) {
    if (center == 0)
        return 0.0;
    return difference / (double)center;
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

// The lines between pos and center.
static inline uint32_t lineDifference(uint32_t center, uint32_t pos) {
    return center > pos ? center - pos : pos - center;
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
        return mirroredLevel(kind,
                             axisTerm(kind, relativeDistance(halfHeight,
                                                             lineDifference(halfHeight, row))),
                             axisTerm(kind,
                                      relativeDistance(halfWidth, lineDifference(halfWidth, col))),
                             request->maxval);
    }
    pm_error("INTERNAL ERROR - unknown ramp kind %u", (unsigned)kind);
}

bool rampMirrored(RampKind kind) { return kind == RAMP_RECTANGLE || kind == RAMP_ELLIPSE; }

// The widest row whose column terms are kept, in a table of 262,152 bytes
// at most: wider rows compute them as rampSample does, so that the memory
// does not grow with the width.
constexpr uint32_t TABLE_WIDTH = 65536;

void rampBeginRows(const RampRequest* request, RampRows* rows) {
    rows->request = *request;
    rows->halfWidth = request->width >> 1;
    rows->halfHeight = request->height >> 1;
    rows->columnTerm = nullptr;
    if (!rampMirrored(request->kind) || request->width > TABLE_WIDTH)
        return;
    // Columns 0 to halfWidth: no column of a row lies farther from the
    // centre than column 0.
    uint32_t half = rows->halfWidth;
    rows->columnTerm = (double*)pm_allocrow(half + 1, sizeof(double));
    for (uint32_t col = 0; col <= half; ++col)
        rows->columnTerm[col] = axisTerm(request->kind, relativeDistance(half, half - col));
}

// Along each side of the centre column, a mirrored ramp's sample is a
// non-increasing function of the column's distance from the centre: every
// operation from the distance to the sample is monotone, and rounding to
// nearest keeps it so (the distance's conversion, its division by the
// half-width, the square of a number not negative, the sum with the row's
// term, the product with maxval, the difference from maxval, the
// truncation, the clamp at 0). So a side's columns of one level are one
// run, and a run ends at the distance where the rule still gives its level
// and, one distance on, gives less: found by evaluating the rule at those
// two distances, every sample of the run is the rule's own.

// The rule at a distance from the centre column.
template <RampKind Kind>
static inline gray levelAt(const RampRows* rows, double rowTerm, uint32_t distance) {
    double columnTerm = rows->columnTerm != nullptr
                            ? rows->columnTerm[rows->halfWidth - distance]
                            : axisTerm(Kind, relativeDistance(rows->halfWidth, distance));
    return mirroredLevel(Kind, rowTerm, columnTerm, rows->request.maxval);
}

// The ends of at most this many runs are found side by side.
constexpr uint32_t CHUNK = 64;

// A part is made run by run where it has this many columns a level or more.
constexpr size_t RUN_COLUMNS = 8;

// The last distances, from near to far - 1, at which the rule still gives
// level, level + step... (count of them), where it gives each at near and
// less at far: a guess from the rule solved for the distance in real
// numbers, taken where the rule at it gives the level or more and one
// distance on less, or else found by halving the distances between.
template <RampKind Kind>
[[gnu::always_inline]] static inline void lastsOfLevels(const RampRows* rows, double rowTerm,
                                                        int32_t level, int32_t step, uint32_t count,
                                                        uint32_t near, uint32_t far,
                                                        uint32_t* __restrict lasts) {
    double half = rows->halfWidth, maxval = rows->request.maxval, perLevel = 1.0 / maxval;
    double low = near, high = far - 1;
    int32_t missed[CHUNK], anyMissed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        int32_t wanted = level + step * (int32_t)k;
        double room = 1.0 - wanted * perLevel;  // for the row's and the column's terms
        double term = Kind == RAMP_ELLIPSE ? room - rowTerm : 2 * room - rowTerm;
        double guess = (Kind == RAMP_ELLIPSE ? std::sqrt(term > 0 ? term : 0) : term) * half;
        guess = guess < low ? low : guess;
        guess = guess > high ? high : guess;
        guess = (double)(int32_t)guess;
        int32_t at = (int32_t)mirroredLevel(Kind, rowTerm, axisTerm(Kind, guess / half), maxval);
        int32_t on =
            (int32_t)mirroredLevel(Kind, rowTerm, axisTerm(Kind, (guess + 1) / half), maxval);
        lasts[k] = (uint32_t)(int32_t)guess;
        missed[k] = (at < wanted) | (on >= wanted);
        anyMissed |= missed[k];
    }
    for (uint32_t k = 0; anyMissed && k < count; ++k) {
        gray wanted = (gray)(level + step * (int32_t)k);
        for (uint32_t lowest = near, highest = far - 1; missed[k]; lasts[k] = lowest) {
            uint32_t middle = lowest + (highest - lowest + 1) / 2;
            if (levelAt<Kind>(rows, rowTerm, middle) >= wanted)
                lowest = middle;
            else
                highest = middle - 1;
            missed[k] = lowest < highest;
        }
    }
}

// Fills count samples at out with level: 32 bytes at a time while room,
// the bytes from out that are the caller's to fill, holds them, which may
// reach into the runs after it, filled after it; the rest byte by byte.
template <bool Wide>
[[gnu::always_inline]] static inline void fillRun(unsigned char* __restrict out, size_t count,
                                                  size_t room, gray level) {
    unsigned char sample[2];
    pgm_putrawsample(sample, 0, level, Wide);
    uint16_t pair;
    memcpy(&pair, sample, 2);
    uint64_t word = Wide ? pair * 0x0001000100010001u : sample[0] * 0x0101010101010101u;
    size_t bytes = count * (Wide ? 2 : 1), at = 0;
    for (; at < bytes && at + 32 <= room; at += 32)
        for (size_t i = 0; i < 32; i += 8)
            memcpy(out + at + i, &word, 8);
    for (; at < bytes; ++at)
        out[at] = sample[Wide ? at & 1 : 0];
}

// The samples at distances near to far of one side of the centre, in the
// order of its columns: from near to far outward (right of the centre),
// otherwise from far to near; run by run or column by column.
template <bool Wide, RampKind Kind>
[[gnu::always_inline]] static inline void fillSide(const RampRows* rows, double rowTerm,
                                                   uint32_t near, uint32_t far, bool outward,
                                                   bool byRuns, unsigned char* __restrict out) {
    size_t count = (size_t)far - near + 1, bytes = count * (Wide ? 2 : 1);
    double from = outward ? near : far, maxval = rows->request.maxval;
    ptrdiff_t step = outward ? 1 : -1;
    // The table at the side's first column: inward it reads on, outward back.
    const double* __restrict terms = rows->columnTerm != nullptr
                                         ? rows->columnTerm + (rows->halfWidth - (uint32_t)from)
                                         : nullptr;
    for (size_t i = 0; !byRuns && i < count; ++i) {
        double term = terms != nullptr
                          ? terms[-step * (ptrdiff_t)i]
                          : axisTerm(Kind, relativeDistance(rows->halfWidth,
                                                            from + (double)step * (double)i));
        pgm_putrawsample(out, i, mirroredLevel(Kind, rowTerm, term, maxval), Wide);
    }
    if (!byRuns)
        return;
    // Outward the levels fall from nearLevel, inward they rise from
    // farLevel; between two runs, the last distance of the higher level.
    gray nearLevel = levelAt<Kind>(rows, rowTerm, near);
    gray farLevel = levelAt<Kind>(rows, rowTerm, far);
    uint32_t ends = nearLevel - farLevel;  // one between each two runs
    gray level = outward ? nearLevel : farLevel;
    size_t start = 0;  // the first sample of the run
    for (uint32_t done = 0; done < ends; done += CHUNK) {
        uint32_t lasts[CHUNK];
        uint32_t chunk = ends - done < CHUNK ? ends - done : CHUNK;
        lastsOfLevels<Kind>(rows, rowTerm, (int32_t)level + (outward ? 0 : 1), (int32_t)-step,
                            chunk, near, far, lasts);
        for (uint32_t k = 0; k < chunk; ++k, level = (gray)((int32_t)level - step)) {
            size_t next = outward ? lasts[k] - near + 1 : far - lasts[k];
            size_t at = start * (Wide ? 2 : 1);
            fillRun<Wide>(out + at, next - start, bytes - at, level);
            start = next;
        }
    }
    fillRun<Wide>(out + start * (Wide ? 2 : 1), count - start, 0, level);
}

// Columns first to first + count - 1 of a mirrored ramp's row: the side
// left of the centre and the centre, then the side right of it, which,
// where the left reaches as far, is its mirror, copied. Run by run where
// the levels at the part's nearest and farthest distance leave it long
// runs; otherwise column by column.
template <bool Wide, RampKind Kind>
[[gnu::always_inline]] static inline void fillMirrored(const RampRows* rows, uint32_t row,
                                                       uint32_t first, uint32_t count,
                                                       unsigned char* __restrict out) {
    const size_t size = Wide ? 2 : 1;
    uint32_t half = rows->halfWidth, end = first + count;
    double rowTerm =
        axisTerm(Kind, relativeDistance(rows->halfHeight, lineDifference(rows->halfHeight, row)));
    uint32_t near = first > half ? first - half : end > half ? 0 : half + 1 - end;
    uint32_t far = first < half ? half - first : 0;
    far = end - 1 > half + far ? end - 1 - half : far;
    uint32_t runs = levelAt<Kind>(rows, rowTerm, near) - levelAt<Kind>(rows, rowTerm, far) + 1u;
    bool byRuns = (size_t)runs * RUN_COLUMNS <= count;
    if (first <= half) {
        uint32_t leftEnd = end < half + 1 ? end : half + 1;
        fillSide<Wide, Kind>(rows, rowTerm, half + 1 - leftEnd, half - first, false, byRuns, out);
        unsigned char* __restrict right = out + size * (leftEnd - first);
        if (end - leftEnd <= half - first) {
            for (size_t i = 0; i < end - leftEnd; ++i)
                memcpy(right + size * i, right - size * (i + 2), size);
            return;
        }
        out = right;
        first = leftEnd;
    }
    fillSide<Wide, Kind>(rows, rowTerm, first - half, end - 1 - half, true, byRuns, out);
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
[[gnu::always_inline]] static inline void fillLinear(const RampRequest* request, uint32_t first,
                                                     uint32_t count,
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
[[gnu::always_inline]] static inline void fillPartAs(const RampRows* rows, uint32_t row,
                                                     uint32_t first, uint32_t count,
                                                     unsigned char* __restrict out) {
    const RampRequest* request = &rows->request;
    switch (request->kind) {
    case RAMP_LEFT_RIGHT:
        return fillLinear<Wide>(request, first, count, out);
    case RAMP_TOP_BOTTOM: {
        gray level = linearLevel(row, request->maxval, request->height);
        for (uint32_t col = 0; col < count; ++col)
            pgm_putrawsample(out, col, level, Wide);
        return;
    }
    case RAMP_RECTANGLE:
        return fillMirrored<Wide, RAMP_RECTANGLE>(rows, row, first, count, out);
    case RAMP_ELLIPSE:
        return fillMirrored<Wide, RAMP_ELLIPSE>(rows, row, first, count, out);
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
    default:
        return 0;
    }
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
    bool whole;
    uint32_t done = 0;
    do {
        uint32_t room;
        unsigned char* bytes = pgm_beginrawpart(file, &room);
        rampFillPart(rows, row, done, room, bytes);
        whole = pgm_endrawpart(file, room);
        done += room;
    } while (done < rows->request.width);
    return whole;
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
