// Writing PGM images.
//
// Binary form ("P5"): the header "P5", the width, the height and maxval,
// each followed by one white-space character, then the rows top to bottom,
// each sample one byte when maxval is below 256, otherwise two bytes, most
// significant first.
//
// Plain form ("P2"): the same header with "P2", then the samples in decimal,
// separated by white space; every row starts a new line, and no line is
// longer than 70 characters.
//
// The bytes do not pass through stdio. They are gathered in the image's
// buffer and handed to the kernel with writev, a block or a little more at
// a time (the last, less), so that an image of narrow rows costs one system
// call per block and not one per row. Every row lies whole in the buffer,
// so a row that repeats the one before it is not packed again: a long one
// is handed to the kernel again from where it lies, a short one is copied.
//
// The buffer has room for a block and one row more. Everything queued lies
// in its first used bytes, and used never exceeds the bytes queued, which
// go out as soon as they reach a block: so there is always room for the
// next row, and nothing goes out before a block is full but the last bytes.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tavro.h"
#include "tavro_internal.h"

// How many bytes are gathered before they go to the kernel.
constexpr size_t BLOCK_BYTES = 256 * 1024;

// A repeated row shorter than this is copied: handed to the kernel from
// one place again and again, it would make a system call of many small
// pieces.
constexpr size_t COPY_BELOW = 4096;

// Pieces a system call may carry; POSIX promises at least 16, and Linux
// and the BSDs take 1024.
#if defined(IOV_MAX) && IOV_MAX < 64
constexpr int QUEUE_ENTRIES = IOV_MAX;
#else
constexpr int QUEUE_ENTRIES = 64;
#endif

// A pipe of Linux's default 64 KiB holds a quarter of a block: the writer
// then sleeps and wakes several times a block, and a 20000x20000 image
// through "| cat" took more than twice as long as with this size, the
// largest an unprivileged process may set by default.
constexpr int PIPE_BYTES = 1024 * 1024;

// The plain form's longest line.
constexpr uint32_t PLAIN_LINE = 70;

// A sample in the plain form: a space, then its decimal digits. Eight bytes
// are copied at a time, and the bytes past the digits are overwritten by
// what follows them.
struct Decimal {
    char text[7];          // ' ', then the digits
    unsigned char length;  // of the digits
};

// The image being written. A program of the family writes one image.
struct PgmImage {
    FILE* file;                   // its stream; null before the header
    int fd;                       // the stream's descriptor, which the bytes go to
    uint32_t cols, rows, maxval;  // as the header announced them
    uint32_t rowsDone;            // rows appended so far
    bool plain;                   // the plain form rather than the binary one
    CpuPath path;                 // the row packer this processor runs best
    unsigned char* buffer;        // the header and rows waiting for the kernel
    size_t size;                  // its room: a block and one row
    size_t used;                  // buffer[0..used) holds everything queued
    const unsigned char* lastRow; // the row last appended, inside buffer
    size_t lastRowBytes;          // and its length
    size_t rowRoom;               // the most bytes a row takes
    struct iovec queue[QUEUE_ENTRIES];  // pieces of buffer for the next system call, in order
    int queued;                   // entries of queue in use
    size_t queuedBytes;           // bytes they hold
};
static PgmImage image;

// The plain form's digits of 0 to the image's maxval. Static, so that an
// image of small samples touches only the little it uses.
static Decimal decimals[PGM_OVERALLMAXVAL + 1];

bool pm_plainrequested = false;

// The packers are written once and inlined into one function per path; the
// compiler vectorises each for that path's instruction set.
static inline __attribute__((always_inline)) void pack(const gray* __restrict in, size_t n,
                                                       uint32_t maxval,
                                                       unsigned char* __restrict out) {
    if (maxval < 256) {
        for (size_t i = 0; i < n; ++i)
            out[i] = (unsigned char)in[i];
    } else {
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = (unsigned char)(in[i] >> 8);
            out[2 * i + 1] = (unsigned char)in[i];
        }
    }
}

