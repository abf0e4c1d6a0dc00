// tavro: grayramp's support library, the PGM writer and the services
// around it, kept apart from the program so that its promises hold for
// any program built on it. Its comments call the programs built on it
// "the family": grayramp; tests/misuse.cc, which breaks every promise on
// purpose; and tests/argvdump.cc, which shows the arguments pgm_init
// hands back.
//
// Every operation here either succeeds or reports through pm_error and ends
// the process, so callers never test a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The library formats its messages with a C99 printf, %zu included. MinGW
// checks "printf" against Microsoft's own, which lacks some of it, so the
// library is built there with MinGW's C99 one (__USE_MINGW_ANSI_STDIO)
// and checked against GNU's.
#ifdef __MINGW32__
#define TAVRO_PRINTF gnu_printf
#else
#define TAVRO_PRINTF printf
#endif

// One grayscale sample, 0 (black) to the image's maxval (white).
typedef uint32_t gray;

// The largest maxval a PGM image may announce.
constexpr uint32_t PGM_OVERALLMAXVAL = 65535;

// Kinds of option-table entries.
constexpr uint32_t ARG_END = 0;       // the sentinel that ends a table
constexpr uint32_t ARG_FLAG = 1;      // an option without a value
constexpr uint32_t ARG_UNSIGNED = 4;  // an option with an unsigned 32-bit value

// One entry of an option table. A table ends with an entry of kind ARG_END,
// of which only the kind is read.
struct OptionSpec {
    char shortName;        // one-letter name, 0 for none (not matched yet)
    const char* longName;  // the name written after "-" or "--"
    uint32_t kind;         // ARG_FLAG or ARG_UNSIGNED, or ARG_END
    void* destination;     // where an ARG_UNSIGNED value goes (a uint32_t); null for a flag
    uint32_t* specified;   // set to 0 when the option is absent, to 1 when given
    uint32_t flags;        // reserved, 0
};

// What optParseOptions3 is asked to parse; passed by value.
struct ParserSetup {
    unsigned char shortAllowed;  // reserved, 0: one-letter options are not matched
    unsigned char allowNegNum;   // reserved, 0: "-5" is an option, so an unknown one
    OptionSpec* optionTable;     // the table, ended by an ARG_END entry
};

// Remembers the program's name for messages (the base name of argv[0],
// after the last /, and on Windows after the last / or backslash and less
// a trailing .exe in any case), and takes the options that every program
// of the family has out of the list:
//   -plain     write images in the plain (text) form
//   -help      print pm_progusage on standard output and exit 0
//   -version   print pm_progversion on standard output and exit 0
// each written with one hyphen or two, and none after "--". "/?", Windows'
// way to ask for help, is refused with a pointer to -help. The list that
// comes back holds everything else, in its order. On Windows, main's
// arguments are first read again as UTF-8 from the C library's own UTF-16
// reading of the command line, split in the same places (the C library
// reads them for main in the ANSI code page), and the list that comes
// back is then a new one: called with &argc and &argv of main.
void pgm_init(int* argcP, char*** argvP);

// Defined by each program of the family: its usage summary for -help and
// its name and version for -version, each ending in a newline.
extern const char pm_progusage[];
extern const char pm_progversion[];

// Parses the options of argv against setup's table, writes every entry's
// indicator and every given value, and cuts argv down to the program name
// followed by the remaining arguments in their order. Options are written
// after one hyphen (or two); an unambiguous prefix of a name will do; a value
// follows as the next argument or after "="; "--" ends the options and a lone
// "-" is an ordinary argument. Anything else that looks like an option, a
// value given to a flag, a missing value or a malformed number is reported
// through pm_error.
void optParseOptions3(int* argcP, char** argv, ParserSetup setup, size_t setupSize, uint32_t flags);

// Prints "PROGRAM: MESSAGE" and a newline on standard error, as one line
// in which whatever could make it misread shows escaped (which bytes, and
// how, grayramp's man page says, in DIAGNOSTICS, and pm_test.cc holds),
// and exits with status 1. The line
// goes out in one write where memory allows, waited for where standard
// error is non-blocking and full, and on Windows to a console as UTF-16;
// where the memory for a long one cannot be had, it is cut to 4096 bytes
// and ends in "...\"; a file whose size limit leaves it less room than
// the line gets none of it. Nothing still buffered for standard output is
// written, so a run that fails before its image is complete leaves
// standard output untouched unless bytes had already gone out.
[[noreturn]] void pm_error(const char* format, ...) __attribute__((format(TAVRO_PRINTF, 1, 2)));

