// A program of the family that breaks its promises to the library on
// purpose, one way per run:
//   misuse CASE                 a 3x2 image with maxval 255 on standard
//                               output, written with the misuse CASE names
//   misuse samples HOW MAXVAL S0 S1 S2 [plain]
//                               a 3x2 image whose rows are S0 S1 S2, each
//                               written as HOW says: "row" through
//                               pgm_writepgmrow, "raw" as the raster's bytes
//   misuse wide CASE            a 100000x2 image with maxval 200, whose
//                               rows go in parts, written with the misuse
//                               CASE names ("none" for none)
//   misuse message N            a message of N bytes
#include <cstdlib>
#include <cstring>
#include <string>

#include "tavro.h"

const char pm_progusage[] = "Usage: misuse CASE\n";
const char pm_progversion[] = "misuse 1\n";

static bool is(const char* what, const char* name) { return strcmp(what, name) == 0; }

// The option parser's refusals of a setup or a table it does not know.
static void misuseParser(const char* what) {
    uint32_t given = 0;
    OptionSpec table[] = {
        {0, "x", is(what, "unknown-kind") ? 7u : ARG_FLAG, nullptr, &given, 0},
        {0, nullptr, ARG_END, nullptr, nullptr, 0},
    };
    ParserSetup setup = {0, 0, table};
    int argc = 1;
    char name[] = "misuse";
    char* argv[] = {name, nullptr};
    size_t size = is(what, "setup-size") ? sizeof setup - 1 : sizeof setup;
    optParseOptions3(&argc, argv, setup, size, is(what, "setup-flags") ? 1 : 0);
}

// A row of three samples, written as a program of the family may write it.
static void writeRow(const char* how, const gray* row, uint32_t cols, uint32_t maxval) {
    if (is(how, "row")) {
        pgm_writepgmrow(stdout, row, cols, maxval, 0);
        return;
    }
    uint32_t room;
    unsigned char* bytes = pgm_beginrawpart(stdout, &room);
    for (size_t col = 0; col < cols; ++col)
        pgm_putrawsample(bytes, col, row[col], pgm_samplebytes(maxval) == 2);
    pgm_endrawpart(stdout, room);
}

// misuse samples: samples the header may or may not allow.
[[noreturn]] static void writeSamples(int argc, char** argv) {
    if (argc < 7)
        pm_error("samples: HOW MAXVAL S0 S1 S2 [plain]");
    uint32_t maxval = (uint32_t)strtoul(argv[3], nullptr, 10);
    gray row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = (gray)strtoul(argv[4 + i], nullptr, 10);
    pgm_writepgminit(stdout, 3, 2, maxval, argc > 7 && is(argv[7], "plain"));
    writeRow(argv[2], row, 3, maxval);
    writeRow(argv[2], row, 3, maxval);
    pm_close(stdout);
    exit(0);
}

// The samples of a wide row: col % 201, within maxval 200.
constexpr uint32_t WIDE_COLS = 100000;

// The next part of a wide row, filled; returns the column after it.
static uint32_t widePart(uint32_t first, const char* what) {
    uint32_t room;
    unsigned char* bytes = pgm_beginrawpart(stdout, &room);
    for (uint32_t col = 0; col < room; ++col)
        bytes[col] = (unsigned char)((first + col) % 201);
    if (is(what, "above-maxval") && first <= 70000 && 70000 - first < room)
        bytes[70000 - first] = 201;
    pgm_endrawpart(stdout, is(what, "too-large") ? room + 1 : room);
    return first + room;
}

// misuse wide: the promises of a row in parts.
[[noreturn]] static void writeWide(const char* what) {
    pgm_writepgminit(stdout, WIDE_COLS, 2, 200, 0);
    uint32_t first = widePart(0, what);
    if (is(what, "close-mid-row"))
        pm_close(stdout);
    if (is(what, "row-mid-row")) {
        static gray row[WIDE_COLS];
        pgm_writepgmrow(stdout, row, WIDE_COLS, 200, 0);
    }
    if (is(what, "repeat-mid-row"))
        pgm_repeatrow(stdout, 1);
    while (first < WIDE_COLS)
        first = widePart(first, what);
    if (is(what, "repeat"))
        pgm_repeatrow(stdout, 1);
    for (first = 0; first < WIDE_COLS;)
        first = widePart(first, what);
    if (is(what, "more"))
        widePart(0, what);
    pm_close(stdout);
    exit(0);
}

