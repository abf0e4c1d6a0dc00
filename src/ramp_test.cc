#include "ramp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpupath.h"

namespace {

// The whole image through rampSample, rows separated by " / ".
std::string image(RampKind kind, uint32_t width, uint32_t height, uint32_t maxval) {
    RampRequest request = {kind, width, height, maxval};
    std::string text;
    for (uint32_t row = 0; row < height; ++row) {
        if (row)
            text += " / ";
        for (uint32_t col = 0; col < width; ++col) {
            if (col)
                text += ' ';
            text += std::to_string(rampSample(&request, width >> 1, height >> 1, row, col));
        }
    }
    return text;
}

// Sample i of raw bytes of sampleBytes bytes a sample, the most significant first.
gray sampleAt(const unsigned char* bytes, size_t i, size_t sampleBytes) {
    size_t at = i * sampleBytes;
    return sampleBytes == 1 ? bytes[at] : (gray)(bytes[at] << 8 | bytes[at + 1]);
}

// The whole image as the fill makes it on the path in use, in the same form.
std::string filledImage(RampKind kind, uint32_t width, uint32_t height, uint32_t maxval) {
    RampRequest request = {kind, width, height, maxval};
    RampRows rows;
    rampBeginRows(&request, &rows);
    size_t sampleBytes = pgm_samplebytes(maxval);
    std::vector<unsigned char> bytes(width * sampleBytes);
    std::string text;
    for (uint32_t row = 0; row < height; ++row) {
        rampFillPart(&rows, row, 0, width, bytes.data());
        for (uint32_t col = 0; col < width; ++col)
            text += (row > 0 && col == 0 ? " / "
                     : col > 0           ? " "
                                         : "") +
                    std::to_string(sampleAt(bytes.data(), col, sampleBytes));
    }
    rampEndRows(&rows);
    return text;
}

struct ImageCase {
    RampKind kind;
    uint32_t width, height, maxval;
    const char* expected;
};

const ImageCase IMAGES[] = {
    {RAMP_LEFT_RIGHT, 5, 1, 255, "0 63 127 191 255"},
    {RAMP_LEFT_RIGHT, 3, 1, 1, "0 0 1"},
    {RAMP_LEFT_RIGHT, 1, 2, 255, "0 / 0"},
    {RAMP_TOP_BOTTOM, 3, 5, 255, "0 0 0 / 63 63 63 / 127 127 127 / 191 191 191 / 255 255 255"},
    {RAMP_TOP_BOTTOM, 2, 1, 255, "0 0"},
    {RAMP_RECTANGLE, 5, 5, 255,
     "0 63 127 63 0 / 63 127 191 127 63 / 127 191 255 191 127 / 63 127 191 127 63 / "
     "0 63 127 63 0"},
    {RAMP_ELLIPSE, 5, 5, 255,
     "0 0 0 0 0 / 0 127 191 127 0 / 0 191 255 191 0 / 0 127 191 127 0 / 0 0 0 0 0"},
    // Even sizes put the centre below and right of the middle.
    {RAMP_RECTANGLE, 4, 4, 255, "0 63 127 63 / 63 127 191 127 / 127 191 255 191 / 63 127 191 127"},
    {RAMP_ELLIPSE, 7, 2, 1000, "0 0 0 0 0 0 0 / 0 555 888 1000 888 555 0"},
    {RAMP_RECTANGLE, 2, 3, 65535, "0 32767 / 32767 65535 / 0 32767"},
    // One line across: that axis's only line is the centre.
    {RAMP_RECTANGLE, 1, 5, 255, "127 / 191 / 255 / 191 / 127"},
    {RAMP_ELLIPSE, 5, 1, 255, "0 191 255 191 0"},
    {RAMP_ELLIPSE, 1, 1, 255, "255"},
    {RAMP_RECTANGLE, 1, 1, 7, "7"},
    // Rows of long runs, made run by run: one or two levels, a run of one
    // column at the centre.
    {RAMP_RECTANGLE, 20, 1, 1, "0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0"},
    {RAMP_RECTANGLE, 33, 2, 2,
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 / "
     "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1"},
    {RAMP_ELLIPSE, 27, 3, 2,
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 / "
     "0 0 0 0 1 1 1 1 1 1 1 1 1 2 1 1 1 1 1 1 1 1 1 0 0 0 0 / "
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {RAMP_ELLIPSE, 40, 1, 1,
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
};

TEST(RampSample, SmallImages) {
    for (const ImageCase& c : IMAGES) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.width << "x" << c.height
                                        << ", maxval " << c.maxval);
        EXPECT_EQ(image(c.kind, c.width, c.height, c.maxval), c.expected);
        for (CpuPath path : ALL_PATHS) {
            if (!pm_pathavailable(path))
                continue;
            pm_usepath(path);
            EXPECT_EQ(filledImage(c.kind, c.width, c.height, c.maxval), c.expected)
                << "path " << path;
        }
        pm_usepath(pm_cpupath());
    }
}

struct SampleCase {
    RampKind kind;
    uint32_t width, height, maxval, row, col;
    gray expected;
};

const SampleCase SAMPLES[] = {
    // Each operation rounded on its own: exact fractions would give 51 and
    // 85, and carrying the rectangle's intermediates in a wider format 85.
    // A fused multiply-add leaves these two as they are.
    {RAMP_ELLIPSE, 10, 10, 255, 1, 3, 50},
    {RAMP_RECTANGLE, 12, 4, 255, 1, 1, 84},
    // These two move when maxval - t * maxval (or - v * maxval) is fused
    // into one multiply-add, which rounds once where the rule rounds twice:
    // they would be 50 and 679.
    {RAMP_RECTANGLE, 10, 10, 255, 0, 2, 51},
    {RAMP_ELLIPSE, 10, 10, 1000, 3, 3, 680},
    // Products past 2^32 stay exact.
    {RAMP_LEFT_RIGHT, 70001, 1, 65535, 0, 70000, 65535},
    {RAMP_LEFT_RIGHT, 70001, 1, 65535, 0, 35000, 32767},
    {RAMP_TOP_BOTTOM, 1, 4000000000u, 65535, 3999999999u, 0, 65535},
    {RAMP_TOP_BOTTOM, 1, 4000000000u, 65535, 2000000000u, 0, 32767},
    // Distances beyond 2^31 do not overflow.
    {RAMP_RECTANGLE, 4294967295u, 1, 65535, 0, 0, 32767},
    {RAMP_ELLIPSE, 4294967295u, 1, 65535, 0, 4294967294u, 0},
};

TEST(RampSample, SingleSamples) {
    for (const SampleCase& c : SAMPLES) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.width << "x" << c.height
                                        << ", row " << c.row << ", col " << c.col);
        RampRequest request = {c.kind, c.width, c.height, c.maxval};
        EXPECT_EQ(rampSample(&request, c.width >> 1, c.height >> 1, c.row, c.col), c.expected);
    }
}

