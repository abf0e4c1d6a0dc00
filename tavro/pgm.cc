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
// The bytes go out through the transport (output.h), a row a piece.
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "tavro.h"
#include "tavro_internal.h"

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
    uint32_t cols, rows, maxval;  // as the header announced them
    uint32_t rowsDone;            // rows appended so far
    bool plain;                   // the plain form rather than the binary one
    CpuPath path;                 // the row packer this processor runs best
    size_t rowRoom;               // the most bytes a row takes
    bool rawOpen;                 // a raw row was begun and not yet ended
    unsigned char* rawBytes;      // a plain image's raw row, before its digits; null until one
};
static PgmImage image;

// The plain form's digits of 0 to the image's maxval. Static, so that an
// image of small samples touches only the little it uses.
static Decimal decimals[PGM_OVERALLMAXVAL + 1];

bool pm_plainrequested = false;

// The packer is written once and compiled for every path. It also returns
// the bitwise or of the samples, gathered in the same pass: no sample is
// above maxval where the or is not. An or is one instruction on every
// path; an unsigned maximum has none in SSE2, and the baseline's packer
// ran at half speed with one.
static inline __attribute__((always_inline)) gray pack(const gray* __restrict in, size_t n,
                                                       uint32_t maxval,
                                                       unsigned char* __restrict out) {
    gray bits = 0;
    if (pgm_samplebytes(maxval) == 1) {
        for (size_t i = 0; i < n; ++i) {
            pgm_putrawsample(out, i, in[i], false);
            bits |= in[i];
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            pgm_putrawsample(out, i, in[i], true);
            bits |= in[i];
        }
    }
    return bits;
}

gray pgm_packrow(const gray* row, size_t n, uint32_t maxval, unsigned char* out, CpuPath path) {
    return pm_onpath<pack>(path, row, n, maxval, out);
}

// A raw row: the binary raster's bytes of a row, one a sample or two.
struct RawRow {
    const unsigned char* bytes;
    bool wide;  // two bytes a sample, most significant first
};

static inline gray sampleAt(const gray* row, uint32_t col) { return row[col]; }
static inline gray sampleAt(RawRow row, uint32_t col) {
    if (!row.wide)
        return row.bytes[col];
    return (gray)row.bytes[2 * (size_t)col] << 8 | row.bytes[2 * (size_t)col + 1];
}

// A sample above maxval would be cut to its low bits in the binary form,
// and has no digits in the plain form's table: the row is refused before
// any byte of it is queued.
template <typename Row>
static void checkSamples(Row row, uint32_t cols, uint32_t maxval) {
    for (uint32_t col = 0; col < cols; ++col) {
        gray sample = sampleAt(row, col);
        if (sample > maxval)
            pm_error("INTERNAL ERROR - sample %u in column %u of a PGM row is above maxval %u",
                     sample, col, maxval);
    }
}

// The largest sample of a raw row, written once and compiled for every
// path. The largest so far is kept as wide as a sample, so that the loop
// is a vector maximum: kept as a gray, the check of an 8-bit rectangle
// took half as long as making its rows.
static inline __attribute__((always_inline)) gray rawMaximum(const unsigned char* __restrict bytes,
                                                             size_t n, bool wide) {
    if (!wide) {
        unsigned char largest = 0;
        for (size_t i = 0; i < n; ++i)
            largest = bytes[i] > largest ? bytes[i] : largest;
        return largest;
    }
    // A sample read as a 16-bit word, swapped where the host's order is
    // not the raster's: assembled from its two bytes by shifts, the check
    // of a 16-bit rectangle took half as long again as making its rows.
    uint16_t largest = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t sample;
        memcpy(&sample, bytes + 2 * i, 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        sample = __builtin_bswap16(sample);
#else
        sample = (uint16_t)(bytes[2 * i] << 8 | bytes[2 * i + 1]);
#endif
        largest = sample > largest ? sample : largest;
    }
    return largest;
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
    pm_outend();
    free(image.rawBytes);
    image.rawBytes = nullptr;
    pm_setfinished(image.file);
}

void pgm_writepgminit(FILE* file, uint32_t cols, uint32_t rows, uint32_t maxval, int forcePlain) {
    if (file == nullptr)
        pm_error("INTERNAL ERROR - a PGM image was begun on no stream");
    if (image.file != nullptr)
        pm_error("INTERNAL ERROR - a second PGM image was begun");
    if (maxval == 0 || maxval > PGM_OVERALLMAXVAL)
        pm_error("INTERNAL ERROR - maxval %u is outside 1 to %u", maxval, PGM_OVERALLMAXVAL);
    image.file = file;
    image.cols = cols;
    image.rows = rows;
    image.maxval = maxval;
    image.rowsDone = 0;
    image.plain = forcePlain || pm_plainrequested;
    image.path = pm_bestpath();

    // A binary sample takes one byte or two. A plain one takes the digits of
    // maxval at most and a separator, a space or a newline, the last sample
    // of the row ending with the newline.
    size_t perSample = pgm_samplebytes(maxval);
    if (image.plain) {
        perSample = 2;
        for (uint32_t rest = maxval; rest >= 10; rest /= 10)
            ++perSample;
    }
    // The plain form's copies of eight bytes may reach up to 8 bytes past
    // the end of a row, which the transport makes room for.
    pm_outbegin(file, cols, perSample, 8);
    image.rowRoom = (size_t)cols * perSample;
    // A plain row of no samples is still a newline; the block has room for it.
    if (image.plain && cols == 0)
        image.rowRoom = 1;
    if (image.plain)
        buildDecimals(maxval);
    pm_setunfinished(file, "PGM image");

    // The longest header: "P5", two sizes of ten digits, five of maxval.
    char* header = (char*)pm_outroom(40);
    int length =
        snprintf(header, 40, "%s\n%u %u\n%u\n", image.plain ? "P2" : "P5", cols, rows, maxval);
    pm_outpiece((size_t)length);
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
    if (image.rawOpen)
        pm_error("INTERNAL ERROR - %s while a raw PGM row was open", what);
}

