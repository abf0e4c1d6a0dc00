// Writes to a descriptor, and why they failed.
#include "syswrite.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

// The most one system call is asked to take. What the library hands
// pm_writeall, a block and a piece or a message's line, stays far below
// it; the cap holds a call to what it can count (a Windows DWORD, a POSIX
// ssize_t on a 32-bit system) whatever length pm_writeall is given.
constexpr size_t MOST_A_CALL = size_t{1} << 30;

// Hands the kernel bytes[0..n) of fd, n > 0, and returns how much it took,
// or sets *reason to why it took nothing and never will.
#ifdef _WIN32
static size_t writeSome(int fd, const unsigned char* bytes, size_t n, const char** reason) {
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = strerror(EBADF);
        return 0;
    }
    for (;;) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, (DWORD)(n < MOST_A_CALL ? n : MOST_A_CALL), &written,
                       nullptr)) {
            *reason = pm_writereason(0);
            return 0;
        }
        // A pipe in no-wait mode takes nothing while it is full, and has
        // nothing to wait on: a blocking pipe would have waited, and so
        // does this, a little at a time, for as long as it takes.
        if (written > 0 || GetFileType(handle) != FILE_TYPE_PIPE)
            return written;
        Sleep(1);
    }
}
#else
// A descriptor left non-blocking by the parent (ssh and node do this to
// their children's) refuses a write while its reader is behind; a blocking
// write would have waited, and so does this, for as long as it takes.
static bool waitWritable(int fd, const char** reason) {
    struct pollfd writable = {fd, POLLOUT, 0};
    while (poll(&writable, 1, -1) < 0) {
        if (errno != EINTR) {
            *reason = strerror(errno);
            return false;
        }
    }
    return true;
}

static size_t writeSome(int fd, const unsigned char* bytes, size_t n, const char** reason) {
    for (;;) {
        ssize_t written = write(fd, bytes, n < MOST_A_CALL ? n : MOST_A_CALL);
        if (written >= 0)
            return (size_t)written;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitWritable(fd, reason))
                return 0;
        } else if (errno != EINTR) {
            *reason = strerror(errno);
            return 0;
        }
    }
}
#endif

const char* pm_writeall(int fd, const unsigned char* bytes, size_t n) {
    while (n > 0) {
        const char* reason = nullptr;
        size_t written = writeSome(fd, bytes, n, &reason);
        if (reason != nullptr)
            return reason;
        // A call that takes nothing and reports no error would be made
        // again and again for ever.
        if (written == 0)
            return "the system wrote nothing";
        bytes += written;
        n -= written;
    }
    return nullptr;
}

#ifdef _WIN32
// The system's own words for a Windows error that has no C library
// counterpart, less the full stop and line end that end them; null where
// it has none.
static const char* systemText(DWORD code) {
    static char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && strchr(". \r\n", text[length - 1]) != nullptr)
        --length;
    text[length] = '\0';
    return length > 0 ? text : nullptr;
}
#endif

const char* pm_writereason(int err) {
#ifdef _WIN32
    if (err == 0 || err == EINVAL) {
        DWORD code = GetLastError();
        switch (code) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:             // Windows' word for a reader gone
        case ERROR_PIPE_NOT_CONNECTED:  // and Wine's
            return strerror(EPIPE);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return strerror(ENOSPC);
        case ERROR_INVALID_HANDLE:
            return strerror(EBADF);
        case ERROR_ACCESS_DENIED:
            return strerror(EACCES);
        case ERROR_SUCCESS:
            break;
        default:
            // Wine's answer to a write past a file-size limit among them
            // (ERROR_GEN_FAILURE): the system's words say more than
            // "write error".
            if (const char* text = systemText(code))
                return text;
            break;
        }
    }
#endif
    return err ? strerror(err) : "write error";
}

void pm_clearwritereason(FILE* file) {
    errno = 0;
#ifdef _WIN32
    if (!ferror(file))
        SetLastError(ERROR_SUCCESS);
#else
    (void)file;
#endif
}