// Columns first to first + count - 1 of row, filled on path, against
// rampSample sample by sample, with a guard of bytes after them that must
// stay as they were: whether they match, a failure added where not.
bool partMatches(CpuPath path, const RampRequest& request, const RampRows& rows, uint32_t row,
                 uint32_t first, uint32_t count) {
    pm_usepath(path);
    size_t sampleBytes = pgm_samplebytes(request.maxval), partBytes = count * sampleBytes;
    std::vector<unsigned char> bytes(partBytes + 16, 0xa5);
    rampFillPart(&rows, row, first, count, bytes.data());
    for (uint32_t i = 0; i < count; ++i) {
        gray sample = sampleAt(bytes.data(), i, sampleBytes);
        gray expected = rampSample(&request, rows.halfWidth, rows.halfHeight, row, first + i);
        if (sample != expected) {
            ADD_FAILURE() << "path " << path << ", kind " << request.kind << ", " << request.width
                          << "x" << request.height << ", maxval " << request.maxval << ": row "
                          << row << ", part of " << count << " from col " << first << ": col "
                          << first + i << " is " << sample << ", not " << expected;
            return false;
        }
    }
    if (std::count(bytes.begin() + (ptrdiff_t)partBytes, bytes.end(), 0xa5) != 16) {
        ADD_FAILURE() << "path " << path << ", kind " << request.kind << ", " << request.width
                      << " wide, maxval " << request.maxval << ": row " << row << ", part of "
                      << count << " from col " << first << " wrote past its end";
        return false;
    }
    return true;
}

// partMatches on every path this processor has, the path in use kept.
bool partMatchesOnEveryPath(const RampRequest& request, const RampRows& rows, uint32_t row,
                            uint32_t first, uint32_t count) {
    CpuPath inUse = pm_cpupath();
    bool matches = true;
    for (CpuPath path : ALL_PATHS) {
        if (!pm_pathavailable(path))
            continue;
        matches = partMatches(path, request, rows, row, first, count) && matches;
    }
    pm_usepath(inUse);
    return matches;
}