// Returns room for cols elements of size bytes each, never null.
void* pm_allocrow(uint32_t cols, size_t size);
void pm_freerow(void* row);

// Returns room for count elements of size bytes each, never null; what
// names the room in the message that ends the run where there is none
// ("the option table"). Freed with pm_freerow.
void* pm_allocarray(size_t count, size_t size, const char* what);

// Writing a PGM image. pgm_writepgminit writes the header; then the rows
// follow from top to bottom, each in one of three ways:
//   pgm_writepgmrow                  a row of gray samples;
//   pgm_beginrawpart, pgm_endrawpart a row that the program makes straight
//                                    as the binary raster's bytes, in one
//                                    part or, where it is wide, several;
//   pgm_repeatrow                    the row above, once or many times,
//                                    where it went in one part.
// The writer holds its caller to the header: exactly rows rows of cols
// samples, each within maxval, on the same stream, the parts of a row
// adding up to it, and anything else is an INTERNAL ERROR. The image goes
// to the stream's file a block at a time as its rows come, and the rest
// when its last row is complete: a failure before that leaves the blocks
// that had gone out, and nothing of an image smaller than a block. The
// stream is the writer's until then: the program writes nothing else on
// it. A process writes one image: a second is refused, even after the
// first is complete. Memory does not grow with the width: a row whose
// bytes, or whose plain digits at their longest, exceed PGM_PARTBYTES is
// handed over in parts of at most that many.

// Writes the header of a PGM image of cols samples by rows rows: binary
// ("P5") unless forcePlain is set or the command line asked for -plain.
void pgm_writepgminit(FILE* file, uint32_t cols, uint32_t rows, uint32_t maxval, int forcePlain);

// Appends one row of cols samples, each from 0 to maxval, in the form that
// the header announced (forcePlain is not consulted: the header decided).
// grayramp makes its rows as raw parts: this is kept for the family's
// other callers.
void pgm_writepgmrow(FILE* file, const gray* row, uint32_t cols, uint32_t maxval, int forcePlain);

// Bytes a sample takes in the binary raster: one when maxval is below 256,
// otherwise two, most significant first.
inline size_t pgm_samplebytes(uint32_t maxval) { return maxval < 256 ? 1 : 2; }

// The most bytes a part of a row takes, in either form.
constexpr size_t PGM_PARTBYTES = size_t{64} * 1024;

// Room for the next part of the row being written, as the binary
// raster's bytes, of *room samples of pgm_samplebytes(maxval) bytes each
// (the header's maxval): the rest of the row, or as much of it as a part
// holds. The program writes the first samples samples of the part there
// (at most *room) and then calls pgm_endrawpart, which holds them to
// maxval as pgm_writepgmrow holds its samples, appends them in the form
// the header announced (a plain image gets their digits), and returns
// whether they completed a row that went in one part, which
// pgm_repeatrow may then repeat. The row is complete once its parts add
// up to the header's cols samples. No other call on the image may come
// between the two, nor between the parts of a row.
unsigned char* pgm_beginrawpart(FILE* file, uint32_t* room);
bool pgm_endrawpart(FILE* file, uint32_t samples);

// Stores sample as sample number col of a raw part: one byte, or, where
// the samples are wide (two bytes each), two with the most significant
// first. Inline, so that a loop of it vectorises.
inline __attribute__((always_inline)) void pgm_putrawsample(unsigned char* raw, size_t col,
                                                            gray sample, bool wide) {
    if (wide) {
        raw[2 * col] = (unsigned char)(sample >> 8);
        raw[2 * col + 1] = (unsigned char)sample;
    } else {
        raw[col] = (unsigned char)sample;
    }
}

// Appends the row last appended times more, where it went in one part. A
// program whose rows repeat says so, and the row is neither computed, nor
// formatted, nor copied by the program again.
void pgm_repeatrow(FILE* file, uint32_t times);

// Delivers everything still buffered and closes the stream; any failure, now
// or in an earlier write, is reported through pm_error, and so is an image
// begun on the stream and not finished.
void pm_close(FILE* file);
