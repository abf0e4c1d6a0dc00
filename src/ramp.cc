#include "ramp.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "cpupath.h"

// The rectangle and ellipse samples are IEEE double arithmetic with every operation rounded on its
// own, and the rounding shows in the output (the 10x10 ellipse has 50 at row 1, column 3, where
// exact arithmetic gives 51): doubles carried wider (the x87; the build selects SSE2 there) or
// fused multiply-adds (the build passes -ffp-contract=off) give others.
static_assert(FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1, "doubles carried wider than double");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");

// (pos * maxval) / (size - 1), dropping the fraction. The product is formed
// in 64 bits: in 32 it wraps once pos * maxval reaches 2^32, which with
// maxval 65535 happens first at pos 65538, in a ramp of 65539 samples.
static inline gray linearLevel(uint32_t pos, uint32_t maxval, uint32_t size) {
    uint64_t divisor = size > 1 ? size - 1 : 1;
    return (gray)((uint64_t)pos * maxval / divisor);
}

// What a mirrored ramp makes of line pos against the centre line center: its distance from it (the
// larger less the smaller, which cannot wrap) relative to center, squared for the ellipse. A
// half-size of 0 means an image one line across, whose only line is the centre: 0, not 0/0.
static inline double axisTerm(RampKind kind, double relative) {
    return kind == RAMP_ELLIPSE ? relative * relative : relative;
}
static inline double lineTerm(RampKind kind, uint32_t center, uint32_t pos) {
    uint32_t distance = center > pos ? center - pos : pos - center;
    return axisTerm(kind, center == 0 ? 0.0 : (double)distance / (double)center);
}

// maxval less the mean of the two relative distances times maxval. Every
// result lies in [0, maxval] (y and x are at most 1), so the conversion
// through int32 truncates toward zero exactly and vectorises.
static inline gray rectangleLevel(double y, double x, double maxval) {
    double t = (y + x) * 0.5;
    return (gray)(int32_t)(maxval - t * maxval);
}

// maxval less v times maxval, where v = y*y + x*x counts as 1 beyond 1. The level is clamped at 0
// rather than v at 1 (a vector maximum of int32s, not a minimum of doubles), the same sample: where
// v > 1, v * maxval rounds to at least maxval (rounding is monotone), so the level is at most 0, as
// for v = 1. v is at most 2, so the int32 conversion cannot overflow.
static inline gray ellipseLevel(double yy, double xx, double maxval) {
    double v = yy + xx;
    int32_t level = (int32_t)(maxval - v * maxval);
    return (gray)(level < 0 ? 0 : level);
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
        return mirroredLevel(kind, lineTerm(kind, halfHeight, row), lineTerm(kind, halfWidth, col),
                             request->maxval);
    }
    pm_error("INTERNAL ERROR - unknown ramp kind %u", (unsigned)kind);
}

bool rampMirrored(RampKind kind) { return kind == RAMP_RECTANGLE || kind == RAMP_ELLIPSE; }

// The widest row whose column terms are kept (262,152 bytes at most):
// wider rows compute them, so that the memory does not grow with the width.
constexpr uint32_t TABLE_WIDTH = 65536;

void rampBeginRows(const RampRequest* request, RampRows* rows) {
    rows->request = *request;
    rows->halfWidth = request->width >> 1;
    rows->halfHeight = request->height >> 1;
    rows->columnTerm = nullptr;
    if (!rampMirrored(request->kind) || request->width > TABLE_WIDTH)
        return;
    // Columns 0 to halfWidth: no column lies farther from the centre than 0.
    uint32_t half = rows->halfWidth;
    rows->columnTerm = (double*)pm_allocrow(half + 1, sizeof(double));
    for (uint32_t col = 0; col <= half; ++col)
        rows->columnTerm[col] = lineTerm(request->kind, half, col);
}

