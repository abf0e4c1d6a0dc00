// Process-wide services of the family: the program's name, fatal errors,
// row allocation and the checked close of an output stream.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tavro.h"
#include "tavro_internal.h"

// The base name of argv[0], once pgm_init has seen one that has a base
// name; until then, and after an empty one, messages are named after the
// first word of the program's version text, its own name for itself.
static const char* progName;

void pm_setprogname(const char* argv0) {
    if (argv0 == nullptr || argv0[0] == '\0')
        return;
    const char* slash = strrchr(argv0, '/');
    const char* base = slash ? slash + 1 : argv0;
    if (base[0] != '\0')
        progName = base;
}

// Writes text to stderr with control characters shown as \n, \t or \xHH:
// a message must stay one line on the terminal even when it quotes an
// argument, or a program name, that holds a newline or an escape sequence.
// C1 controls (U+0080 to U+009F) are escaped too, whether they come as
// UTF-8 or as raw bytes, since terminals take 0x9b as the start of an
// escape sequence; so is every byte that is not part of valid UTF-8. The
// rest of UTF-8 passes, so that a name in any script stays readable.
// The line is gathered in a buffer of the caller's, which is handed on
// whenever it could not take one more escaped character, so the name and
// the message may be of any length.
struct LineBuffer {
    char bytes[4096];
    size_t used;
};

static void flushLine(LineBuffer* line) {
    fwrite(line->bytes, 1, line->used, stderr);
    line->used = 0;
}

// The length of the valid UTF-8 sequence at p, which is not ASCII, or 0
// where there is none (a stray byte, an overlong form, a surrogate, a code
// point past U+10FFFF, or a sequence cut short by end).
static size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    unsigned char lead = p[0];
    size_t length;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if ((size_t)(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    }
    return length;
}

static void appendEscaped(LineBuffer* line, const char* text, size_t length) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char* end = (const unsigned char*)text + length;
    for (const unsigned char* p = (const unsigned char*)text; p < end;) {
        // No character takes more than eight bytes: a C1 control as UTF-8,
        // escaped.
        if (sizeof line->bytes - line->used < 8)
            flushLine(line);
        char* out = line->bytes + line->used;
        unsigned char c = *p;
        size_t sequence = c < 0x80 ? 1 : utf8Length(p, end);
        bool control = c < 0x20 || c == 0x7f || sequence == 0 || (c == 0xc2 && p[1] < 0xa0);
        if (c == '\n' || c == '\t') {
            out[0] = '\\';
            out[1] = c == '\n' ? 'n' : 't';
            line->used += 2;
            p += 1;
        } else if (control) {
            // A stray byte alone; a C1 control as UTF-8 both of its bytes.
            size_t bytes = sequence == 0 ? 1 : sequence;
            for (size_t i = 0; i < bytes; ++i) {
                out[4 * i] = '\\';
                out[4 * i + 1] = 'x';
                out[4 * i + 2] = hex[p[i] >> 4];
                out[4 * i + 3] = hex[p[i] & 15];
            }
            line->used += 4 * bytes;
            p += bytes;
        } else {
            memcpy(out, p, sequence);
            line->used += sequence;
            p += sequence;
        }
    }
}

void pm_error(const char* format, ...) {
    char small[512];
    char* message = small;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        strcpy(small, "(the error message could not be formatted)");
    } else if ((size_t)length >= sizeof small) {
        // A long message quotes a long argument; show it whole when memory
        // allows, cut short otherwise.
        char* whole = (char*)malloc((size_t)length + 1);
        if (whole) {
            vsnprintf(whole, (size_t)length + 1, format, again);
            message = whole;
        }
    }
    va_end(again);

    LineBuffer line;
    line.used = 0;
    if (progName)
        appendEscaped(&line, progName, strlen(progName));
    else
        appendEscaped(&line, pm_progversion, strcspn(pm_progversion, " \n"));
    appendEscaped(&line, ": ", 2);
    appendEscaped(&line, message, strlen(message));
    if (line.used == sizeof line.bytes)
        flushLine(&line);
    line.bytes[line.used++] = '\n';
    flushLine(&line);
    if (message != small)
        free(message);
    fflush(stderr);
    // _exit, not exit: exit would flush whatever part of an image still sits
    // in the standard output buffer, and a failed run must not leave a
    // truncated image behind as if it were one.
    _exit(1);
}

void* pm_allocrowpadded(uint32_t cols, size_t size, size_t padding) {
    size_t bytes;
    if (__builtin_mul_overflow((size_t)cols, size, &bytes) ||
        __builtin_add_overflow(bytes, padding, &bytes))
        pm_error("Cannot allocate a row of %u elements of %zu bytes each: the size overflows", cols,
                 size);
    // malloc(0) may return null; a row of 0 elements still gets a valid pointer.
    void* row = malloc(bytes ? bytes : 1);
    if (row == nullptr)
        pm_error("Cannot allocate a row of %u elements of %zu bytes each: %s", cols, size,
                 strerror(ENOMEM));
    return row;
}

void* pm_allocrow(uint32_t cols, size_t size) { return pm_allocrowpadded(cols, size, 0); }

void pm_freerow(void* row) { free(row); }

const char* pm_streamname(FILE* file) {
    if (file == stdout)
        return "standard output";
    if (file == stderr)
        return "standard error";
    return "the output file";
}

// The stream that a writer has begun a unit of output on and not finished,
// and what that unit is.
static FILE* unfinishedFile;
static const char* unfinishedWhat;

void pm_setunfinished(FILE* file, const char* what) {
    unfinishedFile = file;
    unfinishedWhat = what;
}

void pm_setfinished(FILE* file) {
    if (file == unfinishedFile)
        unfinishedFile = nullptr;
}

void pm_close(FILE* file) {
    // Closing the stream would cut the image short: the program broke its
    // promise to the writer, and status 0 would hide it.
    if (file != nullptr && file == unfinishedFile)
        pm_error("INTERNAL ERROR - %s was closed before its %s was complete", pm_streamname(file),
                 unfinishedWhat);
    errno = 0;
    // fflush reports a failure of the last write; ferror one that an earlier
    // write met and that nobody reported.
    if (fflush(file) != 0 || ferror(file))
        pm_error("Cannot write %s: %s", pm_streamname(file),
                 errno ? strerror(errno) : "write error");
    if (fclose(file) != 0)
        pm_error("Cannot close %s: %s", pm_streamname(file), strerror(errno));
}
