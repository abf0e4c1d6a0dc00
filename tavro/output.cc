// The output transport: a buffer of a block and one piece, a queue of the
// pieces waiting in it, and the system calls that hand them to the kernel.
//
// A piece that repeats the one before it is not written again: a long one
// is handed to the kernel again from where it lies, a short one is copied.
#include "output.h"

#include <cerrno>
#include <climits>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "tavro_internal.h"

// How many bytes are gathered before they go to the kernel.
constexpr size_t BLOCK_BYTES = size_t{256} * 1024;

#ifdef _WIN32
// Windows has no gathering write, so the queue is one run of the buffer
// and every repeated piece is copied into it: still one call per block.
struct iovec {
    void* iov_base;
    size_t iov_len;
};
constexpr int QUEUE_ENTRIES = 1;
#else
// Pieces a system call may carry; POSIX promises at least 16, and Linux
// and the BSDs take 1024.
#if defined(IOV_MAX) && IOV_MAX < 64
constexpr int QUEUE_ENTRIES = IOV_MAX;
#else
constexpr int QUEUE_ENTRIES = 64;
#endif
// A repeated piece shorter than this is copied: handed to the kernel from
// one place again and again, it would make a system call of many small
// entries. A fresh piece always continues the entry before it (the last
// piece queued ends where the next one is written), so every entry of the
// queue but the first begins with a repeated piece of at least COPY_BELOW
// bytes, and a queue that has all its entries holds a block: the block,
// not the queue, decides when bytes go out.
constexpr size_t COPY_BELOW = (BLOCK_BYTES + QUEUE_ENTRIES - 2) / (QUEUE_ENTRIES - 1);
static_assert((QUEUE_ENTRIES - 1) * COPY_BELOW >= BLOCK_BYTES,
              "a queue with all its entries in use must hold a block");

// A pipe of Linux's default 64 KiB holds a quarter of a block: the writer
// then sleeps and wakes several times a block, and a 20000x20000 image
// through "| cat" took more than twice as long as with this size, the
// largest an unprivileged process may set by default.
constexpr int PIPE_BYTES = 1024 * 1024;
#endif

// The unit of output being delivered.
struct Output {
    FILE* file;                         // its stream, for messages
    int fd;                             // the stream's descriptor, which the bytes go to
    unsigned char* buffer;              // the pieces waiting for the kernel
    size_t size;                        // its room: a block and one piece
    size_t used;                        // buffer[0..used) holds everything queued
    const unsigned char* lastPiece;     // the piece last queued, inside buffer
    size_t lastPieceBytes;              // and its length
    struct iovec queue[QUEUE_ENTRIES];  // runs of buffer for the next system call, in order
    int queued;                         // entries of queue in use
    size_t queuedBytes;                 // bytes they hold
};
static Output output;

[[noreturn]] static void writeFailed(const char* reason) {
    pm_error("Cannot write %s: %s", pm_streamname(output.file), reason);
}

#ifdef _WIN32
// Hands the one run of the queue to the system; returns how much it took.
static size_t writeQueue(const struct iovec* piece, int) {
    HANDLE handle = (HANDLE)_get_osfhandle(output.fd);
    if (handle == INVALID_HANDLE_VALUE)
        writeFailed(strerror(EBADF));
    // One call a block; a piece longer than a block may be longer than a
    // DWORD can count, and goes in calls of at most 1 GiB.
    DWORD chunk = piece->iov_len > (1u << 30) ? (1u << 30) : (DWORD)piece->iov_len;
    DWORD written = 0;
    if (!WriteFile(handle, piece->iov_base, chunk, &written, nullptr))
        writeFailed(pm_writereason(0));
    return written;
}
#else
// A descriptor left non-blocking by the parent (ssh and node do this to
// their children's) refuses a write while its reader is behind; a blocking
// write would have waited, and so does this, for as long as it takes.
static void waitWritable() {
    struct pollfd writable = {output.fd, POLLOUT, 0};
    while (poll(&writable, 1, -1) < 0) {
        if (errno != EINTR)
            writeFailed(strerror(errno));
    }
}

