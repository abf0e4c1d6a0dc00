#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "tavro.h"

namespace {

// Each image is written in a child, since a process writes one image.
std::string imageBytes(const std::vector<std::vector<gray>>& rows, uint32_t cols, uint32_t maxval,
                       int plain) {
    char path[] = "/tmp/pgm_testXXXXXX";
    int fd = mkstemp(path);
    close(fd);
    EXPECT_EXIT(
        {
            FILE* file = fopen(path, "wb");
            pgm_writepgminit(file, cols, (uint32_t)rows.size(), maxval, plain);
            for (const std::vector<gray>& row : rows)
                pgm_writepgmrow(file, row.data(), cols, maxval, plain);
            pm_close(file);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string bytes;
    FILE* file = fopen(path, "rb");
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    unlink(path);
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

TEST(PgmPack, EveryPathGivesTheSameBytes) {
    std::vector<gray> row(1037);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (gray)(i * 40503 % 65536);
    for (uint32_t maxval : {255u, 65535u}) {
        std::vector<gray> samples = row;
        if (maxval == 255)
            for (gray& s : samples)
                s &= 255;
        size_t width = maxval < 256 ? 1 : 2;
        std::vector<unsigned char> expected(samples.size() * width);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (width == 1) {
                expected[i] = (unsigned char)samples[i];
            } else {
                expected[2 * i] = (unsigned char)(samples[i] >> 8);
                expected[2 * i + 1] = (unsigned char)samples[i];
            }
        }
        for (CpuPath path : ALL_PATHS) {
            if (!pm_pathavailable(path))
                continue;
            // Every length up to the vector widths and past them.
            for (size_t n = 0; n < 70; ++n) {
                std::vector<unsigned char> out(samples.size() * width + 1, 0xa5);
                pgm_packrow(samples.data(), n, maxval, out.data(), path);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + (long)(n * width), expected.begin()))
                    << "path " << path << ", maxval " << maxval << ", n " << n;
                ASSERT_EQ(out[n * width], 0xa5) << "wrote past the end";
            }
            std::vector<unsigned char> out(samples.size() * width);
            pgm_packrow(samples.data(), samples.size(), maxval, out.data(), path);
            EXPECT_EQ(out, expected) << "path " << path << ", maxval " << maxval;
        }
    }
}

TEST(PmAllocrow, RefusesWhatCannotBeHad) {
    EXPECT_EXIT(pm_allocrow(4294967295u, SIZE_MAX / 2), testing::ExitedWithCode(1),
                "Cannot allocate a row of 4294967295 elements of [0-9]+ bytes each: the size "
                "overflows\n$");
    EXPECT_EXIT(pm_allocrow(4294967295u, (size_t)1 << 30), testing::ExitedWithCode(1),
                "Cannot allocate a row of 4294967295 elements of 1073741824 bytes each: Cannot "
                "allocate memory\n$");
    void* empty = pm_allocrow(0, 4);
    EXPECT_NE(empty, nullptr);
    pm_freerow(empty);
}

}  // namespace