int main(int argc, char** argv) {
    pgm_init(&argc, &argv);
    const char* what = argc > 1 ? argv[1] : "";
    if (is(what, "message")) {
        // A message of exactly N bytes, after "misuse: ".
        std::string text((size_t)atoi(argc > 2 ? argv[2] : "0"), 'm');
        pm_error("%s", text.c_str());
    }
    if (is(what, "samples"))
        writeSamples(argc, argv);
    if (is(what, "wide"))
        writeWide(argc > 2 ? argv[2] : "");
    if (is(what, "setup-size") || is(what, "setup-flags") || is(what, "unknown-kind"))
        misuseParser(what);
    if (is(what, "stdio-error")) {
        // Reading a stream open only for writing fails and marks it, with
        // nothing left to flush: only the stream's error flag tells.
        (void)fgetc(stdout);
        pm_close(stdout);
        exit(0);
    }
    uint32_t maxval = is(what, "maxval-0") ? 0 : is(what, "maxval-65536") ? 65536 : 255;
    gray row[4] = {0, 128, 255, 7};
    if (is(what, "row-before-header"))
        pgm_writepgmrow(stdout, row, 3, 255, 0);
    uint32_t room;
    if (is(what, "raw-before-header"))
        pgm_beginrawpart(stdout, &room);
    if (is(what, "stdio-first"))
        fputs("stdio ", stdout);
    pgm_writepgminit(is(what, "no-stream") ? nullptr : stdout, 3, 2, maxval, 0);
    if (is(what, "second-header"))
        pgm_writepgminit(stdout, 3, 2, 255, 0);
    if (is(what, "repeat-first"))
        pgm_repeatrow(stdout, 1);
    if (is(what, "other-stream"))
        pgm_writepgmrow(stderr, row, 3, 255, 0);
    if (is(what, "raw-end-unbegun"))
        pgm_endrawpart(stdout, 3);
    if (strncmp(what, "raw", 3) == 0) {
        // The first row as the raster's bytes.
        unsigned char* bytes = pgm_beginrawpart(stdout, &room);
        if (is(what, "raw-twice"))
            pgm_beginrawpart(stdout, &room);
        if (is(what, "raw-then-row"))
            pgm_writepgmrow(stdout, row, 3, maxval, 0);
        if (is(what, "raw-then-repeat"))
            pgm_repeatrow(stdout, 1);
        if (is(what, "raw-then-close"))
            pm_close(stdout);
        for (size_t col = 0; col < 3; ++col)
            pgm_putrawsample(bytes, col, row[col], false);
        if (is(what, "raw-one-then-repeat")) {
            // A first part of one sample: the row is open after it.
            pgm_endrawpart(stdout, 1);
            pgm_repeatrow(stdout, 1);
        }
        if (is(what, "raw-end-other-stream"))
            pgm_endrawpart(stderr, room);
        pgm_endrawpart(stdout, is(what, "raw-too-large") ? room + 1 : room);
    } else {
        pgm_writepgmrow(stdout, row, is(what, "wider") ? 4 : 3,
                        is(what, "other-maxval") ? 256 : 255, 0);
    }
    if (is(what, "repeat-too-many"))
        pgm_repeatrow(stdout, 2);
    if (!is(what, "fewer"))
        pgm_repeatrow(stdout, 1);
    if (is(what, "more"))
        pgm_writepgmrow(stdout, row, 3, 255, 0);
    if (is(what, "more-repeated"))
        pgm_repeatrow(stdout, 1);
    if (is(what, "raw-more"))
        pgm_beginrawpart(stdout, &room);
    pm_close(stdout);
    exit(0);
}
