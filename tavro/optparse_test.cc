/*
 * Runs optParseOptions3 over lists of arguments and checks the indicators, the values, the
 * arguments left over and the text of its refusals. Most tests go through parse(), which builds
 * the option table, calls the parser and returns what it wrote. Refused lists go through the same
 * function inside a gtest exit test, because pm_error ends the process. Two tests build tables of
 * their own, for a name that begins another and for an argument count of zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tavro.h"

const char pm_progusage[] = "Usage: prog\n";
// No test here calls pgm_init and the parser does not read argv[0], so the "prog" that opens a
// refusal does not come from the argument lists.
const char pm_progversion[] = "prog 0.1\n";

namespace {

// A table like a program's: two flags and one unsigned option, with
// "verbose" and "value" sharing a prefix.
struct Parsed {
    // The parser sets every indicator to 0 or 1, so a 99 left in one shows that it was not
    // reached.
    uint32_t verboseSpec = 99, quietSpec = 99, valueSpec = 99;
    uint32_t value = 99;
    std::vector<std::string> remaining;  // after the program name
};

// The argument vector points into args, and the table into parsed, so both must outlive the
// parser's call; what remains is copied into strings before the return.
Parsed parse(std::vector<std::string> args) {
    Parsed parsed;
    OptionSpec table[] = {
        {0, "verbose", ARG_FLAG, nullptr, &parsed.verboseSpec, 0},
        {0, "quiet", ARG_FLAG, nullptr, &parsed.quietSpec, 0},
        {0, "value", ARG_UNSIGNED, &parsed.value, &parsed.valueSpec, 0},
        {0, nullptr, ARG_END, nullptr, nullptr, 0},
    };
    std::vector<char*> argv = {const_cast<char*>("prog")};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = (int)argv.size() - 1;
    ParserSetup setup = {0, 0, table};
    optParseOptions3(&argc, argv.data(), setup, sizeof setup, 0);
    EXPECT_EQ(argv[(size_t)argc], nullptr);
    for (int i = 1; i < argc; ++i)
        parsed.remaining.push_back(argv[(size_t)i]);
    return parsed;
}

struct Case {
    std::vector<std::string> args;
    uint32_t verbose, quiet, valueGiven, value;  // value 99: not written
    std::vector<std::string> remaining;
};

// A repeated option keeps its last value: "-value 7 -value=8" gives 8 and an indicator of 1. "-va"
// and "-ve" are long enough to tell value from verbose. Only the first "--" is dropped; a later
// one is an ordinary argument.
const Case CASES[] = {
    {{}, 0, 0, 0, 99, {}},
    {{"a", "-quiet", "b"}, 0, 1, 0, 99, {"a", "b"}},
    {{"--verbose", "-verbose", "x"}, 1, 0, 0, 99, {"x"}},
    {{"-value", "7", "-value=8", "y"}, 0, 0, 1, 8, {"y"}},
    {{"-va=0", "-ve", "-q"}, 1, 1, 1, 0, {}},
    {{"-value", "4294967295"}, 0, 0, 1, 4294967295u, {}},
    {{"-value=000000000000000000004294967295"}, 0, 0, 1, 4294967295u, {}},
    {{"-", "--", "-quiet", "--"}, 0, 0, 0, 99, {"-", "-quiet", "--"}},
};

TEST(OptParse, IndicatorsValuesAndRemainingArguments) {
    for (const Case& c : CASES) {
        Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.verboseSpec, c.verbose);
        EXPECT_EQ(parsed.quietSpec, c.quiet);
        EXPECT_EQ(parsed.valueSpec, c.valueGiven);
        EXPECT_EQ(parsed.value, c.value);
        EXPECT_EQ(parsed.remaining, c.remaining);
    }
}

// What the parser's refusals end with: where to look.
#define HINT ".  For a summary of the options, use -help"

struct Refusal {
    std::vector<std::string> args;
    // It is searched for, not matched whole: an entry without ^ checks only how the message ends.
    const char* message;  // a regular expression for standard error
};

// "--=" has an empty name, which is a prefix of every entry, yet it is unrecognized, not
// ambiguous. "-value" takes the next argument even if it looks like an option. 4294967551 is 2^32
// + 255, so wrapping would turn it into 255.
const Refusal REFUSALS[] = {
    {{"-loud"}, "^prog: Unrecognized option '-loud'" HINT "\n$"},
    {{"-v"}, "^prog: Option '-v' is ambiguous" HINT "\n$"},
    {{"--="}, "^prog: Unrecognized option '--='" HINT "\n$"},
    {{"-quiet=yes"},
     "^prog: Option -quiet takes no value, but you specified '-quiet=yes'" HINT "\n$"},
    {{"-value"}, "^prog: Option -value needs a value" HINT "\n$"},
    {{"-value", "-quiet"}, "you specified '-quiet'" HINT "\n$"},
    {{"-value", "12x"}, "you specified '12x'" HINT "\n$"},
    {{"-value", " 1"}, "you specified ' 1'" HINT "\n$"},
    {{"-value", "+1"}, "you specified '\\+1'" HINT "\n$"},
    {{"-value", "0x10"}, "you specified '0x10'" HINT "\n$"},
    {{"-value", "1e3"}, "you specified '1e3'" HINT "\n$"},
    {{"-value="}, "you specified ''" HINT "\n$"},
    // Too big for 32 bits, and told so without a bound; but a number too
    // big with junk after it is no number.
    {{"-value", "4294967296"},
     "^prog: The value you specified for -value \\('4294967296'\\) is too big" HINT "\n$"},
    {{"-value", "4294967551"}, "-value \\('4294967551'\\) is too big" HINT "\n$"},
    // The most 32 bits hold, and one digit more.
    {{"-value", "42949672950"}, "-value \\('42949672950'\\) is too big" HINT "\n$"},
    {{"-value", "99999999999999999999999"},
     "-value \\('99999999999999999999999'\\) is too big" HINT "\n$"},
    {{"-value", "99999999999999999999999x"},
     "must be an unsigned decimal number, but you specified '99999999999999999999999x'" HINT "\n$"},
};

TEST(OptParse, Refusals) {
    for (const Refusal& refusal : REFUSALS) {
        SCOPED_TRACE(refusal.args[0]);
        EXPECT_EXIT(parse(refusal.args), testing::ExitedWithCode(1), refusal.message);
    }
}

TEST(OptParse, AnExactNameWinsOverALongerOneItBegins) {
    uint32_t shortSpec = 9, longSpec = 9;
    // The longer name comes first, so for "-ell" the search meets a prefix match before the exact
    // one and must go on.
    OptionSpec table[] = {
        {0, "ellipse", ARG_FLAG, nullptr, &longSpec, 0},
        {0, "ell", ARG_FLAG, nullptr, &shortSpec, 0},
        {0, nullptr, ARG_END, nullptr, nullptr, 0},
    };
    ParserSetup setup = {0, 0, table};
    // The indicators need no reset between rounds, as each call clears them first.
    for (const char* given : {"-ell", "-elli"}) {
        char name[] = "prog";
        std::string option = given;
        char* argv[] = {name, option.data(), nullptr};
        int argc = 2;
        optParseOptions3(&argc, argv, setup, sizeof setup, 0);
        bool exact = strcmp(given, "-ell") == 0;
        EXPECT_EQ(shortSpec, exact ? 1u : 0u) << given;
        EXPECT_EQ(longSpec, exact ? 0u : 1u) << given;
    }
}

TEST(OptParse, ValueMessageNamesTheOption) {
    EXPECT_EXIT(parse({"-val=abc"}), testing::ExitedWithCode(1),
                "^prog: The value of -value must be an unsigned decimal number, but you specified "
                "'abc'" HINT "\n$");
}

TEST(OptParse, AnEmptyArgumentVectorStaysEmpty) {
    uint32_t given = 9;
    OptionSpec table[] = {
        {0, "quiet", ARG_FLAG, nullptr, &given, 0},
        {0, nullptr, ARG_END, nullptr, nullptr, 0},
    };
    ParserSetup setup = {0, 0, table};
    char sentinel[] = "past the end";
    // With a count of zero the parser clears the indicators and returns; writing its closing null
    // at argv[1] would overwrite the sentinel.
    char* argv[] = {nullptr, sentinel};
    int argc = 0;
    optParseOptions3(&argc, argv, setup, sizeof setup, 0);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(given, 0u);
    EXPECT_EQ(argv[0], nullptr);
    EXPECT_EQ(argv[1], sentinel);
}

}  // namespace
