// The library holds a program to its promises: a program that writes fewer
// rows, more rows or other rows, samples the header does not allow, or
// sets up the parser wrongly gets an INTERNAL ERROR and status 1, never
// status 0 with a broken image.
#include <gtest/gtest.h>

#include "run.h"

namespace {

struct Misuse {
    std::vector<std::string> args;
    const char* message;  // after "misuse: INTERNAL ERROR - "
    bool delivered;       // the image was whole, and went out, before the fault
};

const std::string WHOLE("P5\n3 2\n255\n\x00\x80\xff\x00\x80\xff", 17);

// One line a case.
// clang-format off
const Misuse MISUSES[] = {
    {{"fewer"}, "standard output was closed before its PGM image was complete", false},
    {{"more"}, "a PGM row written beyond the 2 rows that the header announced", true},
    {{"more-repeated"}, "a PGM row repeated beyond the 2 rows that the header announced", true},
    {{"repeat-too-many"}, "a PGM row repeated beyond the 2 rows that the header announced", false},
    {{"wider"}, "a PGM row of 4 samples with maxval 255 for an image of 3 samples with maxval 255", false},
    {{"other-maxval"}, "a PGM row of 3 samples with maxval 256 for an image of 3 samples with maxval 255", false},
    {{"repeat-first"}, "a PGM row repeated before any was written", false},
    {{"second-header"}, "a second PGM image was begun", false},
    {{"row-before-header"}, "a PGM row written for a stream whose header was not written", false},
    {{"other-stream"}, "a PGM row written for a stream whose header was not written", false},
    {{"no-stream"}, "a PGM image was begun on no stream", false},
    {{"maxval-0"}, "maxval 0 is outside 1 to 65535", false},
    {{"maxval-65536"}, "maxval 65536 is outside 1 to 65535", false},
    {{"raw-before-header"}, "a raw PGM part begun for a stream whose header was not written", false},
    {{"raw-more"}, "a raw PGM part begun beyond the 2 rows that the header announced", true},
    {{"raw-end-unbegun"}, "a raw PGM part ended that was not begun", false},
    {{"raw-end-other-stream"}, "a raw PGM part ended that was not begun", false},
    {{"raw-twice"}, "a raw PGM part begun while a raw PGM part was open", false},
    {{"raw-too-large"}, "a raw PGM part of 4 samples ended in room for 3", false},
    {{"raw-then-row"}, "a PGM row written while a raw PGM part was open", false},
    {{"raw-then-repeat"}, "a PGM row repeated while a raw PGM part was open", false},
    {{"raw-one-then-repeat"}, "a PGM row repeated while a raw PGM row was open", false},
    {{"raw-then-close"}, "standard output was closed before its PGM image was complete", false},
    {{"setup-size"}, "option parser called with a setup it does not know", false},
    {{"setup-flags"}, "option parser called with a setup it does not know", false},
    {{"unknown-kind"}, "option -x has unknown kind 7", false},
    // Samples above maxval, in every column, at maxvals of one byte and of
    // two, where any byte or pair is a sample within maxval and where not,
    // in rows of gray samples and in raw rows, binary and plain.
    {{"samples", "row", "255", "0", "256", "255"}, "sample 256 in column 1 of a PGM row is above maxval 255", false},
    {{"samples", "row", "255", "0", "256", "255", "plain"}, "sample 256 in column 1 of a PGM row is above maxval 255", false},
    {{"samples", "row", "255", "70000", "0", "0", "plain"}, "sample 70000 in column 0 of a PGM row is above maxval 255", false},
    {{"samples", "row", "200", "0", "128", "201"}, "sample 201 in column 2 of a PGM row is above maxval 200", false},
    {{"samples", "row", "1000", "0", "1001", "0"}, "sample 1001 in column 1 of a PGM row is above maxval 1000", false},
    {{"samples", "row", "65535", "0", "0", "65536"}, "sample 65536 in column 2 of a PGM row is above maxval 65535", false},
    {{"samples", "raw", "200", "0", "128", "201"}, "sample 201 in column 2 of a PGM row is above maxval 200", false},
    {{"samples", "raw", "200", "0", "128", "201", "plain"}, "sample 201 in column 2 of a PGM row is above maxval 200", false},
    {{"samples", "raw", "200", "201", "0", "0"}, "sample 201 in column 0 of a PGM row is above maxval 200", false},
    {{"samples", "raw", "254", "0", "0", "255"}, "sample 255 in column 2 of a PGM row is above maxval 254", false},
    {{"samples", "raw", "1000", "0", "0", "1001"}, "sample 1001 in column 2 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "1000", "1001", "0", "0"}, "sample 1001 in column 0 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "1000", "1024", "0", "0"}, "sample 1024 in column 0 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "1000", "0", "1024", "0", "plain"}, "sample 1024 in column 1 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "256", "257", "0", "0"}, "sample 257 in column 0 of a PGM row is above maxval 256", false},
    // A high byte with its top bit set, which a sample of a byte and a
    // half would lose, and the sample above maxval found past one that
    // equals it.
    {{"samples", "raw", "1000", "32792", "0", "0"}, "sample 32792 in column 0 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "1000", "0", "0", "65535", "plain"}, "sample 65535 in column 2 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "1000", "1000", "1001", "0"}, "sample 1001 in column 1 of a PGM row is above maxval 1000", false},
    {{"samples", "raw", "200", "200", "200", "201", "plain"}, "sample 201 in column 2 of a PGM row is above maxval 200", false},
};
// clang-format on

