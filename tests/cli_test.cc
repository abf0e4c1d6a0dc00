// grayramp as a user meets it: the command line, the image on standard
// output, the messages on standard error and the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "run.h"

namespace {

const char* const NEED_RAMP = "You must specify one of -lr, -tb, -rectangle, or -ellipse";
const char* const ONE_RAMP = "You may specify at most one of -lr, -tb, -rectangle, or -ellipse";
const char* const NEED_TWO = "Need two arguments: width and height.";
// What the option parser's own refusals end with.
#define HINT ".  For a summary of the options, use -help"

struct Refusal {
    std::vector<std::string> args;
    std::string message;  // what follows "grayramp: "
};

// The first failing check wins, so several of these have more than one fault.
const Refusal REFUSALS[] = {
    {{}, NEED_RAMP},
    {{"5", "5"}, NEED_RAMP},
    {{"-maxval", "0"}, NEED_RAMP},
    {{"-maxval", "0", "5", "5"}, NEED_RAMP},
    {{"-lr", "-tb", "5", "5"}, ONE_RAMP},
    {{"-rectangle", "-ellipse", "-maxval", "0"}, ONE_RAMP},
    {{"-lr", "-maxval", "65536", "5", "5"},
     "The value you specified for -maxval (65536) is too big.  Max allowed is 65535"},
    {{"-tb", "-maxval", "70000"},
     "The value you specified for -maxval (70000) is too big.  Max allowed is 65535"},
    {{"-lr", "-maxval", "0", "5", "5"}, "You cannot specify 0 for -maxval"},
    {{"-lr", "-maxval=0"}, "You cannot specify 0 for -maxval"},
    {{"-lr"}, NEED_TWO},
    {{"-ellipse", "5"}, NEED_TWO},
    {{"-lr", "1", "2", "3"}, "Only two arguments allowed: width and height.  You specified 3"},
    {{"-lr", "abc", "10"}, "width argument must be a positive number.  You specified 'abc'"},
    {{"-lr", "0", "0"}, "width argument must be a positive number.  You specified '0'"},
    {{"-lr", "--", "-5", "3"}, "width argument must be a positive number.  You specified '-5'"},
    {{"-lr", "--", "-0", "3"}, "width argument must be a positive number.  You specified '-0'"},
    {{"-lr", "10", "0"}, "height argument must be a positive number.  You specified '0'"},
    {{"-lr", "10", " -3"}, "height argument must be a positive number.  You specified ' -3'"},
    {{"-lr", "10", "x7"}, "height argument must be a positive number.  You specified 'x7'"},
    {{"-lr", "4294967296", "1"},
     "width argument is too large.  Max allowed is 4294967295, you specified '4294967296'"},
    {{"-lr", "1", "99999999999999999999"},
     "height argument is too large.  Max allowed is 4294967295, you specified "
     "'99999999999999999999'"},
    {{"-lr", "--", "-99999999999999999999", "1"},
     "width argument must be a positive number.  You specified '-99999999999999999999'"},
    // The option parser's own refusals.
    {{"-bogus", "5", "5"}, "Unrecognized option '-bogus'" HINT},
    {{"-lr", "-5", "3"}, "Unrecognized option '-5'" HINT},
    {{"---lr", "5", "5"}, "Unrecognized option '---lr'" HINT},
    {{"-=3", "5", "5"}, "Unrecognized option '-=3'" HINT},
    {{"-lr=1", "5", "5"}, "Option -lr takes no value, but you specified '-lr=1'" HINT},
    {{"-lr", "5", "5", "-maxval"}, "Option -maxval needs a value" HINT},
    // Neither names a bound that the program does not keep.
    {{"-lr", "-maxval", "12x", "5", "5"},
     "The value of -maxval must be an unsigned decimal number, but you specified '12x'" HINT},
    {{"-lr", "-maxval", "1e3", "2", "1"},
     "The value of -maxval must be an unsigned decimal number, but you specified '1e3'" HINT},
    {{"-lr", "-maxval=", "5", "5"},
     "The value of -maxval must be an unsigned decimal number, but you specified ''" HINT},
    {{"-lr", "-maxval", "-1", "5", "5"},
     "The value of -maxval must be an unsigned decimal number, but you specified '-1'" HINT},
    {{"-lr", "-maxval", "4294967551", "5", "5"},
     "The value you specified for -maxval ('4294967551') is too big" HINT},
    // A quoted argument cannot break the message into two lines.
    {{"-lr", "a\nb\x1b", "5"},
     "width argument must be a positive number.  You specified 'a\\nb\\x1b'"},
    {{"-lr",
      "ab\xc2\x9b"
      "2J\x9b"
      "31m",
      "5"},
     "width argument must be a positive number.  You specified 'ab\\xc2\\x9b2J\\x9b31m'"},
    {{"-lr", "\xe2\x82\xac\xf0\x9f\x98\x80\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xc2", "5"},
     "width argument must be a positive number.  You specified "
     "'\xe2\x82\xac\xf0\x9f\x98\x80\\xe0\\x80\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xc2'"},
    // Nor make it read as something else: a right-to-left override; nor
    // pass for another argument: a zero-width space, a byte order mark, a
    // tag character.
    {{"-lr", "\xe2\x80\xaex5", "5"},
     "width argument must be a positive number.  You specified '\\xe2\\x80\\xaex5'"},
    {{"-lr", "x\xe2\x80\x8b", "3"},
     "width argument must be a positive number.  You specified 'x\\xe2\\x80\\x8b'"},
    {{"-lr", "\xef\xbb\xbfx\xf3\xa0\x80\x81", "3"},
     "width argument must be a positive number.  You specified "
     "'\\xef\\xbb\\xbfx\\xf3\\xa0\\x80\\x81'"},
    // A backslash shows as two, so that the text of an escape and the
    // character it stands for never show alike.
    {{"-lr", "a\\x1b[2Jb", "5"},
     "width argument must be a positive number.  You specified 'a\\\\x1b[2Jb'"},
    {{"-lr", "a\x1b[2Jb", "5"},
     "width argument must be a positive number.  You specified 'a\\x1b[2Jb'"},
    {{"-lr", "\\n\\", "5"}, "width argument must be a positive number.  You specified '\\\\n\\\\'"},
    // Any script shows as it is, on Windows as on Linux.
    {{"-lr", "caf\xc3\xa9", "3"},
     "width argument must be a positive number.  You specified 'caf\xc3\xa9'"},
    {{"-lr", "5", "\xd8\xb4\xd9\x85\xd8\xb3 \xe6\x97\xa5"},
     "height argument must be a positive number.  You specified '\xd8\xb4\xd9\x85\xd8\xb3 "
     "\xe6\x97\xa5'"},
    {{"-lr", "\xe2\x81\xa7x\xe2\x81\xa9\xf0\x9f\x98\x80", "3"},
     "width argument must be a positive number.  You specified "
     "'\\xe2\\x81\\xa7x\\xe2\\x81\\xa9\xf0\x9f\x98\x80'"},
    // Arguments are data, never a format.
    {{"-lr", "%s%n%x", "5"}, "width argument must be a positive number.  You specified '%s%n%x'"},
};

TEST(Refusals, EachGivesItsMessageAndStatusOneAndNoOutput) {
    for (const Refusal& refusal : REFUSALS) {
        SCOPED_TRACE(describe(refusal.args));
        if (wineCannotPass(refusal.args))
            continue;  // bytes that are no UTF-8: their escaping is tested natively
        RunResult result = runGrayramp(refusal.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "grayramp: " + refusal.message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(Refusals, EmptyArgumentVectorIsRefusedLikeAnEmptyCommandLine) {
    RunOptions options;
    options.noProgramName = true;
    RunResult result = runGrayramp({}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, std::string("grayramp: ") + NEED_RAMP + "\n");
    EXPECT_EQ(result.out, "");
}

// Windows hands a program one command line, which the C library splits
// into main's arguments, and the library's reading of them again as
// Unicode must split it in the same places: started with exactly these
// lines, through the launcher, the program takes the arguments that the C
// library's own list holds. Doubled quotation marks are where another
// reading, CommandLineToArgvW's, splits otherwise.
TEST(WindowsCommandLines, AreSplitAsTheCLibrarySplitsThem) {
    if (!canGiveCommandLines())
        GTEST_SKIP() << "a command line of one's own is Windows', given through the launcher";
    const std::pair<const char*, std::string> LINES[] = {
        {"grayramp -lr \"3\"\" 4", NEED_TWO},
        {"grayramp -lr \"a\"\"b\" 3",
         "width argument must be a positive number.  You specified 'a\"b'"},
        {"grayramp -lr \"\"\"\" 3",
         "width argument must be a positive number.  You specified '\"'"},
        // What the ANSI code page lacks comes through as it is, in the
        // same split.
        {"grayramp -lr \"\xe6\x97\xa5\"\"x\" 3",
         "width argument must be a positive number.  You specified '\xe6\x97\xa5\"x'"},
        {"grayramp \"-lr\" x\xe2\x80\x8b\"\" 3",
         "width argument must be a positive number.  You specified 'x\\xe2\\x80\\x8b'"},
    };
    for (const auto& [line, message] : LINES) {
        SCOPED_TRACE(line);
        RunOptions options;
        options.windowsCommandLine = line;
        RunResult result = runGrayramp({}, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "grayramp: " + message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

// The lists of a program of the family that prints them: main's, which
// the C library made, and pgm_init's, read again as Unicode, are the same
// for a line of ASCII, whatever its quotation marks and backslashes.
std::vector<std::string> lists(const std::string& out, std::vector<std::string>* second) {
    std::vector<std::string> lines, first;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    size_t at = 0;
    for (std::vector<std::string>* list : {&first, second}) {
        size_t count = at < lines.size() ? std::stoul(lines[at++]) : 0;
        for (size_t i = 0; i < count && at < lines.size(); ++i)
            list->push_back(lines[at++]);
    }
    return first;
}

TEST(WindowsCommandLines, PgmInitHandsBackTheCLibrarysList) {
    if (!canGiveCommandLines())
        GTEST_SKIP() << "a command line of one's own is Windows', given through the launcher";
    const char* const LINES[] = {
        "argvdump -lr \"3\"\" 4",
        "argvdump \"a\"\"b\" \"\"\"\" \"\"\"\"\"\" x\"\"y",
        "argvdump a\\\\\"b c\" d \\\\\\\"e",
        "argvdump \"a\\\"b\" x\\y \"z\\\\\" w",
        "argvdump \"\" \"unterminated \"\"",
        "\"argvdump\"\t two\t\t three  ",
        "argvdump \"a\"b\"c d\"e \"\"\"",
    };
    for (const char* line : LINES) {
        SCOPED_TRACE(line);
        RunOptions options;
        options.program = getenv("ARGVDUMP_UNDER_TEST");
        options.windowsCommandLine = line;
        RunResult result = runGrayramp({}, options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> readAgain;
        std::vector<std::string> given = lists(result.out, &readAgain);
        EXPECT_GE(given.size(), 2u) << result.out;
        EXPECT_EQ(readAgain, given);
    }
}

// argv[0] is the caller's to choose (exec -a, any launcher). Messages name
// the program by its base name, escaped like any quoted text, and fall back
// to "grayramp" where the base name is empty. Under Wine, which passes the
// program's own path as argv[0], a name is given as the name of a copy of
// the program, where Windows allows such a file name.
struct ProgramName {
    std::string argv0;
    std::string shown;  // how messages begin, before ": "
};

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

const ProgramName PROGRAM_NAMES[] = {
    {repeated("\x01", 60), repeated("\\x01", 60)},
    {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
    {"two\nlines\r\t", "two\\nlines\\x0d\\t"},
    {std::string(5000, 'g'), std::string(5000, 'g')},
    {repeated("\n", 3000), repeated("\\n", 3000)},
    {"/", "grayramp"},
    {"a/b/", "grayramp"},
    {"", "grayramp"},
    // UTF-8 stays readable; bytes that are not UTF-8 are escaped.
    {"/usr/local/bin/gr\xc3\xa4y\xff\x80", "gr\xc3\xa4y\\xff\\x80"},
    // C1 controls, raw and as UTF-8: 0x9b starts an escape sequence.
    {"\x9b"
     "2J\xc2\x9b"
     "31m\xc2\xa0",
     "\\x9b2J\\xc2\\x9b31m\xc2\xa0"},
    {"g", "g"},
    {"/bin/g", "g"},
    // A Windows program's .exe is no part of its name there; elsewhere it
    // is, and g.exe is not g.
    {"/bin/g.exe", "g.exe"},
    {"/tmp/\x7f%s%n", "\\x7f%s%n"},
    // Any script, and the bidirectional controls and C1 controls among it.
    {"/opt/caf\xc3\xa9", "caf\xc3\xa9"},
    {"\xd8\xb4\xd9\x85\xd8\xb3\xe2\x80\xae"
     "abc",
     "\xd8\xb4\xd9\x85\xd8\xb3\\xe2\\x80\\xaeabc"},
    {"gr\xc2\x9b\xe2\x81\xa6\xe6\x97\xa5", "gr\\xc2\\x9b\\xe2\\x81\\xa6\xe6\x97\xa5"},
    // The line's first ": " ends the name: a colon before a space in it
    // is escaped, and no other.
    {"/bin/a: width argument must be a positive number.  You specified 'x'",
     "a\\x3a width argument must be a positive number.  You specified 'x'"},
    {"::  x:", ":\\x3a  x:"},
    // Only / separates directories here; a backslash is part of the name.
    {"my\\tool", "my\\\\tool"},
    {"dir\\", "dir\\\\"},
};

// Under Wine: a copy of the program under test named as argv0's base name
// and ".exe", or "" where Windows allows no such name (no base name,
// controls, bytes that are no UTF-8, characters Windows reserves, or too
// long).
std::string copyNamedAs(const std::string& argv0) {
    std::string base = argv0.substr(argv0.find_last_of('/') + 1);
    if (base.empty() || base.size() > 100 || !isUtf8(base))
        return "";
    for (char c : base) {
        if ((unsigned char)c < 0x20 || c == 0x7f || strchr("\\:*?\"<>|", c) != nullptr)
            return "";
    }
    const char* underTest = getenv("GRAYRAMP_UNDER_TEST");
    if (underTest == nullptr)
        return "";
    std::string program = underTest;
    std::string copy = program.substr(0, program.find_last_of('/') + 1) + base + ".exe";
    std::ifstream from(program, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
    return to.good() ? copy : "";
}

TEST(ProgramNames, AnyNameGivesOneLineOrAnImage) {
    for (const ProgramName& name : PROGRAM_NAMES) {
        SCOPED_TRACE(describe({name.argv0}));
        RunOptions options;
        options.programName = name.argv0;
        std::string copy;
        if (underWine()) {
            copy = copyNamedAs(name.argv0);
            if (copy.empty())
                continue;
            options.program = copy.c_str();
        }
        RunResult refused = runGrayramp({"-lr", "-tb", "5", "5"}, options);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, name.shown + ": " + ONE_RAMP + "\n");
        EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "more than one line";

        RunResult accepted = runGrayramp({"-ellipse", "3", "2"}, options);
        EXPECT_EQ(accepted.exitStatus, 0);
        EXPECT_EQ(accepted.err, "");
        EXPECT_TRUE(decodePgm(accepted.out).valid);
        if (!copy.empty())
            std::remove(copy.c_str());
    }
}

// A program name cannot make one command line's message read as
// another's: an argument that quotes a message, and a name that holds the
// start of it, once gave the same line.
TEST(ProgramNames, NoNameAndArgumentPassForAnotherPair) {
    if (underWine())
        GTEST_SKIP() << "Windows allows no colon in a file name, so no copy can be so named";
    RunOptions quoting;
    quoting.programName = "./a";
    RunResult byArgument =
        runGrayramp({"-lr", "x': height argument must be a positive number.  You specified 'y",
                     "3"},
                    quoting);
    RunOptions named;
    named.programName = "a: width argument must be a positive number.  You specified 'x'";
    RunResult byName = runGrayramp({"-lr", "1", "y"}, named);
    EXPECT_EQ(byArgument.err,
              "a: width argument must be a positive number.  You specified 'x': height argument "
              "must be a positive number.  You specified 'y'\n");
    EXPECT_NE(byName.err, byArgument.err);
    EXPECT_EQ(byName.exitStatus, 1);
}

// What a user of Wine's console reads on the terminal behind it. The
// console draws there: its lines are 80 columns wide, each broken with CR
// LF when full; a space may be drawn as a move to the right; the line is
// drawn again from its start (after a CR) as text is added to it; and the
// cursor is hidden and shown around what it draws. The screen is played
// back, and its lines joined where they were full.
std::string drawnText(const std::string& drawn) {
    const size_t COLUMNS = 80;
    std::vector<std::vector<std::string>> rows(1);  // a character's bytes a column
    size_t column = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        std::vector<std::string>& row = rows.back();
        if (drawn[i] == '\r') {
            column = 0;
        } else if (drawn[i] == '\n') {
            rows.emplace_back();
        } else if (drawn.compare(i, 2, "\x1b[") == 0) {
            size_t end = drawn.find_first_not_of("0123456789;?", i + 2);
            if (end == std::string::npos)
                break;
            if (drawn[end] == 'C')
                column += end == i + 2 ? 1 : std::stoul(drawn.substr(i + 2, end - i - 2));
            if (drawn[end] == 'K' && row.size() > column)
                row.resize(column);
            i = end;
        } else {
            if (row.size() <= column)
                row.resize(column + 1, " ");
            // A character's first byte takes a column, its others join it.
            size_t length = 1;
            while (i + length < drawn.size() && ((unsigned char)drawn[i + length] & 0xc0) == 0x80)
                ++length;
            row[column++] = drawn.substr(i, length);
            i += length - 1;
        }
    }
    std::string text;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const std::string& character : rows[r])
            text += character;
        if (r + 1 < rows.size() && rows[r].size() != COLUMNS)
            text += '\n';
    }
    return text;
}

// A message reaches standard error whole, once, whatever standard error
// is: a pipe or a socket left non-blocking (ssh and node leave them so),
// full when the program starts and read only later, or a terminal. Short,
// longer than PIPE_BUF (4096 bytes), the most that a pipe must take in one
// piece, and in another script, which a terminal must show as it is. (The
// reader here empties the pipe at once, so the write after the wait takes
// the whole line; a write that takes part of it and is resumed is
// faults_test's, through the loop that the image's writes share.)
TEST(Messages, ReachStandardErrorWhateverItIs) {
    const std::string wide(6000, 'w');
    const Refusal MESSAGES[] = {
        {{"-lr", "3"}, NEED_TWO},
        {{"-lr", wide, "3"},
         "width argument must be a positive number.  You specified '" + wide + "'"},
        {{"-lr", "caf\xc3\xa9\xe2\x80\xae", "3"},
         "width argument must be a positive number.  You specified 'caf\xc3\xa9\\xe2\\x80\\xae'"},
    };
    for (Sink sink : {Sink::FullPipe, Sink::FullSocket, Sink::NonBlockingPipe,
                      Sink::NonBlockingSocket, Sink::Terminal}) {
        for (const Refusal& message : MESSAGES) {
            SCOPED_TRACE(testing::Message() << "standard error of kind " << (int)sink << ", "
                                            << describe(message.args).substr(0, 60));
            RunOptions options;
            options.errSink = sink;
            options.readDelayMicros = 200000;
            options.timeLimitSeconds = 120;
            RunResult result = runGrayramp(message.args, options);
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            std::string err = result.err;
            if (sink == Sink::FullPipe || sink == Sink::FullSocket) {
                size_t filler = err.find_first_not_of('x');
                ASSERT_NE(filler, std::string::npos);
                EXPECT_GT(filler, 0u);
                err.erase(0, filler);
            }
            if (sink == Sink::Terminal && underWine())
                err = drawnText(err);
            std::string line = "grayramp: " + message.message + "\n";
            EXPECT_TRUE(err == line) << err.size() << " bytes: " << err;
        }
    }
    // Where nobody reads, or the file takes nothing more, nobody hears
    // why, but the status still says that the run failed, and no signal
    // ends it.
    for (Sink sink : {Sink::ReaderGone, Sink::LimitedFile}) {
        RunOptions options;
        options.errSink = sink;
        for (const Refusal& message : MESSAGES) {
            SCOPED_TRACE(testing::Message() << "standard error of kind " << (int)sink << ", "
                                            << describe(message.args).substr(0, 60));
            RunResult result = runGrayramp(message.args, options);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.out, "");
        }
    }
}

// A file under a size limit takes the whole line where the limit leaves
// room for it after what the file holds, and none of it where not: what
// of it the kernel would let through, with no end and no marker, would
// read as a whole message. In append mode the line goes at the file's
// end, whatever the descriptor's offset says.
struct LimitedFile {
    unsigned long limit;
    std::string before;  // what the file holds before the program starts
    bool appends;
};

TEST(Messages, AFileUnderASizeLimitTakesTheWholeLineOrNone) {
    if (underWine())
        GTEST_SKIP() << "Windows has no file-size limit: what Wine makes of one is Wine's";
    const std::string LINE =
        "grayramp: width argument must be a positive number.  You specified 'x'\n";
    const unsigned long FITS = LINE.size(), HELLO = 6;
    const LimitedFile FILES[] = {
        {0, "", false},
        {10, "", false},
        {FITS - 1, "", false},
        {FITS, "", false},
        {FITS + HELLO - 1, "hello\n", false},
        {FITS + HELLO, "hello\n", false},
        {FITS + HELLO - 1, "hello\n", true},
        {FITS + HELLO, "hello\n", true},
        {HELLO, "hello\n", true},
    };
    for (const LimitedFile& file : FILES) {
        SCOPED_TRACE(testing::Message()
                     << "a limit of " << file.limit << " bytes after " << file.before.size()
                     << (file.appends ? ", appending" : ""));
        RunOptions options;
        options.errSink = Sink::LimitedFile;
        options.errFileLimit = file.limit;
        options.errFileBefore = file.before;
        options.errFileAppends = file.appends;
        RunResult result = runGrayramp({"-lr", "x", "1"}, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.out, "");
        bool room = file.before.size() + LINE.size() <= file.limit;
        EXPECT_EQ(result.err, file.before + (room ? LINE : ""));
    }
}

struct Accepted {
    std::vector<std::string> args;
    unsigned width, height, maxval;
    std::vector<unsigned> samples;  // empty: only the header is checked
};

// One line a case.
// clang-format off
const Accepted ACCEPTED[] = {
    {{"-ellipse", "5", "5"}, 5, 5, 255,
     {0, 0, 0, 0, 0, 0, 127, 191, 127, 0, 0, 191, 255, 191, 0, 0, 127, 191, 127, 0, 0, 0, 0, 0, 0}},
    {{"-lr", "5", "1"}, 5, 1, 255, {0, 63, 127, 191, 255}},
    {{"-tb", "1", "3", "-maxval", "65535"}, 1, 3, 65535, {0, 32767, 65535}},
    {{"-ellipse", "7", "2", "-maxval=1000"}, 7, 2, 1000,
     {0, 0, 0, 0, 0, 0, 0, 0, 555, 888, 1000, 888, 555, 0}},
    // Options may stand anywhere, be shortened or take two hyphens.
    {{"3", "-rect", "1"}, 3, 1, 255, {127, 255, 127}},
    {{"--lr", "--maxval", "1", "3", "1"}, 3, 1, 1, {0, 0, 1}},
    {{"-lr", "-lr", "-maxval", "9", "-maxval", "2", "3", "1"}, 3, 1, 2, {0, 1, 2}},
    {{"-lr", "12abc", "7"}, 12, 7, 255, {}},
    {{"-tb", " +4", "2"}, 4, 2, 255, {0, 0, 0, 0, 255, 255, 255, 255}},
};
// clang-format on

TEST(Images, DecodeWithTheSizeAndSamplesAsked) {
    for (const Accepted& accepted : ACCEPTED) {
        SCOPED_TRACE(describe(accepted.args));
        RunResult result = runGrayramp(accepted.args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        Pgm image = decodePgm(result.out);
        ASSERT_TRUE(image.valid) << image.error;
        EXPECT_EQ(image.width, accepted.width);
        EXPECT_EQ(image.height, accepted.height);
        EXPECT_EQ(image.maxval, accepted.maxval);
        if (!accepted.samples.empty()) {
            EXPECT_EQ(image.samples, accepted.samples);
        }
    }
}

TEST(Images, HeaderIsTheBinaryForm) {
    EXPECT_EQ(runGrayramp({"-lr", "2", "1"}).out, std::string("P5\n2 1\n255\n\x00\xff", 13));
    EXPECT_EQ(runGrayramp({"-lr", "2", "1", "-maxval", "256"}).out,
              std::string("P5\n2 1\n256\n\x00\x00\x01\x00", 15));
}

TEST(Images, WideSixteenBitRampEndsInWhite) {
    // Its products pass 2^32: 70000 * 65535.
    RunResult result = runGrayramp({"-lr", "-maxval", "65535", "70001", "2"});
    Pgm image = decodePgm(result.out);
    ASSERT_TRUE(image.valid) << image.error;
    for (unsigned row = 0; row < 2; ++row) {
        const unsigned* samples = &image.samples[(size_t)row * 70001];
        EXPECT_EQ(samples[0], 0u);
        EXPECT_EQ(samples[35000], 32767u);
        EXPECT_EQ(samples[70000], 65535u);
    }
}

TEST(FamilyOptions, PlainGivesTheSameSamples) {
    for (const char* kind : {"-lr", "-tb", "-rectangle", "-ellipse"}) {
        for (const char* maxval : {"255", "65535"}) {
            std::vector<std::string> args = {kind, "-maxval", maxval, "37", "6"};
            Pgm binary = decodePgm(runGrayramp(args).out);
            args.insert(args.begin() + 1, {"-plain", "--plain"});
            RunResult result = runGrayramp(args);
            SCOPED_TRACE(describe(args));
            EXPECT_EQ(result.out.compare(0, 3, "P2\n"), 0);
            Pgm plain = decodePgm(result.out);
            ASSERT_TRUE(plain.valid) << plain.error;
            EXPECT_EQ(plain.maxval, binary.maxval);
            EXPECT_EQ(plain.samples, binary.samples);
        }
    }
}

TEST(FamilyOptions, HelpAndVersionAnswerWhateverElseIsThere) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-help"}, {"--help"}, {"-lr", "-bogus", "0", "-help"}}) {
        RunResult result = runGrayramp(args);
        EXPECT_EQ(result.exitStatus, 0) << describe(args);
        EXPECT_EQ(result.out.compare(0, 16, "Usage: grayramp "), 0) << describe(args);
        EXPECT_NE(result.out.find("-maxval N"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-version"}, {"-ellipse", "--version", "5", "5"}}) {
        RunResult result = runGrayramp(args);
        EXPECT_EQ(result.exitStatus, 0) << describe(args);
        EXPECT_EQ(result.out, "grayramp " GRAYRAMP_VERSION "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(FamilyOptions, HelpFitsEightyColumns) {
    std::string help = runGrayramp({"-help"}).out;
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

TEST(FamilyOptions, AreMatchedOnlyInFull) {
    // The program's own options may be shortened; the family's are taken
    // out of the list before the program's parse, which then refuses their
    // prefixes as it refuses any unknown option.
    for (const char* prefix : {"-pl", "-plai", "-he", "--hel", "-ver", "-versio"}) {
        RunResult result = runGrayramp({"-lr", prefix, "3", "1"});
        EXPECT_EQ(result.exitStatus, 1) << prefix;
        EXPECT_EQ(result.err,
                  std::string("grayramp: Unrecognized option '") + prefix + "'" HINT "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(FamilyOptions, OtherProgramsWaysToAskForHelpPointToHelp) {
    for (const char* h : {"-h", "--h", "-?", "-V", "-v", "/?"}) {
        RunResult result = runGrayramp({h});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, std::string("grayramp: Unrecognized option '") + h + "'" HINT "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(FamilyOptions, AfterTheEndOfOptionsTheyAreArguments) {
    RunResult result = runGrayramp({"-lr", "--", "-help", "5"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "grayramp: width argument must be a positive number.  You specified '-help'\n");
}

// A failed output is one message and status 1, whatever the image, the
// form, the way the output fails and the unit of output that fails (all
// go through the one transport): an image of one block or of many, or the
// text of -help.
const char* const NO_SPACE = "grayramp: Cannot write standard output: No space left on device\n";
const char* const BAD_FD = "grayramp: Cannot write standard output: Bad file descriptor\n";
const char* const TOO_LARGE = "grayramp: Cannot write standard output: File too large\n";

struct OutputFailure {
    std::vector<std::string> args;
    Sink sink;
    const char* err;  // standard error, or null where it is closed
    int status;
};

// One line a case.
// clang-format off
const OutputFailure OUTPUT_FAILURES[] = {
    {{"-lr", "-maxval", "255", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-lr", "-maxval", "255", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-lr", "-maxval", "65535", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-lr", "-maxval", "65535", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-tb", "-maxval", "255", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-tb", "-maxval", "255", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-tb", "-maxval", "65535", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-tb", "-maxval", "65535", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-rectangle", "-maxval", "255", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-rectangle", "-maxval", "255", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-rectangle", "-maxval", "65535", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-rectangle", "-maxval", "65535", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-ellipse", "-maxval", "255", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-ellipse", "-maxval", "255", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    {{"-ellipse", "-maxval", "65535", "1000", "700"}, Sink::DevFull, NO_SPACE, 1},
    {{"-ellipse", "-maxval", "65535", "1000", "700", "-plain"}, Sink::DevFull, NO_SPACE, 1},
    // Less than a block: the whole image is one write, made when its last
    // row is complete, and that write must fail the run although it is the
    // only one.
    {{"-ellipse", "200", "200"}, Sink::DevFull, NO_SPACE, 1},
    {{"-lr", "1", "1"}, Sink::DevFull, NO_SPACE, 1},
    {{"-help"}, Sink::DevFull, NO_SPACE, 1},
    {{"-tb", "10", "10"}, Sink::Closed, BAD_FD, 1},
    {{"-tb", "10", "10"}, Sink::ClosedWithInput, BAD_FD, 1},
    // Nobody hears why, but the status still says that the run failed.
    {{"-bogus"}, Sink::AllClosed, nullptr, 1},
    {{"-lr", "10", "10"}, Sink::AllClosed, nullptr, 1},
    // Past the file-size limit a write fails, partway through a block or
    // a line of the plain form.
    {{"-lr", "3000", "3000"}, Sink::SmallFile, TOO_LARGE, 1},
    {{"-ellipse", "-plain", "30", "30"}, Sink::SmallFile, TOO_LARGE, 1},
    {{"-help"}, Sink::SmallFile, TOO_LARGE, 1},
};
// clang-format on

TEST(Faults, FailedOutputIsOneMessageAndStatusOne) {
    bool skipped = false;
    for (const OutputFailure& failure : OUTPUT_FAILURES) {
        SCOPED_TRACE(describe(failure.args));
        if (failure.sink == Sink::DevFull && !haveDevFull()) {
            skipped = true;
            continue;
        }
        RunOptions options;
        options.sink = failure.sink;
        options.timeLimitSeconds = 120;
        RunResult result = runGrayramp(failure.args, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, failure.status);
        if (failure.err == nullptr)
            continue;
        if (failure.sink == Sink::SmallFile && underWine()) {
            // Wine turns the limit's EFBIG into a general failure, which the
            // program tells in the system's words, or into a short write,
            // which the C library calls an invalid argument: not the native
            // program's words.
            EXPECT_EQ(result.err.rfind("grayramp: Cannot write standard output: ", 0), 0u)
                << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        } else {
            EXPECT_EQ(result.err, failure.err);
        }
    }
    // And the run after them is whole: under Wine, none of them has left
    // the prefix's server unable to start another program.
    RunOptions options;
    options.timeLimitSeconds = 120;
    RunResult result = runGrayramp({"-lr", "3", "1"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, std::string("P5\n3 1\n255\n\x00\x7f\xff", 14));
    if (skipped)
        GTEST_SKIP() << "no /dev/full here: its cases were skipped";
}

TEST(Faults, ReaderThatLeavesEarlyEndsTheRun) {
    // 400 MB that nobody reads past the first 100 bytes.
    RunOptions options;
    options.readLimit = 100;
    RunResult result = runGrayramp({"-ellipse", "20000", "20000"}, options);
    EXPECT_TRUE(result.signal == SIGPIPE || result.exitStatus == 1)
        << "status " << result.exitStatus << ", signal " << result.signal;
    // Where there is no SIGPIPE (Windows), the reason reads as it does where
    // the signal is ignored.
    if (result.exitStatus == 1) {
        EXPECT_EQ(result.err, "grayramp: Cannot write standard output: Broken pipe\n");
    }
    EXPECT_EQ(result.out.rfind("P5\n20000 20000\n255\n", 0), 0u);
}

TEST(Memory, WideRowsRunWithinASmallAddressLimit) {
#ifdef GRAYRAMP_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
#ifdef GRAYRAMP_EMULATOR
    GTEST_SKIP() << "qemu-user does not pass an address-space limit on to the program it runs";
#endif
    if (underWine())
        GTEST_SKIP() << "Wine cannot start within an address-space limit this small";
    // Rows of 40 MB binary and 120 MB plain, in a limit of 32 MiB of
    // address space, the program's own code and libraries included: a row
    // in parts, and no table of columns beside it.
    RunOptions options;
    options.addressLimit = 32ul << 20;
    options.sink = Sink::DevNull;
    const std::vector<std::string> COMMANDS[] = {
        {"-lr", "-maxval", "65535", "20000001", "2"},
        {"-tb", "-maxval", "65535", "20000001", "3"},
        {"-rectangle", "-maxval", "65535", "20000001", "2"},
        {"-ellipse", "-maxval", "65535", "20000001", "2"},
        {"-plain", "-rectangle", "-maxval", "65535", "20000001", "1"},
    };
    for (const std::vector<std::string>& args : COMMANDS) {
        RunResult result = runGrayramp(args, options);
        EXPECT_EQ(result.exitStatus, 0) << describe(args);
        EXPECT_EQ(result.err, "") << describe(args);
    }
}

// A pipe is widened only for output that it cannot hold whole, and only
// as far as that output needs (the kernel rounds up to a power of two of
// pages), to 1 MiB at most: every widened pipe counts against its user's
// allowance. A Windows program leaves the pipe as it is.
TEST(Output, APipeIsWidenedOnlyForOutputThatItCannotHold) {
    RunResult small = runGrayramp({"-lr", "10", "10"});
    long holds = small.pipeBytesBefore;
    if (holds == 0)
        GTEST_SKIP() << "the pipe's capacity cannot be read here";
    EXPECT_EQ(small.pipeBytesAfter, holds);
    for (const char* option : {"-help", "-version"})
        EXPECT_EQ(runGrayramp({option}).pipeBytesAfter, holds) << option;
    EXPECT_EQ(runGrayramp({"-plain", "-ellipse", "20", "20"}).pipeBytesAfter, holds);
    // An image of exactly what the pipe holds, and one a byte longer.
    unsigned width = (unsigned)holds;
    while (width + ("P5\n" + std::to_string(width) + " 1\n255\n").size() > (size_t)holds)
        --width;
    RunResult exact = runGrayramp({"-lr", std::to_string(width), "1"});
    ASSERT_EQ(exact.out.size(), (size_t)holds);
    EXPECT_EQ(exact.pipeBytesAfter, holds);
    RunResult more = runGrayramp({"-lr", std::to_string(width + 1), "1"});
    RunResult large = runGrayramp({"-lr", "2000", "2000"});
    if (underWine()) {
        EXPECT_EQ(more.pipeBytesAfter, holds);
        EXPECT_EQ(large.pipeBytesAfter, holds);
    } else {
        EXPECT_GT(more.pipeBytesAfter, holds);
        EXPECT_LT(more.pipeBytesAfter, 1 << 20);
        EXPECT_EQ(large.pipeBytesAfter, 1 << 20);
    }
}

}  // namespace
