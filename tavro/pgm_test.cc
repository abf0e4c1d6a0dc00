#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tavro.h"
#include "tavro_internal.h"

const char pm_progusage[] = "Usage: prog\n";
const char pm_progversion[] = "prog 0.1\n";

namespace {

// The size of every part a raw row is handed over in, where a test holds
// the writer to it: a part holds this many samples, or the rest of the
// row; 0 for none.
uint32_t partSamples = 0;

// row packed by hand into the room the writer gives, a part at a time;
// whether it went in one part, which a repeat may copy, as the writer
// says. Runs in the child that writes the image, which fails where the
// writer breaks its word.
bool writeRawRow(FILE* file, const std::vector<gray>& row, uint32_t cols, uint32_t maxval) {
    uint32_t col = 0;
    uint32_t parts = 0;
    bool whole;
    do {
        uint32_t room;
        unsigned char* bytes = pgm_beginrawpart(file, &room);
        if (partSamples > 0 && room != std::min(partSamples, cols - col)) {
            fprintf(stderr, "a part of %u samples from column %u\n", room, col);
            exit(2);
        }
        for (uint32_t i = 0; i < room; ++i) {
            if (maxval > 255)
                *bytes++ = (unsigned char)(row[col + i] >> 8);
            *bytes++ = (unsigned char)row[col + i];
        }
        whole = pgm_endrawpart(file, room);
        col += room;
        ++parts;
    } while (col < cols);
    if (whole != (parts == 1)) {
        fprintf(stderr, "a row of %u parts said %s\n", parts, whole ? "whole" : "in parts");
        exit(2);
    }
    return whole;
}

// The images a test has written, removed when it ends.
std::vector<std::string> writtenImages;

struct RemoveImages : testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        for (const std::string& name : writtenImages)
            std::remove(name.c_str());
        writtenImages.clear();
    }
};

const bool imagesRemoved =
    (testing::UnitTest::GetInstance()->listeners().Append(new RemoveImages), true);

// How the rows of an image are handed to the writer.
enum RowCalls {
    RUNS,   // a run of rows equal to the one above, after a row in one part, as one
            // repeat; the others as raw rows
    WHOLE,  // every row through pgm_writepgmrow
    RAW,    // every row as the raster's bytes, through pgm_beginrawpart
};

