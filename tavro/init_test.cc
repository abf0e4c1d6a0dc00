#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tavro.h"

const char pm_progusage[] = "Usage: prog [-plain] ARG\n";
const char pm_progversion[] = "prog 0.1\n";

namespace {

// The arguments that pgm_init leaves, after the program name.
std::vector<std::string> remaining(std::vector<std::string> args) {
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/prog")};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = (int)argv.size() - 1;
    char** list = argv.data();
    pgm_init(&argc, &list);
    // Not the process's own arguments: the list is the one given, cut down.
    EXPECT_EQ(list, argv.data());
    EXPECT_EQ(list[argc], nullptr);
    return std::vector<std::string>(list + 1, list + argc);
}

TEST(PgmInit, TakesFamilyOptionsOutAndKeepsTheRest) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(remaining({}), Args{});
    EXPECT_EQ(remaining({"-lr", "-plain", "3", "--plain", "4"}), (Args{"-lr", "3", "4"}));
    EXPECT_EQ(remaining({"-pla", "-plainer", "x"}), (Args{"-pla", "-plainer", "x"}));
    EXPECT_EQ(remaining({"a", "--", "-plain", "-help"}), (Args{"a", "--", "-plain", "-help"}));
}

TEST(PgmInit, NamesMessagesAfterTheProgram) {
    EXPECT_EXIT(
        {
            remaining({});
            pm_error("%s", "boom");
        },
        testing::ExitedWithCode(1), "^prog: boom\n$");
}

// The base name, after the last directory separator (/, and on Windows
// the backslash too), and on Windows less a trailing .exe in any case; the
// version text's first word where nothing is left. The line's first ": "
// ends the name.
struct NameCase {
    const char* argv0;
    const char* shown;           // before ": boom"
    const char* shownOnWindows;  // where it differs, or null
};

const NameCase NAMES[] = {
    {"C:\\Program Files\\grayramp.exe", "C:\\\\Program Files\\\\grayramp.exe", "grayramp"},
    {"a/b\\c.Exe", "b\\\\c.Exe", "c"},
    {"dir\\", "dir\\\\", "prog"},
    {"grayramp.EXE", "grayramp.EXE", "grayramp"},
    {"ramp.exe.exe", "ramp.exe.exe", "ramp.exe"},
    {".exe", ".exe", nullptr},
    {"x.exec", "x.exec", nullptr},
    {"grayrampexe", "grayrampexe", nullptr},
    {"exe", "exe", nullptr},
    {"/bin/a.exe", "a.exe", "a"},
    {"a.EXE", "a.EXE", "a"},
    {"a/", "prog", nullptr},
    {"", "prog", nullptr},
    {"x: y", "x\\x3a y", nullptr},
    {"ab: ", "ab\\x3a ", nullptr},
    {"x:", "x:", nullptr},
};

[[noreturn]] void failNamed(const char* argv0) {
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    char** list = argv;
    int argc = 1;
    pgm_init(&argc, &list);
    pm_error("%s", "boom");
}

void expectNamed(const char* argv0, const std::string& shown) {
    EXPECT_EXIT(failNamed(argv0), testing::ExitedWithCode(1), testing::Eq(shown + ": boom\n"))
        << argv0;
}

TEST(PgmInit, NamesMessagesAfterTheBaseName) {
    for (const NameCase& c : NAMES) {
#ifdef _WIN32
        expectNamed(c.argv0, c.shownOnWindows != nullptr ? c.shownOnWindows : c.shown);
#else
        expectNamed(c.argv0, c.shown);
#endif
    }
}

// Where streams have a text mode (Windows), the library makes binary the
// default before main: a file opened without "b" keeps its LF bytes.
TEST(Streams, FilesOpenInBinaryByDefault) {
    const char* name = "init_test.streams.txt";
    FILE* file = fopen(name, "w");
    ASSERT_NE(file, nullptr);
    fputs("P2\n1 1\n9\n5\n", file);
    fclose(file);
    file = fopen(name, "rb");
    ASSERT_NE(file, nullptr);
    char bytes[64];
    size_t n = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    std::remove(name);
    EXPECT_EQ(std::string(bytes, n), "P2\n1 1\n9\n5\n");
}

TEST(PgmInit, HelpAndVersionEndTheRunWithStatusZero) {
    EXPECT_EXIT(remaining({"-lr", "--bogus", "-help"}), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(remaining({"-version", "x"}), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(remaining({"--version"}), testing::ExitedWithCode(0), "^$");
}

// An empty argument vector, as execve allows: nothing to take out, nothing
// written past its end.

TEST(PgmInit, AnEmptyArgumentVectorStaysEmpty) {
    char sentinel[] = "past the end";
    char* argv[] = {nullptr, sentinel};
    char** list = argv;
    int argc = 0;
    pgm_init(&argc, &list);
    EXPECT_EQ(list, argv);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(argv[0], nullptr);
    EXPECT_EQ(argv[1], sentinel);
}

}  // namespace