// Rows of the fill, whole, on every path against rampSample.
void expectFilledRowsMatch(const RampRequest& request, uint32_t firstRow, uint32_t rowCount) {
    RampRows rows;
    rampBeginRows(&request, &rows);
    for (uint32_t row = firstRow; row < firstRow + rowCount; ++row)
        if (!partMatchesOnEveryPath(request, rows, row, 0, request.width))
            break;
    rampEndRows(&rows);
}

const RampKind KINDS[] = {RAMP_LEFT_RIGHT, RAMP_TOP_BOTTOM, RAMP_RECTANGLE, RAMP_ELLIPSE};

TEST(FilledRows, MatchRampSampleOverManyShapes) {
    // The widths about 16 and 32 cross the fill's vector stores, of 16 and 32 bytes.
    const uint32_t sizes[] = {1,  2,  3,  4,  5,  7,  10,  12,  15, 16,
                              17, 18, 33, 34, 35, 64, 255, 300, 301};
    const uint32_t maxvals[] = {1, 2, 255, 256, 1000, 65535};
    for (RampKind kind : KINDS)
        for (uint32_t width : sizes)
            for (uint32_t height : sizes)
                for (uint32_t maxval : maxvals)
                    expectFilledRowsMatch({kind, width, height, maxval}, 0, height);
}

TEST(FilledRows, MatchRampSampleOnAVeryWideImage) {
    // Rows of a million samples: runs of thousands of columns, and with
    // maxval 65535 of about eight, the top rows and those about the centre.
    for (RampKind kind : KINDS)
        for (uint32_t maxval : {1u, 2u, 255u, 256u, 65535u}) {
            expectFilledRowsMatch({kind, 1000003, 777, maxval}, 0, 2);
            expectFilledRowsMatch({kind, 1000000, 777, maxval}, 387, 3);
        }
}

// Rows filled in parts of part samples, on every path against rampSample.
void expectPartsMatch(const RampRequest& request, uint32_t part, uint32_t firstRow,
                      uint32_t rowCount) {
    RampRows rows;
    rampBeginRows(&request, &rows);
    bool matches = true;
    for (uint32_t row = firstRow; matches && row < firstRow + rowCount; ++row)
        for (uint32_t first = 0; matches && first < request.width; first += part)
            matches = partMatchesOnEveryPath(request, rows, row, first,
                                             std::min(part, request.width - first));
    rampEndRows(&rows);
}

TEST(FilledParts, MatchRampSampleAboutThePartSize) {
    // The parts the writer takes: as many samples as PGM_PARTBYTES holds,
    // binary (one byte or two a sample) and plain (the digits of maxval and
    // a separator); rows of one, two and three parts and a sample either
    // side, odd and even, about the centre column too.
    struct Depth {
        uint32_t maxval;
        size_t perSample;
    };
    const Depth depths[] = {{255, 1}, {65535, 2}, {255, 4}, {65535, 6}};
    for (const Depth& depth : depths) {
        uint32_t part = (uint32_t)(PGM_PARTBYTES / depth.perSample);
        for (uint32_t times = 1; times <= 3; ++times)
            for (uint32_t width : {times * part - 1, times * part, times * part + 1})
                for (RampKind kind : KINDS)
                    expectPartsMatch({kind, width, 5, depth.maxval}, part, 0, 2);
    }
}

TEST(FilledParts, MatchRampSampleInPartsOfAnySize) {
    // Parts that begin and end anywhere: left of the centre, across it and
    // right of it, where the table's mirror is reversed in place, its ends
    // and its middle of every length; and -lr's runs begun in between.
    const uint32_t widths[] = {2, 3, 17, 34, 35, 301, 1000, 5000};
    const uint32_t parts[] = {1, 2, 3, 5, 8, 15, 16, 17, 33, 100};
    for (RampKind kind : KINDS)
        for (uint32_t width : widths)
            for (uint32_t part : parts)
                for (uint32_t maxval : {1u, 255u, 65535u})
                    expectPartsMatch({kind, width, 3, maxval}, part, 0, 3);
}

// Every column of row of request where a run begins (its level differs
// from the column's on its left), and the centre column.
std::vector<uint32_t> runStarts(const RampRequest& request, const RampRows& rows, uint32_t row) {
    std::vector<uint32_t> starts = {rows.halfWidth};
    for (uint32_t col = 1; col < request.width; ++col) {
        if (rampSample(&request, rows.halfWidth, rows.halfHeight, row, col) !=
            rampSample(&request, rows.halfWidth, rows.halfHeight, row, col - 1))
            starts.push_back(col);
    }
    return starts;
}