// Each image is written in a child, since a process writes one image.
std::string imageBytes(const std::vector<std::vector<gray>>& rows, uint32_t cols, uint32_t maxval,
                       int plain, RowCalls calls = RUNS) {
    // The child writes where the parent reads. Where death tests run the
    // whole test again in a new process (Windows), the child comes to the
    // same name by the same count of images, and reads the images before
    // its own as the parent did: they stay until the test ends.
    static int images = 0;
    std::string name = std::string("pgm_test.") +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                       std::to_string(++images) + ".pgm";
    writtenImages.push_back(name);
    const char* path = name.c_str();
    EXPECT_EXIT(
        {
            FILE* file = fopen(path, "wb");
            pgm_writepgminit(file, cols, (uint32_t)rows.size(), maxval, plain);
            for (size_t i = 0; i < rows.size();) {
                const std::vector<gray>& row = rows[i++];
                bool onePart = false;
                if (calls == WHOLE)
                    pgm_writepgmrow(file, row.data(), cols, maxval, plain);
                else
                    onePart = writeRawRow(file, row, cols, maxval);
                uint32_t repeats = 0;
                while (calls == RUNS && onePart && i < rows.size() && rows[i] == row) {
                    ++repeats;
                    ++i;
                }
                if (repeats > 0)
                    pgm_repeatrow(file, repeats);
            }
            pm_close(file);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string bytes;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "the child wrote no " << name;
        return bytes;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

TEST(PgmWrite, BinaryEightAndSixteenBit) {
    EXPECT_EQ(imageBytes({{0, 1, 255}, {7, 8, 9}}, 3, 255, 0),
              std::string("P5\n3 2\n255\n\x00\x01\xff\x07\x08\x09", 17));
    EXPECT_EQ(imageBytes({{0, 256, 65535}}, 3, 65535, 0),
              std::string("P5\n3 1\n65535\n\x00\x00\x01\x00\xff\xff", 19));
    EXPECT_EQ(imageBytes({{1}}, 1, 1, 0), std::string("P5\n1 1\n1\n\x01", 10));
}

TEST(PgmWrite, RowsLongerThanTheBlockArriveWhole) {
    // A million two-byte samples: several blocks in one row, split mid-row.
    std::vector<gray> row(1000001);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (gray)(i * 7919 % 65536);
    std::string bytes = imageBytes({row, row}, (uint32_t)row.size(), 65535, 0);
    std::string header = "P5\n1000001 2\n65535\n";
    ASSERT_EQ(bytes.size(), header.size() + 4 * row.size());
    for (size_t i = 0; i < 2 * row.size(); ++i) {
        const unsigned char* p = (const unsigned char*)bytes.data() + header.size() + 2 * i;
        ASSERT_EQ((gray)(p[0] << 8 | p[1]), row[i % row.size()]) << "sample " << i;
    }
}

TEST(PgmWrite, PlainFormKeepsLinesShortAndStartsEveryRowAnew) {
    std::vector<gray> wide(40, 65535), narrow = {0, 12, 345};
    std::string bytes = imageBytes({wide, wide}, 40, 65535, 1);
    // 11 samples of "65535" fill 65 characters, a 12th would make 71.
    std::string line = "65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 65535";
    std::string rest = "65535 65535 65535 65535 65535 65535 65535";
    std::string row = line + "\n" + line + "\n" + line + "\n" + rest + "\n";
    EXPECT_EQ(bytes, "P2\n40 2\n65535\n" + row + row);
    EXPECT_EQ(imageBytes({narrow, narrow}, 3, 345, 1), "P2\n3 2\n345\n0 12 345\n0 12 345\n");
}

// The digits of value.
uint32_t digits(uint32_t value) { return (uint32_t)std::to_string(value).size(); }

// What the writer must produce, written the obvious way, a sample and a
// row at a time.
std::string expectedImage(const std::vector<std::vector<gray>>& rows, uint32_t cols,
                          uint32_t maxval, bool plain) {
    std::string bytes = (plain ? "P2\n" : "P5\n") + std::to_string(cols) + " " +
                        std::to_string(rows.size()) + "\n" + std::to_string(maxval) + "\n";
    for (const std::vector<gray>& row : rows) {
        size_t lineLength = 0;
        for (uint32_t col = 0; col < cols; ++col) {
            if (!plain) {
                if (maxval > 255)
                    bytes += (char)(row[col] >> 8);
                bytes += (char)row[col];
                continue;
            }
            std::string digits = std::to_string(row[col]);
            if (lineLength > 0 && lineLength + 1 + digits.size() > 70) {
                bytes += '\n';
                lineLength = 0;
            } else if (lineLength > 0) {
                bytes += ' ';
                ++lineLength;
            }
            bytes += digits;
            lineLength += digits.size();
        }
        if (plain)
            bytes += '\n';
    }
    return bytes;
}

// rows runs of the given lengths, each run of one random row.
std::vector<std::vector<gray>> runsOfRows(uint32_t cols, uint32_t maxval,
                                          const std::vector<uint32_t>& runs, unsigned seed) {
    std::vector<std::vector<gray>> rows;
    for (uint32_t run : runs) {
        std::vector<gray> row(cols);
        for (gray& sample : row) {
            seed = seed * 1103515245u + 12345u;
            sample = (seed >> 8) % (maxval + 1);
        }
        rows.insert(rows.end(), run, row);
    }
    return rows;
}

struct RepeatCase {
    uint32_t cols, maxval;
    std::vector<uint32_t> runs;  // lengths of runs of equal rows
};

// Runs of repeated rows, copied by doubling up to a block and then sent
// again as they lie: rows of a byte, rows that divide the block and rows
// that do not, rows longer than the block (64 KiB), runs that end inside
// a block, at its end and past it. One line a case.
// clang-format off
const RepeatCase REPEATS[] = {
    {3, 255, {1, 3, 1, 2, 1}},
    {1, 255, {65536, 1, 65535, 2, 600000}},
    {1, 65535, {1, 70000, 2, 90000}},
    {4096, 255, {1, 15, 16, 17, 1, 200}},
    {4095, 255, {1, 2, 200, 1, 1, 77}},
    {5000, 65535, {3, 1, 40, 1, 1, 1, 60, 2}},
    {200001, 1000, {2, 1, 3}},
    {7, 1, {500000}},
};
// clang-format on

TEST(PgmWrite, RepeatedRowsArriveAsIfWrittenAgain) {
    for (const RepeatCase& c : REPEATS) {
        std::vector<std::vector<gray>> rows = runsOfRows(c.cols, c.maxval, c.runs, c.cols);
        for (bool plain : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.cols << " columns, maxval " << c.maxval
                                            << (plain ? ", plain" : ", binary"));
            std::string bytes = imageBytes(rows, c.cols, c.maxval, plain);
            std::string expected = expectedImage(rows, c.cols, c.maxval, plain);
            ASSERT_EQ(bytes.size(), expected.size());
            EXPECT_TRUE(bytes == expected)
                << "first difference at byte "
                << std::mismatch(bytes.begin(), bytes.end(), expected.begin()).first -
                       bytes.begin();
        }
    }
}

TEST(PgmWrite, RawRowsAreTheRowsTheirBytesStandFor) {
    // Widths about the plain form's line, and past a block.
    for (uint32_t cols : {0u, 1u, 2u, 3u, 35u, 36u, 71u, 300001u}) {
        for (uint32_t maxval : {1u, 9u, 200u, 255u, 256u, 1000u, 65535u}) {
            std::vector<std::vector<gray>> rows = runsOfRows(cols, maxval, {1, 1, 2}, maxval);
            for (int plain : {0, 1}) {
                SCOPED_TRACE(testing::Message() << cols << " columns, maxval " << maxval
                                                << (plain ? ", plain" : ", binary"));
                EXPECT_EQ(imageBytes(rows, cols, maxval, plain, RAW),
                          expectedImage(rows, cols, maxval, plain));
            }
        }
    }
}

// Rows of as many samples as a part holds, and of twice and three times
// as many, one sample either side: one part, a part and one sample, parts
// that end a sample short of the row. The rows are random (lines that
// wrap across the parts of a plain row), all maxval (the longest digits,
// filling a part's room) and all 0; raw rows and gray ones, and runs of
// equal rows, which repeat only where the row is one part. Every raw part
// holds part samples, the most whose bytes, or plain digits at their
// longest, fit in PGM_PARTBYTES, or the rest of its row.
void expectRowsInPartsAsIfWhole(uint32_t maxval, int plain, uint32_t part) {
    size_t perSample = pgm_samplebytes(maxval);
    if (plain)
        perSample = digits(maxval) + 1;
    EXPECT_LE(part * perSample, PGM_PARTBYTES);
    EXPECT_GT((part + 1) * perSample, PGM_PARTBYTES);
    partSamples = part;
    for (uint32_t times = 1; times <= 3; ++times) {
        for (uint32_t cols : {times * part - 1, times * part, times * part + 1}) {
            SCOPED_TRACE(testing::Message() << cols << " columns, maxval " << maxval
                                            << (plain ? ", plain" : ", binary"));
            std::vector<std::vector<gray>> rows = runsOfRows(cols, maxval, {2, 1}, cols);
            rows.push_back(std::vector<gray>(cols, maxval));
            rows.push_back(std::vector<gray>(cols, 0));
            std::string expected = expectedImage(rows, cols, maxval, plain);
            for (RowCalls calls : {RUNS, WHOLE}) {
                std::string bytes = imageBytes(rows, cols, maxval, plain, calls);
                ASSERT_EQ(bytes.size(), expected.size());
                EXPECT_TRUE(bytes == expected)
                    << "first difference at byte "
                    << std::mismatch(bytes.begin(), bytes.end(), expected.begin()).first -
                           bytes.begin();
            }
        }
    }
    partSamples = 0;
}

// One line a depth and form: maxval, plain, the samples of a part.
TEST(PgmParts, BinaryEightBit) { expectRowsInPartsAsIfWhole(255, 0, 65536); }
TEST(PgmParts, BinarySixteenBit) { expectRowsInPartsAsIfWhole(65535, 0, 32768); }
TEST(PgmParts, BinarySixteenBitBelowItsTop) { expectRowsInPartsAsIfWhole(1000, 0, 32768); }
TEST(PgmParts, PlainOneDigit) { expectRowsInPartsAsIfWhole(9, 1, 32768); }
TEST(PgmParts, PlainThreeDigits) { expectRowsInPartsAsIfWhole(255, 1, 16384); }
TEST(PgmParts, PlainFiveDigits) { expectRowsInPartsAsIfWhole(65535, 1, 10922); }

TEST(PgmWrite, PlainLinesWrapAsLateAsTheyMay) {
    // Ten five-digit samples make 59 characters; " 9999 99 99" makes the
    // line exactly 70, and the next sample must begin a new one.
    std::vector<gray> exact = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
                               65535, 65535, 9999,  99,    99,    1,     10000};
    std::string bytes = imageBytes({exact}, (uint32_t)exact.size(), 65535, 1);
    std::string line = "65535 65535 65535 65535 65535 65535 65535 65535 65535 65535 9999 99 99";
    ASSERT_EQ(line.size(), 70u);
    EXPECT_EQ(bytes, "P2\n15 1\n65535\n" + line + "\n1 10000\n");

    // Every line of rows of every digit count, against the obvious writer.
    for (uint32_t maxval : {1u, 9u, 99u, 255u, 1000u, 65535u}) {
        std::vector<std::vector<gray>> rows = runsOfRows(301, maxval, {1, 1, 2, 1}, maxval);
        rows.push_back(std::vector<gray>(301, maxval));
        rows.push_back(std::vector<gray>(301, 0));
        EXPECT_EQ(imageBytes(rows, 301, maxval, 1), expectedImage(rows, 301, maxval, true))
            << "maxval " << maxval;
    }
}

TEST(PgmWrite, RowsOfOneValueFillTheirLines) {
    // Samples of one to five digits, in rows that fill their last line
    // exactly (11 five-digit samples, 35 one-digit ones), fall one short of
    // it or one over, and rows of a single sample.
    const gray values[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535};
    for (uint32_t cols : {1u, 10u, 11u, 12u, 22u, 23u, 34u, 35u, 36u, 70u, 71u, 5000u}) {
        std::vector<std::vector<gray>> rows;
        for (gray value : values)
            rows.push_back(std::vector<gray>(cols, value));
        for (bool plain : {false, true}) {
            SCOPED_TRACE(testing::Message() << cols << " columns" << (plain ? ", plain" : ""));
            EXPECT_EQ(imageBytes(rows, cols, 65535, plain),
                      expectedImage(rows, cols, 65535, plain));
        }
    }
}

TEST(PgmWrite, EmptyImagesAndRows) {
    // Legal images that grayramp never writes: no rows at all, and plain
    // rows of no samples, each still a line.
    EXPECT_EQ(imageBytes({}, 3, 255, 0), "P5\n3 0\n255\n");
    EXPECT_EQ(imageBytes({}, 3, 255, 1), "P2\n3 0\n255\n");
    EXPECT_EQ(imageBytes({{}, {}}, 0, 255, 1), "P2\n0 2\n255\n\n\n");
    EXPECT_EQ(imageBytes({{}, {}}, 0, 65535, 0), "P5\n0 2\n65535\n");
}

// Plain rows of cols samples, count of them, whose lengths add up to
// exactly target bytes: each sample has at least one digit and at most as
// many as maxval has. Empty where no such rows exist.
std::vector<std::vector<gray>> rowsOfLength(uint32_t cols, uint32_t maxval, size_t count,
                                            size_t target) {
    size_t most = digits(maxval) - 1;  // digits a sample may have past its first
    if (target < count * 2 * cols || target > count * cols * (2 + most))
        return {};
    size_t extra = target - count * 2 * cols;
    std::vector<std::vector<gray>> rows(count, std::vector<gray>(cols, 0));
    for (std::vector<gray>& row : rows) {
        for (gray& sample : row) {
            size_t more = std::min(extra, most);
            // The smallest number of 1 + more digits.
            sample = more == 0 ? 0 : (gray)std::stoul("1" + std::string(more, '0'));
            extra -= more;
        }
    }
    return rows;
}

TEST(PgmWrite, PlainRowsFillTheBufferToItsLastByte) {
    // The buffer holds a block and the longest row: once the rows before
    // reach one byte short of a block, a row of the widest samples ends on
    // its last byte, and the copies of eight bytes go past it into the
    // room kept for them. The sanitizers see any byte beyond that.
    constexpr size_t BLOCK = size_t{64} * 1024;
    for (uint32_t maxval : {9u, 10u, 99u, 100u, 999u, 1000u, 9999u, 10000u, 65535u}) {
        SCOPED_TRACE(testing::Message() << "maxval " << maxval);
        std::vector<std::vector<gray>> rows;
        uint32_t cols = 50;
        for (; rows.empty() && cols < 200; ++cols) {
            size_t longest = (size_t)cols * (digits(maxval) + 1);
            // Two full rows follow the rows that fill the block but a byte.
            for (size_t count = BLOCK / longest;
                 rows.empty() && count <= BLOCK / (2 * (size_t)cols); ++count) {
                std::string header = "P2\n" + std::to_string(cols) + " " +
                                     std::to_string(count + 2) + "\n" + std::to_string(maxval) +
                                     "\n";
                rows = rowsOfLength(cols, maxval, count, BLOCK - 1 - header.size());
            }
        }
        ASSERT_FALSE(rows.empty());
        --cols;
        rows.push_back(std::vector<gray>(cols, maxval));
        rows.push_back(std::vector<gray>(cols, maxval));
        EXPECT_EQ(imageBytes(rows, cols, maxval, 1, WHOLE),
                  expectedImage(rows, cols, maxval, true));
    }
}

TEST(PmAllocrow, RefusesWhatCannotBeHad) {
    EXPECT_EXIT(pm_allocrow(4294967295u, SIZE_MAX / 2), testing::ExitedWithCode(1),
                "Cannot allocate a row of 4294967295 elements of " + std::to_string(SIZE_MAX / 2) +
                    " bytes each: the size overflows\n$");
    // 4 GiB elements of 1 GiB: more than any machine has, and more than a
    // 32-bit size can say.
    EXPECT_EXIT(pm_allocrow(4294967295u, (size_t)1 << 30), testing::ExitedWithCode(1),
                sizeof(size_t) > 4 ? "Cannot allocate a row of 4294967295 elements of 1073741824 "
                                     "bytes each \\(4611686017353646080 bytes\\): Cannot "
                                     "allocate memory\n$"
                                   : "Cannot allocate a row of 4294967295 elements of 1073741824 "
                                     "bytes each: the size overflows\n$");
    // The largest size there is does not overflow, and is more than there is.
    EXPECT_EXIT(pm_allocrow(1, SIZE_MAX), testing::ExitedWithCode(1),
                "Cannot allocate a row of 1 element of " + std::to_string(SIZE_MAX) +
                    " bytes each \\(" + std::to_string(SIZE_MAX) +
                    " bytes\\): Cannot allocate memory\n$");
    EXPECT_EXIT(pm_allocarray(SIZE_MAX, 1, "the test's table"), testing::ExitedWithCode(1),
                "Cannot allocate the test's table \\(" + std::to_string(SIZE_MAX) +
                    " bytes\\): Cannot allocate memory\n$");
    EXPECT_EXIT(pm_allocarray(SIZE_MAX, 2, "the test's table"), testing::ExitedWithCode(1),
                "Cannot allocate the test's table: the size overflows\n$");
    void* empty = pm_allocrow(0, 4);
    EXPECT_NE(empty, nullptr);
    pm_freerow(empty);
}

}  // namespace
