// Whole images from the built program, decoded and compared sample by
// sample with the rule: every row present, in its place, in both forms.
#include <gtest/gtest.h>

#include "ramp.h"
#include "run.h"

namespace {

struct Shape {
    uint32_t width, height;
};

// Tall, wide, odd and even, a row or a column alone, and rows whose
// repeats fill a block with whole copies (4096 bytes) or not.
const Shape SHAPES[] = {{3, 2000}, {1, 513}, {2999, 3}, {301, 200}, {300, 201},
                        {64, 64},  {1, 1},   {5000, 9}, {4096, 17}};

const char* const KINDS[] = {"-lr", "-tb", "-rectangle", "-ellipse"};

void expectImageFollowsTheRule(RampKind kind, const Shape& shape, uint32_t maxval, bool plain) {
    std::vector<std::string> args = {KINDS[kind], "-maxval", std::to_string(maxval),
                                     std::to_string(shape.width), std::to_string(shape.height)};
    if (plain)
        args.push_back("-plain");
    SCOPED_TRACE(describe(args));
    RunResult result = runGrayramp(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    Pgm image = decodePgm(result.out);
    ASSERT_TRUE(image.valid) << image.error;
    ASSERT_EQ(image.width, shape.width);
    ASSERT_EQ(image.height, shape.height);
    ASSERT_EQ(image.maxval, maxval);
    RampRequest request = {kind, shape.width, shape.height, maxval};
    for (uint32_t row = 0; row < shape.height; ++row)
        for (uint32_t col = 0; col < shape.width; ++col) {
            gray expected = rampSample(&request, shape.width >> 1, shape.height >> 1, row, col);
            gray sample = image.samples[(size_t)row * shape.width + col];
            if (sample != expected) {
                FAIL() << "row " << row << ", column " << col << " is " << sample << ", not "
                       << expected;
            }
        }
}

TEST(WholeImages, EverySampleFollowsTheRule) {
    for (RampKind kind : {RAMP_LEFT_RIGHT, RAMP_TOP_BOTTOM, RAMP_RECTANGLE, RAMP_ELLIPSE})
        for (const Shape& shape : SHAPES)
            for (uint32_t maxval : {255u, 65535u})
                expectImageFollowsTheRule(kind, shape, maxval, false);
}

TEST(WholeImages, PlainFormFollowsTheRuleToo) {
    for (RampKind kind : {RAMP_LEFT_RIGHT, RAMP_TOP_BOTTOM, RAMP_RECTANGLE, RAMP_ELLIPSE})
        for (const Shape& shape : SHAPES)
            for (uint32_t maxval : {1u, 1000u, 65535u})
                expectImageFollowsTheRule(kind, shape, maxval, true);
}

TEST(WholeImages, RowsAboutThePartSizeFollowTheRule) {
    // Rows of one part, of a part and a sample, and of two parts and a
    // sample: PGM_PARTBYTES of one-byte samples, of two-byte ones, and of
    // plain five-digit ones and their separators.
    struct Wide {
        uint32_t maxval;
        bool plain;
        uint32_t part;
    };
    const Wide WIDE[] = {{255, false, 65536}, {65535, false, 32768}, {65535, true, 10922}};
    for (RampKind kind : {RAMP_LEFT_RIGHT, RAMP_TOP_BOTTOM, RAMP_RECTANGLE, RAMP_ELLIPSE})
        for (const Wide& wide : WIDE)
            for (uint32_t width : {wide.part, wide.part + 1, 2 * wide.part + 1})
                expectImageFollowsTheRule(kind, {width, 3}, wide.maxval, wide.plain);
}

}  // namespace