// Along each side of the centre column, a mirrored ramp's sample is a non-increasing function of
// the column's distance from the centre: every operation from the distance to the sample is
// monotone, and rounding to nearest keeps it so (the distance's conversion, its division by the
// half-width, the square of a number not negative, the sum with the row's term, the product with
// and the difference from maxval, the truncation, the clamp at 0). So a side's columns of one level
// are one run, which ends where the rule still gives its level and, one distance on, less: found by
// evaluating the rule at those two, every sample of the run is the rule's.
template <RampKind Kind>
static inline gray levelAt(const RampRows* rows, double rowTerm, uint32_t distance) {
    double columnTerm = rows->columnTerm != nullptr
                            ? rows->columnTerm[rows->halfWidth - distance]
                            : lineTerm(Kind, rows->halfWidth, rows->halfWidth - distance);
    return mirroredLevel(Kind, rowTerm, columnTerm, rows->request.maxval);
}

// The ends of at most CHUNK runs (as many as an 8-bit side has) are found side by side. A part
// is made by runs where a side has RUN_COLUMNS columns a level or more (a quarter if no table).
constexpr uint32_t CHUNK = 256;
constexpr size_t RUN_COLUMNS = 24, LONG_RUN_BYTES = 256;

// The last distances in [near, far) at which the rule gives level, level +
// step... (count of them, each reached at near, not at far): the rule solved
// in real numbers, kept where it gives the level there and less one on, else halved.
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
        // levelAt there and one on, its term computed (a table read would want a gather).
        int32_t at = (int32_t)mirroredLevel(Kind, rowTerm, axisTerm(Kind, guess / half), maxval);
        int32_t on =
            (int32_t)mirroredLevel(Kind, rowTerm, axisTerm(Kind, (guess + 1) / half), maxval);
        lasts[k] = (uint32_t)(int32_t)guess;
        missed[k] = (at < wanted) | (on >= wanted) << 1;  // 2: the end lies past the guess
        anyMissed |= missed[k];
    }
    for (uint32_t k = 0; anyMissed && k < count; ++k) {
        if (missed[k] == 0)
            continue;
        // The column beside the guess first (an exact tie leaves the end there), then halving.
        bool past = missed[k] == 2;
        uint32_t lowest = past ? lasts[k] + 1 : near, highest = past ? far - 1 : lasts[k] - 1;
        for (uint32_t middle = past ? lowest + 1 : highest; lowest < highest;
             middle = lowest + (highest - lowest + 1) / 2) {
            if (levelAt<Kind>(rows, rowTerm, middle) >= (gray)(level + step * (int32_t)k))
                lowest = middle;
            else
                highest = middle - 1;
        }
        lasts[k] = lowest;
    }
}

// Fills count samples at out with level: a one-byte run of LONG_RUN_BYTES or more by
// memset, whose aligned stores then repay its call; the others 32 bytes at a time while
// room (its bytes and those the caller fills after them) holds them, then byte by byte.
template <bool Wide>
[[gnu::always_inline]] static inline void fillRun(unsigned char* __restrict out, size_t count,
                                                  size_t room, gray level) {
    unsigned char sample[2] = {};
    pgm_putrawsample(sample, 0, level, Wide);
    uint16_t pair;
    memcpy(&pair, sample, 2);
    uint64_t word = Wide ? pair * 0x0001000100010001u : sample[0] * 0x0101010101010101u;
    size_t bytes = count * (Wide ? 2 : 1), at = 0;
    if (!Wide && bytes >= LONG_RUN_BYTES)
        return (void)memset(out, sample[0], bytes);
    for (; at < bytes && at + 32 <= room; at += 32)
        for (size_t i = 0; i < 32; i += 8)
            memcpy(out + at + i, &word, 8);
    for (; at < bytes; ++at)
        out[at] = sample[Wide ? at & 1 : 0];
}