static void packBaseline(const gray* in, size_t n, uint32_t maxval, unsigned char* out) {
    pack(in, n, maxval, out);
}

#ifdef TAVRO_X86_PATHS
__attribute__((target("avx2"))) static void packAvx2(const gray* in, size_t n, uint32_t maxval,
                                                     unsigned char* out) {
    pack(in, n, maxval, out);
}

__attribute__((target(AVX512_TARGET))) static void packAvx512(const gray* in, size_t n,
                                                             uint32_t maxval, unsigned char* out) {
    pack(in, n, maxval, out);
}
#endif

void pgm_packrow(const gray* row, size_t n, uint32_t maxval, unsigned char* out, CpuPath path) {
    switch (path) {
#ifdef TAVRO_X86_PATHS
    case PATH_AVX512:
        return packAvx512(row, n, maxval, out);
    case PATH_AVX2:
        return packAvx2(row, n, maxval, out);
#endif
    case PATH_BASELINE:
        return packBaseline(row, n, maxval, out);
    }
}

[[noreturn]] static void writeFailed(const char* reason) {
    pm_error("Cannot write %s: %s", pm_streamname(image.file), reason);
}

// Hands everything queued to the kernel, and empties the buffer.
static void deliver() {
    struct iovec* piece = image.queue;
    int pieces = image.queued;
    while (pieces > 0) {
        ssize_t written = writev(image.fd, piece, pieces);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            writeFailed(strerror(errno));
        }
        if (written == 0)
            writeFailed("the system wrote nothing");
        // A short write: go on from where it stopped.
        size_t left = (size_t)written;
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
    image.queued = 0;
    image.queuedBytes = 0;
    image.used = 0;
}

// Queues bytes[0..n), which lie in buffer[0..used).
static void enqueue(const unsigned char* bytes, size_t n) {
    if (n == 0)
        return;
    struct iovec* last = image.queued > 0 ? &image.queue[image.queued - 1] : nullptr;
    if (last && (const unsigned char*)last->iov_base + last->iov_len == bytes) {
        last->iov_len += n;
    } else {
        image.queue[image.queued].iov_base = (void*)bytes;
        image.queue[image.queued].iov_len = n;
        ++image.queued;
    }
    image.queuedBytes += n;
    if (image.queuedBytes >= BLOCK_BYTES || image.queued == QUEUE_ENTRIES)
        deliver();
}

// Where a row of at most bytes goes: after what is queued.
static unsigned char* roomFor(size_t bytes) {
    if (image.size - image.used < bytes)
        pm_error("INTERNAL ERROR - no room for a PGM row of %zu bytes", bytes);
    return image.buffer + image.used;
}

// Queues the row just written at row, n bytes long.
static void appendRow(unsigned char* row, size_t n) {
    image.used += n;
    image.lastRow = row;
    image.lastRowBytes = n;
    enqueue(row, n);
}

// Best effort: where the pipe cannot grow, the image still goes through,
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

