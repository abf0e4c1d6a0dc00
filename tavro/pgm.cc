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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "tavro.h"
#include "tavro_internal.h"

// Output is gathered in blocks this large before it reaches the stream, so
// that an image of narrow rows costs one system call per block rather than
// one per row.
constexpr size_t BLOCK_BYTES = 256 * 1024;

// A pipe of Linux's default 64 KiB holds a quarter of a block: the writer
// then sleeps and wakes several times a block, and a 20000x20000 image
// through "| cat" took more than twice as long as with this size, the
// largest an unprivileged process may set by default.
constexpr int PIPE_BYTES = 1024 * 1024;

// The plain form's longest line.
constexpr uint32_t PLAIN_LINE = 70;

// The image being written. A program of the family writes one image.
struct PgmImage {
    FILE* file;            // its stream; null before the header
    unsigned char* block;  // bytes waiting to be handed to the stream
    size_t used;           // how many of them
    CpuPath path;          // the row packer this processor runs best
    bool plain;            // the plain form rather than the binary one
};
static PgmImage image;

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

__attribute__((target("avx2"))) static void packAvx2(const gray* in, size_t n, uint32_t maxval,
                                                     unsigned char* out) {
    pack(in, n, maxval, out);
}

__attribute__((target(AVX512_TARGET))) static void packAvx512(const gray* in, size_t n,
                                                             uint32_t maxval, unsigned char* out) {
    pack(in, n, maxval, out);
}

void pgm_packrow(const gray* row, size_t n, uint32_t maxval, unsigned char* out, CpuPath path) {
    switch (path) {
    case PATH_AVX512:
        return packAvx512(row, n, maxval, out);
    case PATH_AVX2:
        return packAvx2(row, n, maxval, out);
    case PATH_BASELINE:
        return packBaseline(row, n, maxval, out);
    }
}

void pgm_flushblock(FILE* file) {
    if (file != image.file || image.used == 0)
        return;
    errno = 0;
    if (fwrite(image.block, 1, image.used, file) != image.used)
        pm_error("Cannot write %s: %s", pm_streamname(file), errno ? strerror(errno) : "write error");
    image.used = 0;
}

// Makes room for at least bytes more in the block.
static void reserve(size_t bytes) {
    if (BLOCK_BYTES - image.used < bytes)
        pgm_flushblock(image.file);
}

// Best effort: where the pipe cannot grow, the image still goes through,
// only more slowly.
static void widenPipe(FILE* file) {
#ifdef F_SETPIPE_SZ
    struct stat status;
    int fd = fileno(file);
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) &&
        fcntl(fd, F_GETPIPE_SZ) < PIPE_BYTES)
        fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES);
#else
    (void)file;
#endif
}

static void checkStream(FILE* file, const char* what) {
    if (file == nullptr || file != image.file)
        pm_error("INTERNAL ERROR - %s for a stream whose header was not written", what);
}

void pgm_writepgminit(FILE* file, uint32_t cols, uint32_t rows, uint32_t maxval, int forcePlain) {
    if (image.file != nullptr)
        pm_error("INTERNAL ERROR - a second PGM image was begun");
    if (maxval == 0 || maxval > PGM_OVERALLMAXVAL)
        pm_error("INTERNAL ERROR - maxval %u is outside 1 to %u", maxval, PGM_OVERALLMAXVAL);
    image.file = file;
    image.block = (unsigned char*)pm_allocrow(BLOCK_BYTES, 1);
    image.used = 0;
    image.path = pm_bestpath();
    image.plain = forcePlain || pm_plainrequested;
    widenPipe(file);
    int length = snprintf((char*)image.block, BLOCK_BYTES, "%s\n%u %u\n%u\n",
                          image.plain ? "P2" : "P5", cols, rows, maxval);
    image.used = (size_t)length;
}

// The plain form: decimal samples, lines of at most PLAIN_LINE characters.
static void writePlainRow(const gray* row, uint32_t cols) {
    uint32_t lineLength = 0;
    for (uint32_t col = 0; col < cols; ++col) {
        char digits[12];
        int length = snprintf(digits, sizeof digits, "%u", row[col]);
        reserve((size_t)length + 2);
        if (lineLength > 0 && lineLength + 1 + (uint32_t)length > PLAIN_LINE) {
            image.block[image.used++] = '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            image.block[image.used++] = ' ';
            ++lineLength;
        }
        memcpy(image.block + image.used, digits, (size_t)length);
        image.used += (size_t)length;
        lineLength += (uint32_t)length;
    }
    reserve(1);
    image.block[image.used++] = '\n';
}

// Rows take the form that the header announced; forcePlain is there for
// symmetry with pgm_writepgminit.
void pgm_writepgmrow(FILE* file, const gray* row, uint32_t cols, uint32_t maxval, int forcePlain) {
    (void)forcePlain;
    checkStream(file, "a PGM row written");
    if (image.plain) {
        writePlainRow(row, cols);
        return;
    }
    // A row longer than the block goes out in pieces.
    size_t bytesPerSample = maxval < 256 ? 1 : 2;
    size_t done = 0;
    while (done < cols) {
        size_t room = (BLOCK_BYTES - image.used) / bytesPerSample;
        if (room == 0) {
            pgm_flushblock(file);
            continue;
        }
        size_t n = cols - done < room ? cols - done : room;
        pgm_packrow(row + done, n, maxval, image.block + image.used, image.path);
        image.used += n * bytesPerSample;
        done += n;
    }
}
