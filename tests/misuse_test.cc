// The image writer holds a program to the header it wrote: a program that
// writes fewer rows, more rows or other rows gets an INTERNAL ERROR and
// status 1, never status 0 with a broken image.
#include <gtest/gtest.h>

#include "run.h"

namespace {

struct Misuse {
    const char* name;
    const char* message;  // after "misuse: INTERNAL ERROR - "
    bool delivered;       // the image was whole, and went out, before the fault
};

const std::string WHOLE("P5\n3 2\n255\n\x00\x80\xff\x00\x80\xff", 17);

const Misuse MISUSES[] = {
    {"fewer", "standard output was closed before its PGM image was complete", false},
    {"more", "a PGM row written beyond the 2 rows that the header announced", true},
    {"more-repeated", "a PGM row repeated beyond the 2 rows that the header announced", true},
    {"wider", "a PGM row of 4 samples with maxval 255 for an image of 3 samples with maxval 255",
     false},
    {"other-maxval",
     "a PGM row of 3 samples with maxval 256 for an image of 3 samples with maxval 255", false},
    {"repeat-first", "a PGM row repeated before any was written", false},
    {"second-header", "a second PGM image was begun", false},
    {"row-before-header", "a PGM row written for a stream whose header was not written", false},
    {"other-stream", "a PGM row written for a stream whose header was not written", false},
};

RunResult runMisuse(const char* what) {
    RunOptions options;
    options.program = MISUSE_PATH;
    options.programName = "misuse";
    return runGrayramp({what}, options);
}

TEST(WriterContract, EachBrokenPromiseIsAnInternalError) {
    for (const Misuse& misuse : MISUSES) {
        SCOPED_TRACE(misuse.name);
        RunResult result = runMisuse(misuse.name);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, std::string("misuse: INTERNAL ERROR - ") + misuse.message + "\n");
        // A small image goes out only once it is whole.
        EXPECT_EQ(result.out, misuse.delivered ? WHOLE : "");
    }
}

TEST(WriterContract, AProgramThatKeepsItsPromiseWritesTheImage) {
    RunResult result = runMisuse("none");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, WHOLE);
}

}  // namespace