TEST(FilledParts, RunsEndAtThePartsEdgesAndAtTheCentre) {
    // Parts that end, and parts that begin, where a run begins, at the
    // centre column, and one column either side of each, in the top row,
    // the centre row and the rows either side of it: runs cut by a part's
    // edge, a side of one column, the centre alone.
    const uint32_t widths[] = {1, 2, 3, 4, 9, 64, 65, 300, 301};
    for (RampKind kind : {RAMP_RECTANGLE, RAMP_ELLIPSE})
        for (uint32_t width : widths)
            for (uint32_t maxval : {1u, 2u, 255u, 256u}) {
                RampRequest request = {kind, width, 7, maxval};
                RampRows rows;
                rampBeginRows(&request, &rows);
                for (uint32_t row : {0u, 2u, 3u, 4u})
                    for (uint32_t start : runStarts(request, rows, row))
                        for (uint32_t edge : {start - 1, start, start + 1}) {
                            if (edge == 0 || edge >= width)
                                continue;
                            partMatchesOnEveryPath(request, rows, row, 0, edge);
                            partMatchesOnEveryPath(request, rows, row, edge, width - edge);
                        }
                rampEndRows(&rows);
            }
}

TEST(FilledParts, MatchRampSampleOnTheWidestRow) {
    // Parts from the left end, about the centre and at the right end of a
    // row of 4294967295 samples, whose distances pass 2^31.
    for (RampKind kind : KINDS)
        for (uint32_t maxval : {255u, 65535u}) {
            RampRequest request = {kind, 4294967295u, 3, maxval};
            RampRows rows;
            rampBeginRows(&request, &rows);
            EXPECT_EQ(rows.columnTerm, nullptr);
            for (uint32_t first : {0u, 2147483647u - 100, 4294967295u - 1000})
                partMatchesOnEveryPath(request, rows, 1, first, 1000);
            rampEndRows(&rows);
        }
}

// The rows that rampRepeats says repeat row have its samples, and the row
// after them has not; together the runs cover every row.
bool sameRows(const RampRequest& request, const RampRows& rows, uint32_t a, uint32_t b) {
    for (uint32_t col = 0; col < request.width; ++col) {
        if (rampSample(&request, rows.halfWidth, rows.halfHeight, a, col) !=
            rampSample(&request, rows.halfWidth, rows.halfHeight, b, col))
            return false;
    }
    return true;
}

void expectRunsOfEqualRows(const RampRequest& request) {
    RampRows rows;
    rampBeginRows(&request, &rows);
    uint64_t covered = 0;
    for (uint32_t row = 0; row < request.height;) {
        uint32_t repeats = rampRepeats(&rows, row);
        ASSERT_LE((uint64_t)row + repeats, request.height - 1u) << "row " << row;
        EXPECT_TRUE(sameRows(request, rows, row, row + repeats))
            << "row " << row << " and " << row + repeats;
        if (row + repeats + 1 < request.height && !rampMirrored(request.kind)) {
            EXPECT_FALSE(sameRows(request, rows, row, row + repeats + 1))
                << "the run of row " << row << " stops short";
        }
        covered += repeats + 1u;
        row += repeats + 1;
    }
    EXPECT_EQ(covered, request.height);
    rampEndRows(&rows);
}

TEST(RampRepeats, RunsAreTheRowsOfOneLevel) {
    const uint32_t heights[] = {1, 2, 3, 255, 256, 257, 300, 511, 65536, 65537, 200000};
    const uint32_t maxvals[] = {1, 2, 255, 1000, 65535};
    for (RampKind kind : KINDS)
        for (uint32_t height : heights)
            for (uint32_t maxval : maxvals) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << kind << ", height " << height << ", maxval " << maxval);
                expectRunsOfEqualRows({kind, 3, height, maxval});
            }
    // The tallest image: runs of the bottom rows end at the last one.
    RampRequest tall = {RAMP_TOP_BOTTOM, 1, 4294967295u, 65535};
    RampRows rows;
    rampBeginRows(&tall, &rows);
    EXPECT_EQ(rampRepeats(&rows, 0), 65536u);
    EXPECT_EQ(rampRepeats(&rows, 4294967294u), 0u);
    rampEndRows(&rows);
}

}  // namespace
