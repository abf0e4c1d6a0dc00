#include "output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tavro.h"
#include "tavro_internal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

const char pm_progusage[] = "Usage: prog\n";
const char pm_progversion[] = "prog 0.1\n";

namespace {

std::string readFile(const char* name) {
    std::string bytes;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

// A piece of n bytes, each different from its neighbours, seeded by seed.
std::string piece(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (char)((size_t)seed * 131 + i * 7 + i / 251);
    return bytes;
}

struct PieceRun {
    size_t pieceBytes;
    uint32_t repeats;  // after the piece
    uint32_t again;    // repeats more, asked for apart
};

// A unit of output: repeats asked for before its first piece (which have
// nothing to repeat: the piece last queued was the unit before's), then
// runs of a piece and its repeats, in a unit declared as long as it is or
// otherwise.
struct Unit {
    uint32_t repeatsFirst;
    std::vector<PieceRun> runs;
    int64_t declared;  // the total declared; -1 for the total queued
};

// Units one after another on one stream: what arrives is every piece as
// often as it was queued. Pieces of a byte, of sizes that divide the block
// (64 KiB) and that do not, longer than it; runs that end inside a block,
// at its end and past it, and repeats asked for again after a run that
// ended a block; units shorter than a block, whose block is the unit, and
// units declared shorter or longer than they are.
// clang-format off
const Unit UNITS[] = {
    {0, {{1, 0, 0}, {1, 65535, 0}, {1, 65536, 0}, {1, 1, 0}, {3, 100000, 0}}, -1},
    {0, {{4096, 15, 2}, {4096, 16, 0}, {5, 0, 0}, {4096, 200, 1}}, -1},
    {3, {{65536, 3, 1}, {65537, 2, 0}, {7, 70000, 9}}, -1},
    {0, {{0, 5, 0}, {10, 0, 0}, {10, 0, 0}, {300000, 1, 0}}, -1},
    {2, {{3, 4, 0}, {5, 0, 1}}, -1},
    {1, {{3, 4, 0}, {700, 3, 2}, {1, 9, 0}}, 1},
    {0, {{3, 4, 0}, {700, 3, 2}, {1, 9, 0}}, 0},
    {5, {{90000, 4, 1}, {1, 300000, 0}}, 1000},
    {0, {{100, 2, 0}}, 10000000},
};
// clang-format on

TEST(Output, UnitsArriveWholeAndInOrder) {
    const char* name = "output_test.units";
    FILE* file = fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::string expected;
    unsigned seed = 0;
    for (const Unit& unit : UNITS) {
        size_t longest = 0;
        uint64_t total = 0;
        for (const PieceRun& run : unit.runs) {
            longest = run.pieceBytes > longest ? run.pieceBytes : longest;
            total += run.pieceBytes * (1 + (uint64_t)run.repeats + run.again);
        }
        pm_outbegin(file, unit.declared < 0 ? total : (uint64_t)unit.declared, (uint32_t)longest, 1,
                    0);
        pm_outrepeat(unit.repeatsFirst);
        for (const PieceRun& run : unit.runs) {
            std::string bytes = piece(run.pieceBytes, ++seed);
            memcpy(pm_outroom(bytes.size()), bytes.data(), bytes.size());
            pm_outpiece(bytes.size());
            pm_outrepeat(run.repeats);
            pm_outrepeat(run.again);
            for (uint32_t i = 0; i <= run.repeats + run.again; ++i)
                expected += bytes;
        }
        pm_outend();
    }
    fclose(file);
    std::string bytes = readFile(name);
    std::remove(name);
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);
}

// A writer that breaks the transport's rules, in the way named: the run
// must end.
void misuse(const std::string& how) {
    FILE* file = fopen("output_test.misuse", "wb");
    if (how == "repeat-unopened")
        pm_outrepeat(1);
    if (how == "end-unopened")
        pm_outend();
    pm_outbegin(file, 10, 10, 1, 2);
    if (how == "room-too-long")
        pm_outroom(13);  // more than a piece and its slack
    if (how == "piece-too-long")
        pm_outpiece(13);
    if (how == "begin-twice")
        pm_outbegin(file, 10, 10, 1, 0);
    pm_outend();
    if (how == "room-after-end")
        pm_outroom(1);
    if (how == "piece-after-end")
        pm_outpiece(1);
}

TEST(Output, RefusesWhatWasNotDeclared) {
    struct Case {
        const char* how;
        const char* message;  // after "INTERNAL ERROR - "
    };
    const Case cases[] = {
        {"room-too-long", "no room for 13 bytes of output"},
        {"piece-too-long", "no room for 13 bytes of output"},
        {"begin-twice", "a unit of output was begun while another was open"},
        {"room-after-end", "no room for 1 byte of output"},
        {"piece-after-end", "no room for 1 byte of output"},
        {"repeat-unopened", "a piece of output repeated with no unit of output open"},
        {"end-unopened", "a unit of output ended that was not begun"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(misuse(c.how), testing::ExitedWithCode(1),
                    std::string("^prog: INTERNAL ERROR - ") + c.message + "\n$")
            << c.how;
    }
    std::remove("output_test.misuse");
}

TEST(Output, MessagesNameTheStream) {
    EXPECT_STREQ(pm_streamname(stdout), "standard output");
    EXPECT_STREQ(pm_streamname(stderr), "standard error");
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(pm_streamname(file), "the output file");
    fclose(file);
}

TEST(Output, AFileThatCannotTakeTheBytesIsAFailure) {
    FILE* full = fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EXIT(
        {
            pm_outbegin(full, 3, 10, 1, 0);
            memcpy(pm_outroom(3), "abc", 3);
            pm_outpiece(3);
            pm_outend();
            exit(0);
        },
        testing::ExitedWithCode(1),
        "^prog: Cannot write the output file: No space left on device\n$");
    fclose(full);
}

#ifdef _WIN32
// The server's end of a pipe, read to its end after a while.
struct LateReader {
    HANDLE pipe;
    std::string bytes;
};

DWORD WINAPI readLater(void* parameter) {
    LateReader* reader = (LateReader*)parameter;
    Sleep(200);
    char buffer[65536];
    DWORD n;
    while (ReadFile(reader->pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        reader->bytes.append(buffer, n);
    return 0;
}

// Windows' own non-blocking pipe, a pipe in no-wait mode, takes nothing
// while it is full and says so by no error: the output waits for its
// reader, as on a blocking pipe. (Elsewhere the program tests give the
// program a non-blocking pipe.)
TEST(Output, ANoWaitPipeIsWaitedFor) {
    std::string name = "\\\\.\\pipe\\output_test." + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client =
        CreateFileA(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    std::string expected;
    char filler[1000];
    memset(filler, 'x', sizeof filler);
    for (DWORD written = 1; written > 0;) {
        ASSERT_TRUE(WriteFile(client, filler, sizeof filler, &written, nullptr));
        expected.append(filler, written);
    }
    LateReader reader = {server, ""};
    HANDLE thread = CreateThread(nullptr, 0, readLater, &reader, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    FILE* file = _fdopen(_open_osfhandle((intptr_t)client, _O_WRONLY | _O_BINARY), "wb");
    ASSERT_NE(file, nullptr);
    std::string bytes = piece(300000, 1);
    pm_outbegin(file, bytes.size(), (uint32_t)bytes.size(), 1, 0);
    memcpy(pm_outroom(bytes.size()), bytes.data(), bytes.size());
    pm_outpiece(bytes.size());
    pm_outend();
    fclose(file);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(server);
    expected += bytes;
    ASSERT_EQ(reader.bytes.size(), expected.size());
    EXPECT_TRUE(reader.bytes == expected);
}
#endif

}  // namespace