static size_t writeQueue(const struct iovec* piece, int pieces) {
    for (;;) {
        ssize_t written = writev(output.fd, piece, pieces);
        if (written >= 0)
            return (size_t)written;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitWritable();
        else if (errno != EINTR)
            writeFailed(strerror(errno));
    }
}
#endif

// Hands everything queued to the kernel, and empties the buffer.
static void deliver() {
    struct iovec* piece = output.queue;
    int pieces = output.queued;
    while (pieces > 0) {
        size_t left = writeQueue(piece, pieces);
        if (left == 0)
            writeFailed("the system wrote nothing");
        // A short write: go on from where it stopped.
        while (pieces > 0 && left >= piece->iov_len) {
            left -= piece->iov_len;
            ++piece;
            --pieces;
        }
        if (pieces > 0) {
            piece->iov_base = (char*)piece->iov_base + left;
            piece->iov_len -= left;
        }
    }
    output.queued = 0;
    output.queuedBytes = 0;
    output.used = 0;
}

// Queues bytes[0..n), which lie in buffer[0..used), as the last piece.
static void enqueue(const unsigned char* bytes, size_t n) {
    output.lastPiece = bytes;
    output.lastPieceBytes = n;
    if (n == 0)
        return;
    struct iovec* last = output.queued > 0 ? &output.queue[output.queued - 1] : nullptr;
    if (last && (const unsigned char*)last->iov_base + last->iov_len == bytes) {
        last->iov_len += n;
    } else {
        // COPY_BELOW sees to it that the block is full first.
        if (output.queued == QUEUE_ENTRIES)
            pm_error("INTERNAL ERROR - the output queue is full before a block is");
        output.queue[output.queued].iov_base = (void*)bytes;
        output.queue[output.queued].iov_len = n;
        ++output.queued;
    }
    output.queuedBytes += n;
    if (output.queuedBytes >= BLOCK_BYTES)
        deliver();
}

// Best effort: where the pipe cannot grow, the output still goes through,
// only more slowly.
static void widenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && fcntl(fd, F_GETPIPE_SZ) < PIPE_BYTES)
        fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES);
#else
    (void)fd;
#endif
}

void pm_outbegin(FILE* file, uint32_t count, size_t size, size_t slack) {
    output.file = file;
    pm_clearwritereason(file);
    if (fflush(file) != 0)
        writeFailed(pm_writereason(errno));
    output.fd = fileno(file);
    output.buffer = (unsigned char*)pm_allocrowpadded(count, size, BLOCK_BYTES + slack);
    output.size = (size_t)count * size + BLOCK_BYTES;
    output.used = 0;
    output.lastPiece = output.buffer;
    output.lastPieceBytes = 0;
    output.queued = 0;
    output.queuedBytes = 0;
    widenPipe(output.fd);
}

unsigned char* pm_outroom(size_t bytes) {
    if (output.buffer == nullptr || output.size - output.used < bytes)
        pm_error("INTERNAL ERROR - no room for %zu bytes of output", bytes);
    return output.buffer + output.used;
}

void pm_outpiece(size_t n) {
    unsigned char* piece = pm_outroom(n);
    output.used += n;
    enqueue(piece, n);
}

void pm_outrepeat() {
    size_t bytes = output.lastPieceBytes;
#ifndef _WIN32
    if (bytes >= COPY_BELOW) {
        // Once the buffer has been emptied, the piece moves to its start,
        // so that used stays within what is queued.
        if (output.used == 0) {
            if (output.lastPiece != output.buffer)
                memmove(output.buffer, output.lastPiece, bytes);
            output.lastPiece = output.buffer;
            output.used = bytes;
        }
        enqueue(output.lastPiece, bytes);
        return;
    }
#endif
    // The copy may overlap the piece when the buffer has just been emptied.
    memmove(pm_outroom(bytes), output.lastPiece, bytes);
    pm_outpiece(bytes);
}

void pm_outend() {
    deliver();
    pm_freerow(output.buffer);
    output.buffer = nullptr;
}
