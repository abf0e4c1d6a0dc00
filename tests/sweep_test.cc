// A seeded sweep of random command lines, built from the real options and
// near misses of them, awkward numbers and junk. Each must keep the
// promise: a complete valid image and status 0, or nothing on standard
// output, one line on standard error and status 1. A small model of the
// command line says which of the two to expect, and for an image its size,
// maxval and form.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <random>

#include "run.h"

namespace {

constexpr int COMMAND_LINES = 3000;
// Under Wine a run takes far longer: a tenth of the sweep, the same first
// lines.
constexpr int COMMAND_LINES_UNDER_WINE = 300;
// The standard fixes what mt19937 yields for a seed, but not how the distributions and
// std::shuffle use it, so a seed repeats the same command lines within one standard library, not
// across all of them.
constexpr unsigned SEED = 20261218;
// Accepted images larger than this are not run: they would only be slow.
constexpr unsigned long long MOST_SAMPLES = 1 << 20;

enum class Expect { Image, Refusal, Help, Version };

// Starts as a refusal, so model() can return early wherever a rule is broken. The sizes and maxval
// are filled in just before an image is expected; plain may be set even on a refusal.
struct Model {
    Expect expect = Expect::Refusal;
    unsigned width = 0, height = 0, maxval = 0;
    bool plain = false;
};

// Matches the whole name after one or two dashes, with no abbreviation: "-plain" and "--plain"
// match, while "-pl" does not, and "---plain" leaves "-plain", which does not either.
bool familyOption(const std::string& arg, const char* name) {
    if (arg.size() < 2 || arg[0] != '-')
        return false;
    return arg.substr(arg[1] == '-' ? 2 : 1) == name;
}

// Digits only, at most 4294967295.
bool optionValue(const std::string& text, unsigned long long* value) {
    // The length limit counts leading zeros too. On failure *value may hold a partial number, 12
    // for "12abc", so callers must not use it after false.
    if (text.empty() || text.size() > 20)
        return false;
    *value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        *value = *value * 10 + (unsigned)(c - '0');
        // Checked after each digit, so the product stays far below the 64-bit limit.
        if (*value > 0xffffffffULL)
            return false;
    }
    return true;
}

// As atoi reads it, with the range checked: 0 when not from 1 to 2^32 - 1.
unsigned long long size(const std::string& text) {
    size_t at = 0;
    // strchr also finds the terminating null of its list, hence the separate test for '\0'.
    while (at < text.size() && strchr(" \t\n\v\f\r", text[at]) && text[at] != '\0')
        ++at;
    bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    unsigned long long value = 0;
    // Stops at the first character that is not a digit, so "12abc" gives 12, "1e3" gives 1 and
    // "0x10" gives 0.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (unsigned)(text[at] - '0');
        // Out of range becomes 0 instead of wrapping: 4294967297 must not pass as 1.
        if (value > 0xffffffffULL)
            return 0;
    }
    return negative ? 0 : value;
}

// Works in two passes. The first takes out help, version and plain without knowing which options
// need a value, so "-x -help" expects help, and "-maxval -plain 12" leaves "-maxval 12". The
// second reads what remains and returns a refusal at the first broken rule.
Model model(const std::vector<std::string>& args) {
    Model model;
    // The family options come out first, up to "--".
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            // The "--" is kept, because the second pass needs it to treat everything after it as a
            // size, even "-plain".
            rest.insert(rest.end(), args.begin() + (long)i, args.end());
            break;
        }
        if (familyOption(args[i], "help") || familyOption(args[i], "version")) {
            model.expect = familyOption(args[i], "help") ? Expect::Help : Expect::Version;
            return model;
        }
        if (familyOption(args[i], "plain"))
            model.plain = true;
        else
            rest.push_back(args[i]);
    }
    // The order matters: indexes 0 to 3 are the ramps, which take no value, and 4 is maxval, which
    // needs one.
    const char* names[] = {"lr", "tb", "rectangle", "ellipse", "maxval"};
    bool given[5] = {};
    unsigned long long maxval = 255;
    std::vector<std::string> sizes;
    bool ended = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& arg = rest[i];
        // An empty argument or a lone "-" counts as a size, and size() then turns it into 0, which
        // is refused.
        if (ended || arg.size() < 2 || arg[0] != '-') {
            sizes.push_back(arg);
            continue;
        }
        if (arg == "--") {
            ended = true;
            continue;
        }
        // Splits at the first '=': "-maxval=12" gives "maxval" and "12", while "-maxval==3" gives
        // the value "=3", which optionValue() refuses.
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        size_t equals = name.find('=');
        bool hasValue = equals != std::string::npos;
        std::string value = hasValue ? name.substr(equals + 1) : "";
        if (hasValue)
            name.resize(equals);
        int match = -1;
        // Any prefix of a name selects it, so "-ell" is ellipse, but "-lrr" is longer than "lr"
        // and matches nothing. The empty name left by "-=" would be a prefix of all five, so it is
        // kept out.
        for (int n = 0; n < 5 && !name.empty(); ++n)
            if (std::string(names[n]).compare(0, name.size(), name) == 0)
                match = n;  // the five names share no prefix
        if (match < 0)
            return model;
        if (match < 4) {
            if (hasValue)
                return model;
        } else {
            if (!hasValue) {
                if (i + 1 >= rest.size())
                    return model;
                // The next argument is taken whatever it looks like, even "-lr" or "--", and
                // stepping i keeps it from being read again.
                value = rest[++i];
            }
            // A repeated maxval overwrites the earlier one, and the 65535 limit is tested after
            // the loop: "-maxval=65536 -maxval=12" ends as 12, but 4294967296 is refused here at
            // once.
            if (!optionValue(value, &maxval))
                return model;
        }
        given[match] = true;
    }
    // Flags, not occurrences, are added up: "-lr --lr" is one ramp, "-lr -tb" is two and refused.
    int ramps = given[0] + given[1] + given[2] + given[3];
    if (ramps != 1 || maxval == 0 || maxval > 65535 || sizes.size() != 2)
        return model;
    unsigned long long width = size(sizes[0]), height = size(sizes[1]);
    if (width == 0 || height == 0)
        return model;
    model.expect = Expect::Image;
    model.width = (unsigned)width;
    model.height = (unsigned)height;
    model.maxval = (unsigned)maxval;
    return model;
}