// A row's cols and maxval are the header's.
static void checkShape(const char* what, uint32_t cols, uint32_t maxval) {
    if (cols != image.cols || maxval != image.maxval)
        pm_error(
            "INTERNAL ERROR - %s of %u samples with maxval %u for an image of %u samples "
            "with maxval %u",
            what, cols, maxval, image.cols, image.maxval);
}

// The plain form of a row: decimal samples, lines of at most PLAIN_LINE
// characters. Returns the end of what it wrote.
template <typename Row>
static unsigned char* formatPlainRow(Row row, uint32_t cols, uint32_t maxval, unsigned char* out) {
    if (cols > 0) {
        gray sample = sampleAt(row, 0);
        if (sample > maxval)
            checkSamples(row, cols, maxval);
        // The first sample of a row has no separator before it.
        const Decimal* first = &decimals[sample];
        memcpy(out, first->text + 1, 6);
        out += first->length;
        uint32_t lineLength = first->length;
        for (uint32_t col = 1; col < cols; ++col) {
            sample = sampleAt(row, col);
            if (sample > maxval)
                checkSamples(row, cols, maxval);
            const Decimal* decimal = &decimals[sample];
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
    checkShape("a PGM row", cols, maxval);
    unsigned char* out = pm_outroom(image.rowRoom);
    size_t bytes;
    if (image.plain) {
        bytes = (size_t)(formatPlainRow(row, cols, maxval, out) - out);
    } else {
        bytes = image.rowRoom;
        // Where maxval is one less than a power of two, as 255 and 65535
        // are, the or is above it exactly when a sample is; elsewhere a row
        // whose or is above it is read once more.
        if (pgm_packrow(row, cols, maxval, out, image.path) > maxval)
            checkSamples(row, cols, maxval);
    }
    pm_outpiece(bytes);
    endRow();
}

unsigned char* pgm_beginrawrow(FILE* file, uint32_t cols, uint32_t maxval) {
    checkRow(file, "a raw PGM row begun");
    checkShape("a raw PGM row", cols, maxval);
    image.rawOpen = true;
    if (!image.plain)
        return pm_outroom(image.rowRoom);
    // A plain row's digits take more room than its bytes: the bytes wait
    // apart until they are formatted.
    if (image.rawBytes == nullptr)
        image.rawBytes = (unsigned char*)pm_allocrow(cols, pgm_samplebytes(maxval));
    return image.rawBytes;
}

void pgm_endrawrow(FILE* file) {
    if (file == nullptr || file != image.file || !image.rawOpen)
        pm_error("INTERNAL ERROR - a raw PGM row ended that was not begun");
    image.rawOpen = false;
    // A binary image's raw row lies where pm_outroom said, which it still
    // says; a plain one's lies apart.
    unsigned char* out = pm_outroom(image.rowRoom);
    RawRow row = {image.plain ? image.rawBytes : out, pgm_samplebytes(image.maxval) == 2};
    size_t bytes = image.rowRoom;
    if (image.plain) {
        bytes = (size_t)(formatPlainRow(row, image.cols, image.maxval, out) - out);
    } else if (image.maxval != 255 && image.maxval != PGM_OVERALLMAXVAL) {
        // Any byte is a sample within 255, and any two within 65535; below
        // those, the row is read once more.
        if (pm_onpath<rawMaximum>(image.path, row.bytes, (size_t)image.cols, row.wide) >
            image.maxval)
            checkSamples(row, image.cols, image.maxval);
    }
    pm_outpiece(bytes);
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
        pm_error(
            "INTERNAL ERROR - a uniform PGM row of %u samples of %u with maxval %u for an "
            "image of %u samples with maxval %u",
            cols, sample, maxval, image.cols, image.maxval);
    unsigned char* out = pm_outroom(image.rowRoom);
    size_t bytes;
    if (image.plain) {
        bytes = (size_t)(formatUniformPlainRow(sample, cols, out) - out);
    } else {
        bytes = image.rowRoom;
        pgm_packrow(&sample, 1, maxval, out, PATH_BASELINE);
        if (cols > 0)
            repeatPattern(out, pgm_samplebytes(maxval), bytes);
    }
    pm_outpiece(bytes);
    endRow();
}

void pgm_repeatrow(FILE* file) {
    checkRow(file, "a PGM row repeated");
    if (image.rowsDone == 0)
        pm_error("INTERNAL ERROR - a PGM row repeated before any was written");
    pm_outrepeat();
    endRow();
}