// The samples at distances near to far of one side of the centre in column
// order: near to far outward (right of the centre), else far to near.
template <bool Wide, RampKind Kind>
[[gnu::always_inline]] static inline void fillSide(const RampRows* rows, double rowTerm,
                                                   uint32_t near, uint32_t far, bool outward,
                                                   bool byRuns, unsigned char* __restrict out) {
    size_t count = (size_t)far - near + 1, bytes = count * (Wide ? 2 : 1);
    double maxval = rows->request.maxval;
    ptrdiff_t step = outward ? 1 : -1;
    // levelAt's choice of term, made once for the side so that the loop vectorises: from the
    // side's first column, or the one as far left, read on inward and back outward.
    uint32_t column = rows->halfWidth - (outward ? near : far);
    const double* __restrict terms =
        rows->columnTerm != nullptr ? rows->columnTerm + column : nullptr;
    for (size_t i = 0; !byRuns && i < count; ++i) {
        double term = terms != nullptr ? terms[-step * (ptrdiff_t)i]
                                       : lineTerm(Kind, rows->halfWidth,
                                                  column - (uint32_t)(step * (ptrdiff_t)i));
        pgm_putrawsample(out, i, mirroredLevel(Kind, rowTerm, term, maxval), Wide);
    }
    if (!byRuns)
        return;
    // Outward the levels fall from nearLevel, inward they rise from farLevel.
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
    // A 16-bit last run, never a memset and up to a part long, goes 32 bytes at a time in itself.
    fillRun<Wide>(out + start * (Wide ? 2 : 1), count - start, Wide ? bytes - start * 2 : 0, level);
}

// Columns first to first + count - 1 of a mirrored ramp's row: the left side
// and the centre, then the right, the left's mirror where the left reaches as
// far; run by run where the levels at its nearest and farthest leave long runs.
template <bool Wide, RampKind Kind>
[[gnu::always_inline]] static inline void fillMirrored(const RampRows* rows, uint32_t row,
                                                       uint32_t first, uint32_t count,
                                                       unsigned char* __restrict out) {
    const size_t size = Wide ? 2 : 1;
    uint32_t half = rows->halfWidth, end = first + count;
    double rowTerm = lineTerm(Kind, rows->halfHeight, row);
    uint32_t near = first > half ? first - half : end > half ? 0 : half + 1 - end;
    uint32_t far = first < half ? half - first : 0;
    far = end - 1 > half + far ? end - 1 - half : far;
    uint32_t runs = levelAt<Kind>(rows, rowTerm, near) - levelAt<Kind>(rows, rowTerm, far) + 1u;
    size_t columns = (rows->columnTerm != nullptr ? 1 : 4) * ((size_t)far - near + 1);  // a side's
    bool byRuns = (size_t)runs * RUN_COLUMNS <= columns;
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

// Columns first to first + count - 1 of a -lr row: linearLevel of each without a division each.
// From one column to the next col * maxval grows by maxval, its quotient by maxval's and one more
// where the remainders carry. Where the divisor is at least four times maxval, runs of four columns
// or more, ending where the remainder reaches it, hold one level.
template <bool Wide>
[[gnu::always_inline]] static inline void fillLinear(const RampRequest* request, uint32_t first,
                                                     uint32_t count,
                                                     unsigned char* __restrict out) {
    uint64_t maxval = request->maxval, divisor = request->width > 1 ? request->width - 1 : 1;
    uint64_t product = (uint64_t)first * maxval;
    uint64_t level = product / divisor, rest = product % divisor;
    if (divisor >= 4 * maxval) {
        for (uint32_t col = 0; col < count;) {
            // The columns until rest + n * maxval reaches the divisor: at
            // least one, so that the loop ends within the part whatever the carry.
            uint64_t run = (divisor - rest - 1) / maxval + 1;
            uint32_t n = run < count - col ? (uint32_t)run : count - col;
            size_t at = (size_t)col * (Wide ? 2 : 1);
            fillRun<Wide>(out + at, n, (size_t)count * (Wide ? 2 : 1) - at, (gray)level);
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

// A part of a row of any kind as the raster's bytes, compiled for every
// code path. Each sample goes through rampSample's operations on the same
// operands (or, for -lr, the same integers), so every path gives its bits.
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
        // row's level ends at the last r with r * maxval < (level + 1) * d, d linearLevel's.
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
    // Each run of equal rows is made once and repeated, where the row went in
    // one part. The last row is height - 1, so row + repeats + 1 cannot wrap.
    for (uint32_t row = 0; row < request->height;) {
        uint32_t repeats = rampWriteRow(file, &rows, row) ? rampRepeats(&rows, row) : 0;
        if (repeats > 0)
            pgm_repeatrow(file, repeats);
        row += repeats + 1;
    }
    rampEndRows(&rows);
}