RunResult runMisuse(const std::vector<std::string>& args, Sink sink = Sink::Pipe) {
    RunOptions options;
    options.program = MISUSE_PATH;
    options.programName = "misuse";
    options.sink = sink;
    return runGrayramp(args, options);
}

TEST(WriterContract, EachBrokenPromiseIsAnInternalError) {
    for (const Misuse& misuse : MISUSES) {
        SCOPED_TRACE(describe(misuse.args));
        RunResult result = runMisuse(misuse.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, std::string("misuse: INTERNAL ERROR - ") + misuse.message + "\n");
        // A small image goes out only once it is whole.
        EXPECT_EQ(result.out, misuse.delivered ? WHOLE : "");
    }
}

// The promises of a row in parts, in an image of 100000 samples a row
// (maxval 200), whose rows go in two parts: the first part's bytes have
// gone out, so the image is cut short, never whole. One line a case.
// clang-format off
const Misuse WIDE_MISUSES[] = {
    {{"wide", "too-large"}, "a raw PGM part of 65537 samples ended in room for 65536", false},
    {{"wide", "close-mid-row"}, "standard output was closed before its PGM image was complete", false},
    {{"wide", "row-mid-row"}, "a PGM row written while a raw PGM row was open", false},
    {{"wide", "repeat-mid-row"}, "a PGM row repeated while a raw PGM row was open", false},
    {{"wide", "repeat"}, "a PGM row repeated that went in parts", false},
    {{"wide", "above-maxval"}, "sample 201 in column 70000 of a PGM row is above maxval 200", false},
    {{"-plain", "wide", "above-maxval"}, "sample 201 in column 70000 of a PGM row is above maxval 200", false},
    {{"wide", "more"}, "a raw PGM part begun beyond the 2 rows that the header announced", true},
};
// clang-format on

TEST(WriterContract, EachBrokenPromiseOfARowInPartsIsAnInternalError) {
    // The image as misuse writes it when it keeps its promises: samples
    // col % 201, rows in parts, whole and valid in either form.
    std::string whole[2];
    for (bool plain : {false, true}) {
        RunResult result = runMisuse(plain ? std::vector<std::string>{"-plain", "wide", "none"}
                                           : std::vector<std::string>{"wide", "none"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        Pgm image = decodePgm(result.out);
        ASSERT_TRUE(image.valid) << image.error;
        ASSERT_EQ(image.samples.size(), 200000u);
        for (size_t i = 0; i < image.samples.size(); ++i)
            ASSERT_EQ(image.samples[i], i % 100000 % 201) << "sample " << i;
        whole[plain ? 1 : 0] = result.out;
    }
    for (const Misuse& misuse : WIDE_MISUSES) {
        SCOPED_TRACE(describe(misuse.args));
        RunResult result = runMisuse(misuse.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, std::string("misuse: INTERNAL ERROR - ") + misuse.message + "\n");
        const std::string& expected = whole[misuse.args[0] == "-plain" ? 1 : 0];
        if (misuse.delivered)
            EXPECT_TRUE(result.out == expected);
        else
            EXPECT_LT(result.out.size(), expected.size());
    }
}

struct Kept {
    std::vector<std::string> args;
    std::string out;
};

TEST(WriterContract, AProgramThatKeepsItsPromiseWritesTheImage) {
    // The bitwise or of the samples is above maxval, but no sample is.
    const Kept KEPT[] = {
        {{"none"}, WHOLE},
        {{"samples", "row", "200", "0", "128", "200"},
         std::string("P5\n3 2\n200\n\x00\x80\xc8\x00\x80\xc8", 17)},
        {{"samples", "raw", "200", "0", "128", "200"},
         std::string("P5\n3 2\n200\n\x00\x80\xc8\x00\x80\xc8", 17)},
        {{"samples", "raw", "1000", "24", "1000", "0"},
         std::string("P5\n3 2\n1000\n\x00\x18\x03\xe8\x00\x00\x00\x18\x03\xe8\x00\x00", 24)},
        {{"samples", "raw", "1000", "24", "1000", "0", "plain"},
         "P2\n3 2\n1000\n24 1000 0\n24 1000 0\n"},
    };
    for (const Kept& kept : KEPT) {
        SCOPED_TRACE(describe(kept.args));
        RunResult result = runMisuse(kept.args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, kept.out);
    }
}

TEST(WriterContract, WhatTheProgramWroteThroughStdioComesFirst) {
    RunResult result = runMisuse({"stdio-first"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "stdio " + WHOLE);
    if (!haveDevFull())
        GTEST_SKIP() << "no /dev/full here";
    // And a failure to deliver it is a write failure.
    result = runMisuse({"stdio-first"}, Sink::DevFull);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "misuse: Cannot write standard output: No space left on device\n");
}

TEST(CheckedClose, AnEarlierErrorOnTheStreamFailsTheClose) {
    if (underWine())
        GTEST_SKIP()
            << "Windows' C library lets standard output be read, so the test cannot mark it";
    RunResult result = runMisuse({"stdio-error"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "misuse: Cannot write standard output: write error\n");
}

TEST(Messages, AreShownWholeWhateverTheirLength) {
    // The message is formatted into 512 bytes first, and into the heap
    // when it does not fit.
    for (int length : {0, 1, 511, 512, 513, 4095, 4096, 9000}) {
        RunResult result = runMisuse({"message", std::to_string(length)});
        EXPECT_EQ(result.exitStatus, 1) << length;
        EXPECT_EQ(result.err, "misuse: " + std::string((size_t)length, 'm') + "\n") << length;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
