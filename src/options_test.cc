// What parseRampRequest accepts, and the request it fills. What it refuses,
// with which message, is tested through the program itself.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> args;
    RampRequest expected;
};

// An expected maxval of 255 is the default, where -maxval is absent. "12abc" gives 12 because
// readSize stops at the first other character, and 4294967295 is the largest size it accepts.
const Case CASES[] = {
    {{"-ellipse", "5", "5"}, {RAMP_ELLIPSE, 5, 5, 255}},
    {{"-lr", "12abc", "7"}, {RAMP_LEFT_RIGHT, 12, 7, 255}},
    {{"-tb", "-maxval", "65535", "1", "2"}, {RAMP_TOP_BOTTOM, 1, 2, 65535}},
    {{"7", "-maxval=1", "8", "-rectangle"}, {RAMP_RECTANGLE, 7, 8, 1}},
    {{"-e", "--", " \t+9", "4294967295"}, {RAMP_ELLIPSE, 9, 4294967295u, 255}},
    {{"-r", "0003", "-maxval", "9", "--", "+2"}, {RAMP_RECTANGLE, 3, 2, 9}},
};

TEST(ParseRampRequest, FillsTheRequest) {
    for (const Case& c : CASES) {
        // The parser takes writable strings, and c is const. The copies must outlive the parse, as
        // argv points into them.
        std::vector<std::string> copies = c.args;
        std::vector<char*> argv = {const_cast<char*>("grayramp")};
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        RampRequest request = {};
        // The count leaves out the closing null. A refused case would end the whole test process
        // through pm_error.
        parseRampRequest((int)argv.size() - 1, argv.data(), &request);
        EXPECT_EQ(request.kind, c.expected.kind);
        EXPECT_EQ(request.width, c.expected.width);
        EXPECT_EQ(request.height, c.expected.height);
        EXPECT_EQ(request.maxval, c.expected.maxval);
    }
}

}  // namespace