const char* const OPTIONS[] = {
    "-lr",
    "-tb",
    "-rectangle",
    "-ellipse",
    "-maxval",
    "--lr",
    "--ellipse",
    "-l",
    "-t",
    "-r",
    "-e",
    "-ell",
    "-rect",
    "-m",
    "-max",
    "-maxv",
    "-plain",
    "--plain",
    "-pl",
    "-maxval=",
    "-maxval=12",
    "--maxval=1000",
    "-maxval=65536",
    "-lr=1",
    "-ellipze",
    "-lrr",
    "-TB",
    "-Ellipse",
    "-x",
    "-",
    "--",
    "---lr",
    "-=",
    "--=",
    "-maxval==3",
    "-help",
    "--version",
};

// Several values sit just past a type's limit: cut to 32 bits, 4294967297 would become 1 and
// 4294967551 would become 255, both looking valid.
const char* const NUMBERS[] = {
    "0",
    "1",
    "2",
    "3",
    "5",
    "7",
    "16",
    "33",
    "255",
    "256",
    "1000",
    "65534",
    "65535",
    "65536",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "4294967297",
    "4294967551",
    "18446744073709551616",
    "99999999999999999999999999",
    "-1",
    "-0",
    "+3",
    "+",
    " 7",
    "7 ",
    "\t4",
    "0x10",
    "1e3",
    "3.5",
    "12abc",
    "",
    "007",
    "-2147483648",
    " -5",
    "1 2",
};

// The entry with a newline would split an error message that repeated it raw, which oneLine()
// would catch.
const char* const JUNK[] = {
    "%s%n%x",   "%p%p%p",      "abc",         "a=b", "\xff\xfe", "\xc3\xa9",
    "\x01\x02", "line\nbreak", "\x1b[31mred", "'",   "\\",       "=",
};

std::string randomArgument(std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, 99);
    int kind = pick(random);
    auto from = [&random](const auto& list) {
        std::uniform_int_distribution<size_t> index(0, std::size(list) - 1);
        return std::string(list[index(random)]);
    };
    if (kind < 35)
        return from(OPTIONS);
    if (kind < 60) {
        // Mostly small sizes, so that accepted images stay small.
        std::uniform_int_distribution<int> small(1, 40);
        return std::to_string(small(random));
    }
    if (kind < 88)
        return from(NUMBERS);
    if (kind < 97)
        return from(JUNK);
    if (kind < 99)
        return std::string(5000 + (size_t)pick(random), 'z');
    // Starts like maxval but is far longer than the name, so it matches no option.
    return "-" + std::string(3000, 'm');
}

