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
// Every row is made as the binary raster's bytes first, checked against
// maxval, and then queued as it is or formatted as digits; the bytes go out
// through the transport (output.h), a part of a row a piece. A row is one
// part where it fits in PGM_PARTBYTES, so that the transport can repeat it;
// a wider one is several, and nothing the writer keeps grows with the
// width.
#include <cstdlib>
#include <cstring>

#include "cpupath.h"
#include "output.h"
#include "tavro.h"
#include "tavro_internal.h"

// The plain form's longest line.
constexpr uint32_t PLAIN_LINE = 70;

// The longest header: "P5", two sizes of ten digits, five of maxval, and
// their separators.
constexpr size_t HEADER_ROOM = 40;

// The plain formatter copies eight bytes a sample, which may reach up to
// this far past the end of a row's digits.
constexpr size_t FORMAT_OVERRUN = 8;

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
    bool wide;                    // two bytes a sample in the binary raster
    size_t perSample;             // the most bytes a sample takes in the form written
    uint32_t partCols;            // the most samples a part holds: the whole row where it fits
    uint32_t colsDone;            // samples of the row being written appended so far
    uint32_t lineLength;          // plain: characters on the row's last line so far
    bool lastRowWhole;            // the last row went in one part, which a repeat copies
    unsigned char* rawPart;       // the raw part begun and not yet ended, or null
    uint32_t partRoom;            // the samples that its room holds
    unsigned char* plainBytes;    // a plain image's raw part, before its digits; null until one
    Decimal* decimals;            // a plain image's digits of 0 to maxval; null otherwise
};
static PgmImage image;

bool pm_plainrequested = false;

// Sample col of a raw row.
static inline gray rawSample(const unsigned char* bytes, uint32_t col, bool wide) {
    if (!wide)
        return bytes[col];
    return (gray)bytes[2 * (size_t)col] << 8 | bytes[2 * (size_t)col + 1];
}

// A sample above maxval would be cut to its low bits in the binary form,
// and has no digits in the plain form's table: the row is refused before
// any byte of it is queued.
[[noreturn]] static void sampleAboveMaxval(gray sample, uint32_t col) {
    pm_error("INTERNAL ERROR - sample %u in column %u of a PGM row is above maxval %u", sample, col,
             image.maxval);
}

// The largest sample of a raw row, written once and compiled for every
// path. The largest so far is kept as wide as a sample, so that the loop
// is a vector maximum.
static inline __attribute__((always_inline)) gray rawMaximum(const unsigned char* __restrict bytes,
                                                             size_t n, bool wide) {
    if (!wide) {
        unsigned char largest = 0;
        for (size_t i = 0; i < n; ++i)
            largest = bytes[i] > largest ? bytes[i] : largest;
        return largest;
    }
    uint16_t largest = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t sample = (uint16_t)(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        largest = sample > largest ? sample : largest;
    }
    return largest;
}

// The count samples of a raw part whose first is column first of its row.
static void checkRawPart(const unsigned char* bytes, uint32_t count, uint32_t first) {
    // Any byte is a sample within 255, and any two within 65535; below
    // those, the part is read once more.
    if (image.maxval == 255 || image.maxval == PGM_OVERALLMAXVAL)
        return;
    if (pm_onpath<rawMaximum>(bytes, (size_t)count, image.wide) <= image.maxval)
        return;
    for (uint32_t col = 0; col < count; ++col) {
        gray sample = rawSample(bytes, col, image.wide);
        if (sample > image.maxval)
            sampleAboveMaxval(sample, first + col);
    }
}

// The digits of every sample of a plain image, from 0 to maxval: at most
// 512 KiB, which a binary image never needs.
static Decimal* buildDecimals(uint32_t maxval) {
    Decimal* decimals = (Decimal*)pm_allocbytes("the plain form's table of digits",
                                                (size_t)maxval + 1, sizeof(Decimal), 0);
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
    return decimals;
}

