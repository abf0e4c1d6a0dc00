#include "run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// The milliseconds until deadline, at least 0; -1 where there is none.
static int millisecondsLeft(const struct timespec& deadline) {
    if (deadline.tv_sec == 0)
        return -1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left =
        (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return left > 0 ? (int)left : 0;
}

// A regular file of its own for Sink::SmallFile, gone from the file system
// as soon as it is opened.
static int openScratchFile() {
    const char* dir = getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/grayramp-run-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        abort();
    unlink(name.c_str());
    return fd;
}

static bool isSocket(Sink sink) {
    return sink == Sink::NonBlockingSocket || sink == Sink::FullSocket;
}

// What sink makes of a standard stream: ends[0] for the runner to read
// (-1 where nobody reads), ends[1] for the program to write.
static void openChannel(Sink sink, int ends[2]) {
    if (isSocket(sink)) {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            abort();
    } else if (sink == Sink::Terminal) {
        ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0)
            abort();
        ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY);
        struct termios mode;
        if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0)
            abort();
        cfmakeraw(&mode);
        tcsetattr(ends[1], TCSANOW, &mode);
    } else if (pipe(ends) != 0) {
        abort();
    }
    if (sink == Sink::ReaderGone) {
        close(ends[0]);
        ends[0] = -1;
    }
}

