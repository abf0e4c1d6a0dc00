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

// Where the room for a long message cannot be had, the line is cut to
// what fits on the stack (4096 bytes, its newline included): the
// characters that fit whole, up to the first that does not, and then the
// marker "...\", which no whole line ends with, so that it reads as cut.
// A line is cut where the room for the whole line is refused (the message
// itself fits its room), and where even the room for the message is
// refused, which keeps the whole characters of its first 511 bytes; and
// a line whose message was cut takes no more room than a cut line has,
// though the room for it could be had.
struct CutLine {
    std::string name;                // argv[0], of ASCII, its controls shown as \xHH
    std::string pad;                 // before the units, to move where the line is cut
    std::vector<std::string> unit;   // the characters that the width argument repeats
    std::vector<std::string> shown;  // each as the line shows it
    size_t count;                    // of units
    const char* most;                // ALLOCSHIM_MOST
    const char* fails;               // ALLOCSHIM_FAILS, or null for every allocation past most
    size_t room;                     // of the line, its newline included
};

// The characters of text, each as a line shows it.
std::vector<std::string> shownAscii(const std::string& text) {
    std::vector<std::string> shown;
    for (char c : text) {
        char escaped[5] = {c, 0};
        if ((unsigned char)c < 0x20)
            snprintf(escaped, sizeof escaped, "\\x%02x", (unsigned char)c);
        shown.emplace_back(escaped);
    }
    return shown;
}

TEST(MemoryFaults, ACutLineEndsWithItsMarkerInTheRoomItHad) {
#ifdef GRAYRAMP_SANITIZED
    GTEST_SKIP() << "the shim's allocator would stand in front of AddressSanitizer's";
#endif
    const std::string RTL = "\xe2\x80\xae", SHOWN_RTL = "\\xe2\\x80\\xae";
    const std::string SMILE = "\xf0\x9f\x98\x80";
    const std::string LONG(10000, 'g'), CONTROLS(2000, '\x01');
    // The line's room is 4096 bytes; the message's 511, after "grayramp: ".
    const size_t LINE = 4096, MESSAGE = 10 + 511 + 4 + 1;
    // clang-format off
    const CutLine CUTS[] = {
        // The line's room refused.
        {"grayramp", "", {"\x01"}, {"\\x01"}, 30000, "50000", nullptr, LINE},
        {"grayramp", "a", {"\x01"}, {"\\x01"}, 30000, "50000", nullptr, LINE},
        {"grayramp", "ab", {"\x01"}, {"\\x01"}, 30000, "50000", nullptr, LINE},
        {"grayramp", "abc", {"\x01"}, {"\\x01"}, 30000, "50000", nullptr, LINE},
        // Twelve bytes and one, in turn: at the cut a twelve-byte escape
        // does not fit where the one-byte character after it would.
        {"grayramp", "", {RTL, "x"}, {SHOWN_RTL, "x"}, 20000, "100000", nullptr, LINE},
        {"grayramp", "abcd", {RTL, "x"}, {SHOWN_RTL, "x"}, 20000, "100000", nullptr, LINE},
        {"grayramp", "abcdefgh", {RTL, "x"}, {SHOWN_RTL, "x"}, 20000, "100000", nullptr, LINE},
        // A name cut short takes nothing after it, though the ": " would fit.
        {CONTROLS, "x", {}, {}, 0, "6000", nullptr, LINE},
        // The message's room refused as well, and the last character of
        // its 511 bytes cut after each of its bytes, or not.
        {"grayramp", "", {"w"}, {"w"}, 30000, "20000", nullptr, MESSAGE},
        {"grayramp", "", {"\xc3\xa9"}, {"\xc3\xa9"}, 65000, "8000", nullptr, MESSAGE},
        {"grayramp", "a", {"\xc3\xa9"}, {"\xc3\xa9"}, 65000, "8000", nullptr, MESSAGE},
        {"grayramp", "a", {"\xe6\x97\xa5"}, {"\xe6\x97\xa5"}, 40000, "8000", nullptr, MESSAGE},
        {"grayramp", "", {SMILE}, {SMILE}, 30000, "8000", nullptr, MESSAGE},
        {"grayramp", "a", {SMILE}, {SMILE}, 30000, "8000", nullptr, MESSAGE},
        {"grayramp", "ab", {SMILE}, {SMILE}, 30000, "8000", nullptr, MESSAGE},
        {"grayramp", "abc", {SMILE}, {SMILE}, 30000, "8000", nullptr, MESSAGE},
        // Only the message's room refused: the line, cut, has no more room
        // than a cut line, for all that the room it would take is there.
        {LONG, "", {"w"}, {"w"}, 1000, "1000", "1", LINE},
    };
    // clang-format on
    for (const CutLine& cut : CUTS) {
        SCOPED_TRACE("a name of " + std::to_string(cut.name.size()) + " bytes, '" + cut.pad +
                     "' and " + std::to_string(cut.count) + " of " +
                     (cut.shown.empty() ? "nothing" : cut.shown[0]) + " under " + cut.most);
        std::string width = cut.pad;
        for (size_t i = 0; i < cut.count; ++i) {
            for (const std::string& character : cut.unit)
                width += character;
        }
        RunOptions options;
        options.programName = cut.name;
        options.environment = {"LD_PRELOAD=" ALLOCSHIM_PATH,
                               std::string("ALLOCSHIM_MOST=") + cut.most};
        if (cut.fails != nullptr)
            options.environment.push_back(std::string("ALLOCSHIM_FAILS=") + cut.fails);
        RunResult result = runGrayramp({"-lr", width, "3"}, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        std::vector<std::string> characters = shownAscii(
            cut.name + ": width argument must be a positive number.  You specified '" + cut.pad);
        for (size_t i = 0; i < cut.count; ++i)
            characters.insert(characters.end(), cut.shown.begin(), cut.shown.end());
        std::string expected;
        for (const std::string& character : characters) {
            if (expected.size() + character.size() > cut.room - 1 - 4)
                break;
            expected += character;
        }
        EXPECT_EQ(result.err, expected + "...\\\n");
    }
}

}  // namespace