// A command line that is right, or nearly: a ramp, perhaps -maxval and
// -plain, two sizes, in any order, then perhaps one argument changed or
// added.
std::vector<std::string> nearlyRight(std::mt19937& random) {
    const char* const ramps[] = {"-lr",   "-tb",   "-rectangle", "-ellipse",
                                 "--ell", "-rect", "-t",         "-l"};
    const char* const maxvals[] = {"1", "2", "255", "256", "1000", "65535", "0", "65536", "007"};
    std::uniform_int_distribution<int> pick(0, 99), small(1, 40);
    auto from = [&random](const auto& list) {
        std::uniform_int_distribution<size_t> index(0, std::size(list) - 1);
        return std::string(list[index(random)]);
    };
    std::vector<std::string> args = {from(ramps)};
    if (pick(random) < 50) {
        if (pick(random) < 50) {
            args.push_back("-maxval=" + from(maxvals));
        } else {
            args.push_back("-maxval");
            args.push_back(from(maxvals));
        }
    }
    if (pick(random) < 20)
        args.push_back("-plain");
    // The shuffle may part "-maxval" from its value, so even an unchanged line can be a refusal;
    // model() judges the line as it finally stands.
    std::shuffle(args.begin(), args.end(), random);
    // Sizes last here, but options may follow them too.
    args.insert(args.begin() + (pick(random) < 80 ? (long)args.size() : 0),
                std::to_string(small(random)));
    args.push_back(std::to_string(small(random)));
    int change = pick(random);
    std::uniform_int_distribution<size_t> where(0, args.size() - 1);
    // A quarter of the lines get one argument replaced and a fifth get one inserted before an
    // existing one; the rest stay as built.
    if (change < 25)
        args[where(random)] = randomArgument(random);
    else if (change < 45)
        args.insert(args.begin() + (long)where(random), randomArgument(random));
    return args;
}

bool oneLine(const std::string& err) {
    // The prefix is 10 characters and the newline one more, so more than 11 demands some message
    // text. The first newline must also be the last character.
    return err.size() > 11 && err.compare(0, 10, "grayramp: ") == 0 && err.back() == '\n' &&
           err.find('\n') == err.size() - 1;
}

TEST(Sweep, EveryCommandLineKeepsThePromise) {
    std::mt19937 random(SEED);
    std::uniform_int_distribution<int> count(0, 7);
    int images = 0, refusals = 0, answers = 0, skipped = 0;
    int lines = underWine() ? COMMAND_LINES_UNDER_WINE : COMMAND_LINES;
    for (int line = 0; line < lines; ++line) {
        std::vector<std::string> args;
        if (line % 2) {
            args = nearlyRight(random);
        } else {
            for (int n = count(random); n > 0; --n)
                args.push_back(randomArgument(random));
        }
        Model expected = model(args);
        // Under Wine, arguments that are no UTF-8 reach the program as
        // U+FFFD, not as the model's bytes: natively they run.
        if (wineCannotPass(args) ||
            (expected.expect == Expect::Image &&
             (unsigned long long)expected.width * expected.height > MOST_SAMPLES)) {
            ++skipped;
            continue;
        }
        RunOptions options;
        // A refusal that the program took for an image must not run long.
        if (expected.expect != Expect::Image)
            options.readLimit = 1 << 20;
        RunResult result = runGrayramp(args, options);
        std::string replay = "replay: " + describe(args);
        switch (expected.expect) {
        case Expect::Image: {
            ++images;
            // A failed ASSERT leaves the test, so the sweep ends at the first broken promise and
            // prints its replay line.
            ASSERT_EQ(result.exitStatus, 0) << replay << "\n" << result.err;
            ASSERT_EQ(result.err, "") << replay;
            Pgm image = decodePgm(result.out);
            ASSERT_TRUE(image.valid) << replay << ": " << image.error;
            ASSERT_EQ(result.out.compare(0, 2, expected.plain ? "P2" : "P5"), 0) << replay;
            ASSERT_EQ(image.width, expected.width) << replay;
            ASSERT_EQ(image.height, expected.height) << replay;
            ASSERT_EQ(image.maxval, expected.maxval) << replay;
            break;
        }
        case Expect::Refusal:
            ++refusals;
            ASSERT_EQ(result.exitStatus, 1) << replay << "\n" << result.out.substr(0, 80);
            ASSERT_EQ(result.out, "") << replay;
            ASSERT_TRUE(oneLine(result.err)) << replay << "\n" << result.err;
            break;
        case Expect::Help:
        case Expect::Version:
            ++answers;
            ASSERT_EQ(result.exitStatus, 0) << replay;
            ASSERT_EQ(result.err, "") << replay;
            // Both openings are exactly 9 characters long, so one compare length serves for
            // either.
            ASSERT_EQ(result.out.compare(0, 9,
                                         expected.expect == Expect::Help ? "Usage: gr"
                                                                         : "grayramp "),
                      0)
                << replay;
            break;
        }
    }
    // Every kind of outcome was met, so the sweep is not all refusals.
    EXPECT_GT(images, lines / 10);
    // Skipped lines still count in the total: a full sweep needs more than 300 images and more
    // than 300 refusals among its 3000 lines.
    EXPECT_GT(refusals, lines / 10);
    EXPECT_GT(answers, 0);
    printf(
        "%d command lines: %d images, %d refusals, %d help or version, %d too large to run "
        "(or, under Wine, not passed on whole)\n",
        lines, images, refusals, answers, skipped);
}

}  // namespace