static void buildDecimals(uint32_t maxval) {
    for (uint32_t value = 0; value <= maxval; ++value) {
        Decimal* decimal = &decimals[value];
        char reversed[8];
        unsigned char length = 0;
        uint32_t rest = value;
        do {
            reversed[length++] = (char)('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        memset(decimal->text, ' ', sizeof decimal->text);
        for (unsigned char i = 0; i < length; ++i)
            decimal->text[1 + i] = reversed[length - 1 - i];
        decimal->length = length;
    }
}

// The last row is complete: the image goes out whole, and the stream may
// be closed.
static void finishImage() {
    deliver();
    pm_setfinished(image.file);
    pm_freerow(image.buffer);
    image.buffer = nullptr;
}

void pgm_writepgminit(FILE* file, uint32_t cols, uint32_t rows, uint32_t maxval, int forcePlain) {
    if (file == nullptr)
        pm_error("INTERNAL ERROR - a PGM image was begun on no stream");
    if (image.file != nullptr)
        pm_error("INTERNAL ERROR - a second PGM image was begun");
    if (maxval == 0 || maxval > PGM_OVERALLMAXVAL)
        pm_error("INTERNAL ERROR - maxval %u is outside 1 to %u", maxval, PGM_OVERALLMAXVAL);
    image.file = file;
    // Whatever the program wrote through stdio comes first.
    errno = 0;
    if (fflush(file) != 0)
        writeFailed(errno ? strerror(errno) : "write error");
    image.fd = fileno(file);
    image.cols = cols;
    image.rows = rows;
    image.maxval = maxval;
    image.rowsDone = 0;
    image.plain = forcePlain || pm_plainrequested;
    image.path = pm_bestpath();

    // A binary sample takes one byte or two. A plain one takes the digits of
    // maxval at most and a separator, a space or a newline, the last sample
    // of the row ending with the newline.
    size_t perSample = maxval < 256 ? 1 : 2;
    if (image.plain) {
        perSample = 2;
        for (uint32_t rest = maxval; rest >= 10; rest /= 10)
            ++perSample;
    }
    // The plain form's copies of eight bytes may reach up to 8 bytes past
    // the end of a row: the buffer has that much more than its size.
    image.buffer = (unsigned char*)pm_allocrowpadded(cols, perSample, BLOCK_BYTES + 8);
    image.rowRoom = (size_t)cols * perSample;
    image.size = image.rowRoom + BLOCK_BYTES;
    // A plain row of no samples is still a newline.
    if (image.plain && cols == 0)
        image.rowRoom = 1;
    if (image.plain)
        buildDecimals(maxval);
    widenPipe(image.fd);
    pm_setunfinished(file, "PGM image");

    int length = snprintf((char*)image.buffer, image.size, "%s\n%u %u\n%u\n",
                          image.plain ? "P2" : "P5", cols, rows, maxval);
    appendRow(image.buffer, (size_t)length);
    image.lastRowBytes = 0;  // the header is no row to repeat
    if (rows == 0)
        finishImage();
}

// A row is complete; after the last one, the image goes out.
static void endRow() {
    if (++image.rowsDone == image.rows)
        finishImage();
}

// The program must keep to the header it had written.
static void checkRow(FILE* file, const char* what) {
    if (file == nullptr || file != image.file)
        pm_error("INTERNAL ERROR - %s for a stream whose header was not written", what);
    if (image.rowsDone == image.rows)
        pm_error("INTERNAL ERROR - %s beyond the %u rows that the header announced", what,
                 image.rows);
}

// The plain form of a row: decimal samples, lines of at most PLAIN_LINE
// characters. Returns the end of what it wrote.
static unsigned char* formatPlainRow(const gray* row, uint32_t cols, unsigned char* out) {
    if (cols > 0) {
        // The first sample of a row has no separator before it.
        const Decimal* first = &decimals[row[0]];
        memcpy(out, first->text + 1, 6);
        out += first->length;
        uint32_t lineLength = first->length;
        for (uint32_t col = 1; col < cols; ++col) {
            const Decimal* decimal = &decimals[row[col]];
            uint32_t length = decimal->length;
            memcpy(out, decimal, sizeof *decimal);
            bool wrap = lineLength + 1 + length > PLAIN_LINE;
            if (wrap)
                out[0] = '\n';
            lineLength = wrap ? length : lineLength + 1 + length;
            out += 1 + length;
        }
    }
    *out++ = '\n';
    return out;
}

void pgm_writepgmrow(FILE* file, const gray* row, uint32_t cols, uint32_t maxval, int forcePlain) {
    (void)forcePlain;
    checkRow(file, "a PGM row written");
    if (cols != image.cols || maxval != image.maxval)
        pm_error("INTERNAL ERROR - a PGM row of %u samples with maxval %u for an image of %u "
                 "samples with maxval %u",
                 cols, maxval, image.cols, image.maxval);
    unsigned char* out = roomFor(image.rowRoom);
    size_t bytes;
    if (image.plain) {
        bytes = (size_t)(formatPlainRow(row, cols, out) - out);
    } else {
        bytes = image.rowRoom;
        pgm_packrow(row, cols, maxval, out, image.path);
    }
    appendRow(out, bytes);
    endRow();
}

// out[0..unit) holds a pattern: repeats it up to out[0..total), in copies
// that double each time.
static void repeatPattern(unsigned char* out, size_t unit, size_t total) {
    for (size_t done = unit; done < total;) {
        size_t n = total - done < done ? total - done : done;
        memcpy(out + done, out, n);
        done += n;
    }
}

// A uniform row in the plain form. Every sample has the same length, so
// every line but the last holds the same number of samples, as many as fit
// in PLAIN_LINE characters with a space between them: the row is that line
// again and again, and the start of it to end.
static unsigned char* formatUniformPlainRow(gray value, uint32_t cols, unsigned char* out) {
    const Decimal* decimal = &decimals[value];
    size_t sampleBytes = decimal->length + 1u;  // with the space or newline after it
    size_t perLine = (PLAIN_LINE + 1) / sampleBytes;
    size_t lines = cols / perLine, rest = cols % perLine;
    // The digits and the space after them, for one line or for the rest.
    size_t formatted = lines > 0 ? perLine : rest;
    for (size_t i = 0; i < formatted; ++i)
        memcpy(out + i * sampleBytes, decimal->text + 1, sampleBytes);
    if (lines > 0) {
        size_t lineBytes = perLine * sampleBytes;
        out[lineBytes - 1] = '\n';
        repeatPattern(out, lineBytes, lines * lineBytes);
        memcpy(out + lines * lineBytes, out, rest * sampleBytes);
    }
    out += (lines * perLine + rest) * sampleBytes;
    if (rest > 0)
        out[-1] = '\n';
    else if (cols == 0)
        *out++ = '\n';
    return out;
}

void pgm_writeuniformrow(FILE* file, uint32_t cols, gray sample, uint32_t maxval) {
    checkRow(file, "a PGM row written");
    if (cols != image.cols || maxval != image.maxval || sample > maxval)
        pm_error("INTERNAL ERROR - a uniform PGM row of %u samples of %u with maxval %u for an "
                 "image of %u samples with maxval %u",
                 cols, sample, maxval, image.cols, image.maxval);
    unsigned char* out = roomFor(image.rowRoom);
    size_t bytes;
    if (image.plain) {
        bytes = (size_t)(formatUniformPlainRow(sample, cols, out) - out);
    } else {
        bytes = image.rowRoom;
        pgm_packrow(&sample, 1, maxval, out, PATH_BASELINE);
        if (cols > 0)
            repeatPattern(out, maxval < 256 ? 1 : 2, bytes);
    }
    appendRow(out, bytes);
    endRow();
}

void pgm_repeatrow(FILE* file) {
    checkRow(file, "a PGM row repeated");
    if (image.rowsDone == 0)
        pm_error("INTERNAL ERROR - a PGM row repeated before any was written");
    size_t bytes = image.lastRowBytes;
    if (bytes < COPY_BELOW) {
        // The copy may overlap the row when the buffer has just been emptied.
        unsigned char* out = roomFor(bytes);
        memmove(out, image.lastRow, bytes);
        appendRow(out, bytes);
    } else {
        // Once the buffer has been emptied, the row moves to its start, so
        // that used stays within what is queued.
        if (image.used == 0) {
            if (image.lastRow != image.buffer)
                memmove(image.buffer, image.lastRow, bytes);
            image.lastRow = image.buffer;
            image.used = bytes;
        }
        enqueue(image.lastRow, bytes);
    }
    endRow();
}