// The plain form of count samples of a raw part, whose samples are within
// maxval: decimal samples, lines of at most PLAIN_LINE characters, and a
// newline at the end of the row, a row of no samples included. The line
// goes on from the part before; the bytes are those of the whole row
// formatted at once. Returns the end of what it wrote.
template <bool Wide>
static unsigned char* formatPlainPart(const Decimal* decimals, const unsigned char* bytes,
                                      uint32_t count, bool rowBegins, bool rowEnds,
                                      unsigned char* out) {
    uint32_t col = 0;
    uint32_t lineLength = image.lineLength;
    if (rowBegins && count > 0) {
        // The first sample of a row has no separator before it.
        const Decimal* first = &decimals[rawSample(bytes, 0, Wide)];
        memcpy(out, first->text + 1, 6);
        out += first->length;
        lineLength = first->length;
        col = 1;
    }
    for (; col < count; ++col) {
        const Decimal* decimal = &decimals[rawSample(bytes, col, Wide)];
        uint32_t length = decimal->length;
        memcpy(out, decimal, sizeof *decimal);
        bool wrap = lineLength + 1 + length > PLAIN_LINE;
        if (wrap)
            out[0] = '\n';
        lineLength = wrap ? length : lineLength + 1 + length;
        out += 1 + length;
    }
    image.lineLength = lineLength;
    if (rowEnds)
        *out++ = '\n';
    return out;
}

// The last row is complete: the image goes out whole, and the stream may
// be closed.
static void finishImage() {
    pm_outend();
    pm_freerow(image.plainBytes);
    image.plainBytes = nullptr;
    pm_freerow(image.decimals);
    image.decimals = nullptr;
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
    image.wide = pgm_samplebytes(maxval) == 2;

    // A binary sample takes one byte or two. A plain one takes the digits of
    // maxval at most and a separator, a space or a newline, the last sample
    // of the row ending with the newline; a plain row of no samples is
    // still a newline. Counted in 64 bits: a 32-bit size_t cannot hold a
    // wide row's bytes.
    size_t perSample = pgm_samplebytes(maxval);
    if (image.plain) {
        perSample = 2;
        for (uint32_t rest = maxval; rest >= 10; rest /= 10)
            ++perSample;
    }
    image.perSample = perSample;
    uint64_t rowBytes = (uint64_t)cols * perSample;
    if (image.plain && cols == 0)
        rowBytes = 1;
    image.partCols = rowBytes <= PGM_PARTBYTES ? cols : (uint32_t)(PGM_PARTBYTES / perSample);
    image.colsDone = 0;
    image.lastRowWhole = false;
    char header[HEADER_ROOM];
    int headerLength = snprintf(header, sizeof header, "%s\n%u %u\n%u\n", image.plain ? "P2" : "P5",
                                cols, rows, maxval);
    // The header and every row at its longest: a binary image's bytes
    // exactly, a plain one's at most.
    uint64_t total;
    if (__builtin_mul_overflow((uint64_t)rows, rowBytes, &total) ||
        __builtin_add_overflow(total, (uint64_t)headerLength, &total))
        total = UINT64_MAX;
    // A piece is a part, or the header, with the formatter's overrun.
    pm_outbegin(file, total, image.partCols, perSample, HEADER_ROOM + FORMAT_OVERRUN);
    if (image.plain)
        image.decimals = buildDecimals(maxval);
    pm_setunfinished(file, "PGM image");

    memcpy(pm_outroom(HEADER_ROOM), header, (size_t)headerLength);
    pm_outpiece((size_t)headerLength);
    if (rows == 0)
        finishImage();
}

// The program must keep to the header it had written: the checks of every
// row call, what naming the call in the message; a part goes on a row
// begun in parts, and nothing else may.
static void checkRow(FILE* file, const char* what, bool part) {
    if (file == nullptr || file != image.file)
        pm_error("INTERNAL ERROR - %s for a stream whose header was not written", what);
    if (image.rawPart != nullptr)
        pm_error("INTERNAL ERROR - %s while a raw PGM part was open", what);
    if (image.colsDone > 0 && !part)
        pm_error("INTERNAL ERROR - %s while a raw PGM row was open", what);
    if (image.colsDone == 0 && image.rowsDone == image.rows)
        pm_error("INTERNAL ERROR - %s beyond the %u rows that the header announced", what,
                 image.rows);
}

