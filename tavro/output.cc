// The output transport: a buffer of a block and one piece, handed to the
// kernel a block at a time.
#include "output.h"

#include <cerrno>
#include <climits>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "syswrite.h"
#include "tavro_internal.h"

// How many bytes are gathered before they go to the kernel. bench/run.sh
// builds other sizes through TAVRO_BLOCK_BYTES to compare them.
#ifndef TAVRO_BLOCK_BYTES
#define TAVRO_BLOCK_BYTES (size_t{64} * 1024)
#endif
constexpr size_t BLOCK_BYTES = TAVRO_BLOCK_BYTES;

#ifndef _WIN32
// A pipe of Linux's default 64 KiB holds no more than a block: the writer
// then waits for the reader at every block. This is the largest an
// unprivileged process may set by default. bench/run.sh builds other sizes
// through TAVRO_PIPE_BYTES to compare them; 0 leaves every pipe as it is.
#ifndef TAVRO_PIPE_BYTES
#define TAVRO_PIPE_BYTES (1024 * 1024)
#endif
constexpr int PIPE_BYTES = TAVRO_PIPE_BYTES;
#endif

// The unit of output being delivered.
struct Output {
    FILE* file;             // its stream, for messages
    int fd;                 // the stream's descriptor, which the bytes go to
    unsigned char* buffer;  // buffer[0..used) waits for the kernel; null between units
    size_t blockBytes;      // the unit's block: BLOCK_BYTES, or less for a unit that is less
    size_t pieceBytes;      // the longest piece the writer declared; the buffer has room
                            // for a block and one such piece
    size_t used;            // bytes queued
    size_t lastPiece;       // where the piece last queued begins in buffer; it may lie
                            // past used once the buffer has been delivered
    size_t lastPieceBytes;  // and its length; 0 before the unit's first piece
};
static Output output;

[[noreturn]] static void writeFailed(const char* reason) { pm_writefailed(output.file, reason); }

// Hands everything queued to the kernel. The bytes stay in the buffer,
// where a repeat may use them again.
static void deliver() {
    if (const char* reason = pm_writeall(output.fd, output.buffer, output.used))
        writeFailed(reason);
    output.used = 0;
}

// Every pipe widened counts against its user's allowance of pipe memory,
// which all of that user's processes share (while it is used up, each new
// pipe of theirs gets a page or two): a pipe is widened only for output that
// it cannot hold whole, and no further than that output needs. Best
// effort: where the pipe cannot grow, the output still goes through, only
// more slowly.
static void widenPipe(int fd, uint64_t total) {
#ifdef F_SETPIPE_SZ
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    int holds = fcntl(fd, F_GETPIPE_SZ);
    if (holds < 0 || (uint64_t)holds >= total || holds >= PIPE_BYTES)
        return;
    fcntl(fd, F_SETPIPE_SZ, total < (uint64_t)PIPE_BYTES ? (int)total : PIPE_BYTES);
#else
    (void)fd;
    (void)total;
#endif
}

void pm_outbegin(FILE* file, uint64_t total, uint32_t count, size_t size, size_t slack) {
    if (output.buffer != nullptr)
        pm_error("INTERNAL ERROR - a unit of output was begun while another was open");
    output.file = file;
    pm_clearwritereason(file);
    if (fflush(file) != 0)
        writeFailed(pm_writereason(errno));
    output.fd = fileno(file);
    // A unit shorter than a block is gathered whole, in no more room than
    // it takes (and a piece). A unit declared empty has a block of a byte:
    // a piece queued all the same goes out at once.
    output.blockBytes = total < BLOCK_BYTES ? (size_t)total : BLOCK_BYTES;
    if (output.blockBytes == 0)
        output.blockBytes = 1;
    output.buffer =
        (unsigned char*)pm_allocbytes("the output buffer", count, size, output.blockBytes + slack);
    output.pieceBytes = (size_t)count * size + slack;
    output.used = 0;
    output.lastPiece = 0;
    output.lastPieceBytes = 0;
    widenPipe(output.fd, total);
}

unsigned char* pm_outroom(size_t bytes) {
    if (output.buffer == nullptr || bytes > output.pieceBytes ||
        output.blockBytes + output.pieceBytes - output.used < bytes)
        pm_error("INTERNAL ERROR - no room for %zu byte%s of output", bytes, pm_plural(bytes));
    return output.buffer + output.used;
}

void pm_outpiece(size_t n) {
    pm_outroom(n);
    output.lastPiece = output.used;
    output.lastPieceBytes = n;
    output.used += n;
    if (output.used >= output.blockBytes)
        deliver();
}

// The copies are made by doubling: the copies already queued are copied
// after themselves, until they reach a block. A block of nothing but
// copies that has gone out is still in the buffer, and goes out again as
// it is for as long as the copies last, so that a long run of repeated
// pieces costs its system calls and no copying.
void pm_outrepeat(uint32_t times) {
    size_t n = output.lastPieceBytes;
    if (output.buffer == nullptr)
        pm_error("INTERNAL ERROR - a piece of output repeated with no unit of output open");
    if (n == 0 || times == 0)
        return;
    unsigned char* buffer = output.buffer;
    // buffer[start..end) holds whole copies of the piece, of which those
    // before used are queued; those past it are left from a delivery.
    size_t start, end;
    if (output.used == 0) {
        // Delivered since it was queued: the piece moves to the start.
        if (output.lastPiece != 0)
            memmove(buffer, buffer + output.lastPiece, n);
        start = 0;
        end = n;
    } else {
        start = output.used - n;
        end = output.used;
    }
    size_t left = times;
    while (left > 0) {
        size_t copies;
        if (end > output.used) {
            copies = (end - output.used) / n;
            copies = copies < left ? copies : left;
        } else {
            // As many as are queued, and no more than reach the block.
            copies = (output.used - start) / n;
            size_t toBlock = (output.blockBytes - output.used + n - 1) / n;
            copies = copies < toBlock ? copies : toBlock;
            copies = copies < left ? copies : left;
            memcpy(buffer + output.used, buffer + output.used - copies * n, copies * n);
            end = output.used + copies * n;
        }
        output.used += copies * n;
        left -= copies;
        if (output.used >= output.blockBytes) {
            deliver();
            if (start > 0) {
                memmove(buffer, buffer + start, end - start);
                end -= start;
                start = 0;
            }
        }
    }
    // A copy for the next repeat: the last one queued, or, once all have
    // gone out, the first in the buffer.
    output.lastPiece = output.used > 0 ? output.used - n : start;
}

void pm_outend() {
    if (output.buffer == nullptr)
        pm_error("INTERNAL ERROR - a unit of output ended that was not begun");
    deliver();
    pm_freerow(output.buffer);
    output.buffer = nullptr;
}
