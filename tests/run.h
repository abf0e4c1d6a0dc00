// Runs the built grayramp as a child process and collects what it did.
#pragma once

#include <string>
#include <vector>

#include "decode.h"

enum class Sink {
    Pipe,               // standard output read back through a pipe
    DevFull,            // standard output is /dev/full: every write fails
    Closed,             // standard output is closed
    ClosedWithInput,    // standard input and output are closed
    AllClosed,          // standard input, output and error are closed: err stays empty
    SmallFile,          // a regular file past whose first SMALL_FILE_BYTES every write fails
    NonBlockingPipe,    // a pipe in non-blocking mode, as ssh and node leave them
    NonBlockingSocket,  // a stream socket in non-blocking mode
    FullSocket,         // such a socket, filled with 'x' bytes before the program starts
    FullPipe,           // a non-blocking pipe of the most room a pipe is widened to, so filled
    DevNull,            // /dev/null: nothing is read back
    Terminal,           // a pseudo-terminal in raw mode, which passes every byte as it is
    ReaderGone,         // a pipe whose reader closed it before the program started
    LimitedFile,        // a regular file under a file-size limit, SIGXFSZ left as it is
};

// The file-size limit (RLIMIT_FSIZE) of Sink::SmallFile. SIGXFSZ is ignored
// there, so that a write past the limit fails with EFBIG rather than kill
// the program: by the runner for a program it starts itself, by the runner
// command where there is one (the Wine wrapper, since Windows has no such
// signal). Only the soft limit is set, which the wrapper lifts for Wine's
// own processes.
constexpr unsigned long SMALL_FILE_BYTES = 512;

struct RunOptions {
    const char* program = GRAYRAMP_PATH;  // the program run
    Sink sink = Sink::Pipe;
    // Standard error: Pipe, NonBlockingPipe, NonBlockingSocket, FullPipe,
    // FullSocket, Terminal or ReaderGone, read as standard output is (and
    // after the same delay), or LimitedFile, read once the program has
    // ended.
    Sink errSink = Sink::Pipe;
    // A LimitedFile standard error: its file-size limit (0, at the limit
    // from the start), and what it holds before the program starts. The
    // program writes after that, or, in append mode, from an offset of 0
    // at the end of the file, as a shell's 2>> leaves it.
    unsigned long errFileLimit = 0;
    std::string errFileBefore;
    bool errFileAppends = false;
    unsigned long addressLimit = 0;  // RLIMIT_AS in bytes for the child, 0 for none
    size_t readLimit = 0;        // stop reading standard output after this many bytes, 0 for all
    bool noProgramName = false;  // run with an empty argv, not even argv[0]
    std::string programName = "grayramp";  // argv[0], which any caller may choose
    unsigned readPauseMicros = 0;  // the reader sleeps this long after each read of 64 KiB at most
    unsigned readDelayMicros = 0;  // and this long before its first
    std::vector<std::string> environment;  // NAME=VALUE set for the child
    unsigned timeLimitSeconds = 0;  // kill the child's process group after this long, 0 for never
    // Where not empty, a Windows program under Wine is started with
    // exactly this command line, through the launcher that
    // GRAYRAMP_LAUNCHER names, and args are not used: see
    // canGiveCommandLines.
    std::string windowsCommandLine;
};

struct RunResult {
    int exitStatus = -1;    // the status passed to exit, or -1 when killed by a signal
    int signal = 0;         // the signal that ended it, or 0
    bool timedOut = false;  // killed at the time limit
    std::string out;        // standard output, as far as it was read
    std::string err;        // standard error
    // Where standard output is a Sink::Pipe, the bytes it holds (its
    // capacity) before the program started and once the program had
    // closed it or the reader stopped; 0 elsewhere.
    long pipeBytesBefore = 0, pipeBytesAfter = 0;
};

// Runs options.program, grayramp unless said otherwise, with args (argv[0]
// is added); args may hold any bytes but NUL.
RunResult runGrayramp(const std::vector<std::string>& args, const RunOptions& options = {});

// Whether the program under test is a Windows build run under Wine, which
// cannot be given every condition a native run can: Wine, not the caller,
// chooses argv[0] (the path of the program, in Windows' form), and a
// Windows program's arguments are UTF-16 text.
bool underWine();

// Whether a run can be given a windowsCommandLine: under Wine, with the
// launcher built beside the program.
bool canGiveCommandLines();

// Whether text is valid UTF-8: the only bytes that a Windows program's
// arguments and names can be.
bool isUtf8(const std::string& text);

// Whether args hold bytes that Wine could not pass on as they are: bytes
// that are no UTF-8, which become U+FFFD on their way to UTF-16.
bool wineCannotPass(const std::vector<std::string>& args);

// Whether this system has /dev/full, on which every write fails; the tests
// of a full device skip where it has not.
bool haveDevFull();

// A readable form of a command line, for failure messages.
std::string describe(const std::vector<std::string>& args);
