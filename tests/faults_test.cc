// grayramp against an output that misbehaves: writes cut short, interrupted
// or refused for a while must still deliver the image byte for byte; a
// write or a close that fails must end the run with its reason and status
// 1. The faults come from a shim preloaded into the program (faultshim.c).
#include <gtest/gtest.h>

#include <cstdlib>

#include "run.h"

namespace {

RunOptions withFaults(const std::string& faults) {
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FAULTSHIM_PATH, "TAVRO_FAULTS=" + faults};
#ifdef GRAYRAMP_SANITIZED
    // AddressSanitizer wants to be the first library loaded, which a
    // preloaded one is instead.
    const char* asan = getenv("ASAN_OPTIONS");
    options.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  ":verify_asan_link_order=0");
#endif
    return options;
}

// Images of several blocks, of repeated rows (whose blocks of copies go
// out again as they lie), of both depths and of the plain form.
const std::vector<std::string> IMAGES[] = {
    {"-ellipse", "1000", "700"},
    {"-lr", "5000", "300"},
    {"-tb", "-maxval", "65535", "2000", "300"},
    {"-plain", "-rectangle", "500", "300"},
};

TEST(WriteFaults, ImageArrivesWholeThroughShortInterruptedAndRefusedWrites) {
    for (const std::vector<std::string>& args : IMAGES) {
        RunResult clean = runGrayramp(args);
        ASSERT_EQ(clean.exitStatus, 0);
        for (const char* faults :
             {"short=1000", "short=4099", "eintr=2", "eintr=3", "eagain=2", "pollintr=2"}) {
            SCOPED_TRACE(describe(args) + " with " + faults);
            RunResult result = runGrayramp(args, withFaults(faults));
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(result.out == clean.out)
                << result.out.size() << " bytes, not " << clean.out.size();
        }
    }
    // A write of a byte at a time, on a small image.
    RunResult clean = runGrayramp({"-ellipse", "301", "40"});
    RunResult result = runGrayramp({"-ellipse", "301", "40"}, withFaults("short=1"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.out == clean.out);
}

struct Failure {
    const char* faults;
    const char* reason;
};

TEST(WriteFaults, AFailedWriteEndsTheRunWithItsReason) {
    const Failure FAILURES[] = {
        {"fail=1:EIO", "Input/output error"},
        {"fail=3:EIO", "Input/output error"},
        {"fail=2:ENOSPC", "No space left on device"},
        // A write that takes nothing and says nothing would be made again
        // for ever; a poll that fails is no wait.
        {"zero=2", "the system wrote nothing"},
        {"pollfail=2", "Cannot allocate memory"},
    };
    std::vector<std::string> args = {"-ellipse", "1000", "1000"};
    RunResult clean = runGrayramp(args);
    for (const Failure& failure : FAILURES) {
        SCOPED_TRACE(failure.faults);
        RunResult result = runGrayramp(args, withFaults(failure.faults));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  std::string("grayramp: Cannot write standard output: ") + failure.reason + "\n");
        // What went out before the failure stays out, and is no more.
        EXPECT_LT(result.out.size(), clean.out.size());
        EXPECT_EQ(clean.out.compare(0, result.out.size(), result.out), 0);
    }
}

TEST(CheckedClose, AFailedCloseFailsTheRun) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-lr", "5", "5"}, {"-ellipse", "1000", "700"}, {"-help"}}) {
        RunResult result = runGrayramp(args, withFaults("close=EIO"));
        EXPECT_EQ(result.exitStatus, 1) << describe(args);
        EXPECT_EQ(result.err, "grayramp: Cannot close standard output: Input/output error\n");
    }
}

TEST(CheckedFlush, WhatTheProgramWroteThroughStdioMustGoOutFirst) {
    // A program of the family printed through stdio before its image; when
    // that cannot be delivered, the image must not follow as if it had.
    RunOptions options = withFaults("fflush=EIO");
    options.program = MISUSE_PATH;
    options.programName = "misuse";
    RunResult result = runGrayramp({"stdio-first"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "misuse: Cannot write standard output: Input/output error\n");
    EXPECT_EQ(result.out, "");
}

TEST(NonBlockingOutput, ASlowReaderGetsTheWholeImage) {
    std::vector<std::string> args = {"-ellipse", "2000", "1500"};
    RunResult clean = runGrayramp(args);
    for (Sink sink : {Sink::NonBlockingPipe, Sink::NonBlockingSocket}) {
        RunOptions options;
        options.sink = sink;
        options.readPauseMicros = 2000;
        RunResult result = runGrayramp(args, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.out == clean.out)
            << result.out.size() << " bytes, not " << clean.out.size();
    }
}

TEST(NonBlockingOutput, HelpAndVersionWaitOutAFullOutput) {
    // The reader leaves the output full for a while: the program's first
    // write is refused, and must be made again once there is room.
    for (Sink sink : {Sink::FullPipe, Sink::FullSocket}) {
        for (const char* option : {"-help", "-version"}) {
            SCOPED_TRACE(option);
            RunResult clean = runGrayramp({option});
            RunOptions options;
            options.sink = sink;
            options.readDelayMicros = 200000;
            RunResult result = runGrayramp({option}, options);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            size_t filler = result.out.find_first_not_of('x');
            ASSERT_NE(filler, std::string::npos);
            EXPECT_GT(filler, 0u);
            EXPECT_EQ(result.out.substr(filler), clean.out);
        }
    }
}

// A unit of output shorter than a block is gathered in no more room than
// it takes, and the plain form's table of digits is made for a plain image
// alone: with every allocation of more than a quarter of a block refused,
// -help, -version and small images of either form still go out, while an
// image of more than a block, wide or not, and a plain one of 16 bits, say
// what they could not have.
TEST(MemoryFaults, WhatIsShorterThanABlockTakesNoBlock) {
#ifdef GRAYRAMP_SANITIZED
    GTEST_SKIP() << "the shim's allocator would stand in front of AddressSanitizer's";
#endif
    RunOptions options;
    options.environment = {"LD_PRELOAD=" ALLOCSHIM_PATH, "ALLOCSHIM_MOST=16384"};
    options.sink = Sink::DevNull;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-help"},
                                                 {"-version"},
                                                 {"-ellipse", "30", "20"},
                                                 {"-plain", "-lr", "30", "20"},
                                                 {"-lr", "-maxval", "65535", "1", "1"}}) {
        RunResult result = runGrayramp(args, options);
        EXPECT_EQ(result.exitStatus, 0) << describe(args) << ": " << result.err;
    }
    RunResult blocks = runGrayramp({"-lr", "1000", "1000"}, options);
    EXPECT_EQ(blocks.exitStatus, 1);
    EXPECT_EQ(
        blocks.err,
        "grayramp: Cannot allocate the output buffer (66584 bytes): Cannot allocate memory\n");
    // A wide row needs a block and a part, and still says so in one line.
    RunResult wide = runGrayramp({"-rectangle", "100000000", "2"}, options);
    EXPECT_EQ(wide.exitStatus, 1);
    EXPECT_EQ(
        wide.err,
        "grayramp: Cannot allocate the output buffer (131120 bytes): Cannot allocate memory\n");
    RunResult digits = runGrayramp({"-plain", "-lr", "-maxval", "65535", "1", "1"}, options);
    EXPECT_EQ(digits.exitStatus, 1);
    EXPECT_EQ(digits.err,
              "grayramp: Cannot allocate the plain form's table of digits (524288 bytes): Cannot "
              "allocate memory\n");
}

}  // namespace