// A row is complete; after the last one, the image goes out.
static void endRows(uint32_t count) {
    image.rowsDone += count;
    if (image.rowsDone == image.rows)
        finishImage();
}

// Opens the next part of a row of gray samples, or of a raw row.
static unsigned char* beginPart(FILE* file, bool raw, uint32_t* room) {
    checkRow(file, raw ? "a raw PGM part begun" : "a PGM row written", raw);
    uint32_t left = image.cols - image.colsDone;
    image.partRoom = left < image.partCols ? left : image.partCols;
    *room = image.partRoom;
    // A binary part's bytes are the piece itself; a plain part's digits
    // take more room than its bytes, which wait apart until they are
    // formatted.
    if (!image.plain)
        image.rawPart = pm_outroom((size_t)image.partRoom * image.perSample);
    else if (image.plainBytes != nullptr)
        image.rawPart = image.plainBytes;
    else
        image.rawPart = image.plainBytes =
            (unsigned char*)pm_allocrow(image.partCols, pgm_samplebytes(image.maxval));
    return image.rawPart;
}

unsigned char* pgm_beginrawpart(FILE* file, uint32_t* room) { return beginPart(file, true, room); }

bool pgm_endrawpart(FILE* file, uint32_t samples) {
    if (file == nullptr || file != image.file || image.rawPart == nullptr)
        pm_error("INTERNAL ERROR - a raw PGM part ended that was not begun");
    if (samples > image.partRoom)
        pm_error("INTERNAL ERROR - a raw PGM part of %u samples ended in room for %u", samples,
                 image.partRoom);
    const unsigned char* bytes = image.rawPart;
    image.rawPart = nullptr;
    uint32_t first = image.colsDone;
    checkRawPart(bytes, samples, first);
    bool rowEnds = samples == image.cols - first;
    size_t length = (size_t)samples * image.perSample;
    if (image.plain) {
        // Room for the part's digits at their longest, or for the newline
        // of a row of no samples.
        unsigned char* out = pm_outroom(length + 1 + FORMAT_OVERRUN);
        unsigned char* end =
            image.wide
                ? formatPlainPart<true>(image.decimals, bytes, samples, first == 0, rowEnds, out)
                : formatPlainPart<false>(image.decimals, bytes, samples, first == 0, rowEnds, out);
        length = (size_t)(end - out);
    }
    pm_outpiece(length);
    if (!rowEnds) {
        image.colsDone += samples;
        return false;
    }
    image.colsDone = 0;
    image.lastRowWhole = first == 0;
    endRows(1);
    return image.lastRowWhole;
}

void pgm_writepgmrow(FILE* file, const gray* row, uint32_t cols, uint32_t maxval, int forcePlain) {
    (void)forcePlain;
    uint32_t room;
    unsigned char* bytes = beginPart(file, false, &room);
    if (cols != image.cols || maxval != image.maxval)
        pm_error(
            "INTERNAL ERROR - a PGM row of %u samples with maxval %u for an image of %u "
            "samples with maxval %u",
            cols, maxval, image.cols, image.maxval);
    // Checked, the whole row, before any of it is packed or queued: a
    // sample of more than 16 bits would otherwise lose its high bits and
    // pass.
    for (uint32_t col = 0; col < cols; ++col) {
        if (row[col] > maxval)
            sampleAboveMaxval(row[col], col);
    }
    for (uint32_t done = 0;;) {
        for (uint32_t col = 0; col < room; ++col)
            pgm_putrawsample(bytes, col, row[done + col], image.wide);
        pgm_endrawpart(file, room);
        done += room;
        if (done == cols)
            return;
        bytes = pgm_beginrawpart(file, &room);
    }
}

void pgm_repeatrow(FILE* file, uint32_t times) {
    checkRow(file, "a PGM row repeated", false);
    if (image.rowsDone == 0)
        pm_error("INTERNAL ERROR - a PGM row repeated before any was written");
    if (!image.lastRowWhole)
        pm_error("INTERNAL ERROR - a PGM row repeated that went in parts");
    if (times > image.rows - image.rowsDone)
        pm_error("INTERNAL ERROR - a PGM row repeated beyond the %u rows that the header announced",
                 image.rows);
    pm_outrepeat(times);
    endRows(times);
}