// In the child: the program's end of the channel becomes descriptor fd,
// non-blocking, and full, as sink says.
static void attachChannel(Sink sink, int end, int fd) {
    dup2(end, fd);
    if (sink != Sink::NonBlockingPipe && sink != Sink::FullPipe && !isSocket(sink))
        return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Full, and with no more room to be had (the program widens a pipe to
    // 1 MiB at most, and a socket not at all), the stream refuses the
    // program's first write until the reader reads.
    bool full = sink == Sink::FullSocket || sink == Sink::FullPipe;
#ifdef F_SETPIPE_SZ
    if (sink == Sink::FullPipe)
        fcntl(fd, F_SETPIPE_SZ, 1024 * 1024);
#endif
    char filler[4096];
    memset(filler, 'x', sizeof filler);
    while (full && write(fd, filler, sizeof filler) > 0) {
    }
}

// The bytes the pipe at fd holds, or 0 where it is no pipe.
static long pipeCapacity(int fd) {
#ifdef F_GETPIPE_SZ
    int bytes = fd >= 0 ? fcntl(fd, F_GETPIPE_SZ) : -1;
    return bytes > 0 ? bytes : 0;
#else
    (void)fd;
    return 0;
#endif
}

static RunResult runOnce(const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2], errPipe[2];
    bool channel = options.sink == Sink::Pipe || options.sink == Sink::NonBlockingPipe ||
                   options.sink == Sink::FullPipe || options.sink == Sink::Terminal ||
                   options.sink == Sink::ReaderGone || isSocket(options.sink);
    // Standard output that is no channel still has a pipe, which nobody
    // writes, so that the reading below is the same.
    openChannel(channel ? options.sink : Sink::Pipe, outPipe);
    openChannel(options.errSink, errPipe);
    RunResult result;
    if (options.sink == Sink::Pipe)
        result.pipeBytesBefore = pipeCapacity(outPipe[0]);
    std::vector<char*> argv;
    bool runnerCommand = false;
    std::string name = options.programName;
    const char* path = options.program;
#ifdef GRAYRAMP_EMULATOR
    // A cross-built program runs under qemu-user, which hands the program
    // the argv[0] given after -0. It cannot give an empty argument vector,
    // so that case runs with an empty name, which the program treats alike.
    std::string emulator = GRAYRAMP_EMULATOR, nameOption = "-0", program = options.program;
    if (options.noProgramName)
        name.clear();
    argv = {emulator.data(), nameOption.data(), name.data(), program.data()};
    path = emulator.c_str();
#else
    // Another build's program may stand in for this one's (the Windows
    // build's), started by a runner command that takes the program and its
    // arguments (the Wine wrapper, which chooses argv[0] itself).
    const char* standIn = nullptr;
    if (strcmp(path, GRAYRAMP_PATH) == 0)
        standIn = getenv("GRAYRAMP_UNDER_TEST");
    else if (strcmp(path, MISUSE_PATH) == 0)
        standIn = getenv("MISUSE_UNDER_TEST");
    const char* runner = getenv("GRAYRAMP_RUNNER");
    runnerCommand = runner != nullptr && runner[0] != '\0';
    std::string program = standIn != nullptr && standIn[0] != '\0' ? standIn : path;
    if (runnerCommand) {
        path = runner;
        argv.push_back(const_cast<char*>(runner));
        argv.push_back(program.data());
    } else {
        path = program.c_str();
        if (!options.noProgramName)
            argv.push_back(name.data());
    }
#endif
    std::vector<std::string> copies = args;
    if (!options.windowsCommandLine.empty()) {
        // The launcher, then the program (which lies beside it) by its
        // file name, then the command line in hexadecimal, which Wine
        // passes on as it is.
        std::string hex;
        for (char c : options.windowsCommandLine) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[(unsigned char)c >> 4];
            hex += digits[(unsigned char)c & 15];
        }
        const char* launcher = getenv("GRAYRAMP_LAUNCHER");
        copies = {launcher != nullptr ? launcher : "launch.exe",
                  program.substr(program.find_last_of('/') + 1), hex};
        argv.resize(1);
    }
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int file = options.sink == Sink::SmallFile ? openScratchFile() : -1;
    int errFile = options.errSink == Sink::LimitedFile ? openScratchFile() : -1;
    if (errFile >= 0) {
        const std::string& before = options.errFileBefore;
        if (write(errFile, before.data(), before.size()) != (ssize_t)before.size())
            abort();
        if (options.errFileAppends) {
            fcntl(errFile, F_SETFL, fcntl(errFile, F_GETFL) | O_APPEND);
            lseek(errFile, 0, SEEK_SET);
        }
    }
    pid_t pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0) {
        // In a process group of its own, which the time limit ends whole:
        // under Wine the program is not the process started.
        if (options.timeLimitSeconds)
            setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        if (errFile >= 0) {
            dup2(errFile, 2);
            close(errFile);
            signal(SIGXFSZ, SIG_DFL);
        } else {
            attachChannel(options.errSink, errPipe[1], 2);
        }
        for (const std::string& setting : options.environment)
            putenv(strdup(setting.c_str()));
        if (channel) {
            attachChannel(options.sink, outPipe[1], 1);
        } else if (options.sink == Sink::DevNull) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            close(null);
        } else if (options.sink == Sink::DevFull) {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
        } else if (options.sink == Sink::SmallFile) {
            dup2(file, 1);
            close(file);
            if (!runnerCommand)
                signal(SIGXFSZ, SIG_IGN);
        } else {
            close(1);
            if (options.sink == Sink::ClosedWithInput || options.sink == Sink::AllClosed)
                close(0);
            if (options.sink == Sink::AllClosed)
                close(2);
        }
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            if (fd > 2)
                close(fd);
        }
        if (options.addressLimit) {
            struct rlimit limit = {options.addressLimit, options.addressLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.sink == Sink::SmallFile || errFile >= 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = errFile >= 0 ? options.errFileLimit : SMALL_FILE_BYTES;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execvp(path, argv.data());
        _exit(127);
    }
    if (options.timeLimitSeconds)
        setpgid(pid, pid);
    if (file >= 0)
        close(file);
    close(outPipe[1]);
    close(errPipe[1]);

    struct timespec deadline = {0, 0};
    if (options.timeLimitSeconds) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += (time_t)options.timeLimitSeconds;
    }
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = (outPipe[0] >= 0) + (errPipe[0] >= 0);
    char buffer[65536];
    if (options.readDelayMicros)
        usleep(options.readDelayMicros);
    while (open > 0 && !result.timedOut) {
        int ready = poll(fds, 2, millisecondsLeft(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            abort();
        }
        result.timedOut = ready == 0;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, (size_t)n);
            if (n > 0 && i == 0 && options.readPauseMicros)
                usleep(options.readPauseMicros);
            bool enough = i == 0 && options.readLimit && result.out.size() >= options.readLimit;
            if (n <= 0 || enough) {
                if (i == 0 && options.sink == Sink::Pipe)
                    result.pipeBytesAfter = pipeCapacity(fds[i].fd);
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0)
            close(fds[i].fd);
    }
    int status = 0;
    pid_t ended = 0;
    while (options.timeLimitSeconds && !result.timedOut &&
           (ended = waitpid(pid, &status, WNOHANG)) != pid) {
        result.timedOut = millisecondsLeft(deadline) == 0;
        usleep(10000);
    }
    if (result.timedOut)
        kill(-pid, SIGKILL);
    while (ended != pid && (ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (errFile >= 0) {
        ssize_t n;
        for (off_t at = 0; (n = pread(errFile, buffer, sizeof buffer, at)) > 0; at += n)
            result.err.append(buffer, (size_t)n);
        close(errFile);
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

RunResult runGrayramp(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result = runOnce(args, options);
    // Now and then, under load, Wine itself fails to start a program and
    // exits 1, without a word or with its launcher's own complaint on
    // standard output, neither of which the program ever gives: that run
    // is Wine's, and is made again once.
    static const std::string wineCouldNotStart = "Application could not be started";
    if (underWine() && result.exitStatus == 1 && result.err.empty() &&
        (result.out.empty() ||
         result.out.compare(0, wineCouldNotStart.size(), wineCouldNotStart) == 0))
        result = runOnce(args, options);
    return result;
}

bool underWine() { return getenv("GRAYRAMP_UNDER_WINE") != nullptr; }

bool canGiveCommandLines() {
    const char* launcher = getenv("GRAYRAMP_LAUNCHER");
    return underWine() && launcher != nullptr && access(launcher, R_OK) == 0;
}

bool isUtf8(const std::string& text) {
    const unsigned char* p = (const unsigned char*)text.data();
    const unsigned char* end = p + text.size();
    while (p < end) {
        size_t length = *p < 0x80 ? 1 : *p >= 0xf0 ? 4 : *p >= 0xe0 ? 3 : *p >= 0xc0 ? 2 : 0;
        if (length == 0 || (size_t)(end - p) < length)
            return false;
        uint32_t code = length == 1 ? *p : *p & (0x7fu >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3fu);
        }
        size_t shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (shortest != length || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        p += length;
    }
    return true;
}

bool wineCannotPass(const std::vector<std::string>& args) {
    if (!underWine())
        return false;
    for (const std::string& arg : args) {
        if (!isUtf8(arg))
            return true;
    }
    return false;
}

bool haveDevFull() { return access("/dev/full", W_OK) == 0; }

std::string describe(const std::vector<std::string>& args) {
    std::string line = "grayramp";
    for (const std::string& arg : args) {
        line += " '";
        for (char byte : arg) {
            unsigned char c = (unsigned char)byte;
            if (c == '\'') {
                line += "'\\''";
            } else if (c < 0x20 || c >= 0x7f) {
                char escaped[16];
                snprintf(escaped, sizeof escaped, "'$'\\x%02x''", c);
                line += escaped;
            } else {
                line += (char)c;
            }
        }
        line += "'";
    }
    return line;
}
