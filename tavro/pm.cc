// Process-wide services of the family: the program's name, fatal errors,
// row allocation and the checked close of an output stream.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "escapedchars.h"
#include "syswrite.h"
#include "tavro.h"
#include "tavro_internal.h"

#ifdef _WIN32
// Windows starts standard input, output and error in text mode, which
// turns every LF byte written into CR LF (an image's header and raster
// alike) and opens files the same way by default. Every stream of the
// program is binary from before its first line runs, so that no byte of
// an image, or of a message, is translated.
__attribute__((constructor)) static void binaryStreams() {
    _fmode = _O_BINARY;
    for (int fd = 0; fd <= 2; ++fd)
        (void)_setmode(fd, _O_BINARY);
}
#endif

// The base name of argv[0], once pgm_init has seen one that has a base
// name; until then, and after an empty one, messages are named after the
// first word of the program's version text, its own name for itself.
static const char* progName;

// The name is what follows the last directory separator (/, and on
// Windows \ too), and on Windows less a trailing ".exe" in any case, which
// names the kind of file there and not the program, so that messages
// begin the same on every platform. Elsewhere ".exe" is part of a name
// like any other, and two names are two lines.
static size_t progNameLength;

static bool isDirectorySeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

#ifdef _WIN32
static bool endsInExe(const char* name, size_t length) {
    static const char suffix[] = ".exe";
    if (length <= 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        char c = name[length - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}
#endif

void pm_setprogname(const char* argv0) {
    if (argv0 == nullptr)
        return;
    const char* base = argv0;
    for (const char* p = argv0; *p; ++p) {
        if (isDirectorySeparator(*p))
            base = p + 1;
    }
    size_t length = strlen(base);
#ifdef _WIN32
    if (endsInExe(base, length))
        length -= 4;
#endif
    if (length > 0) {
        progName = base;
        progNameLength = length;
    }
}

// A message quotes text that anybody may choose, an argument or the
// program's own name. Its line must stay one line on the terminal, read as
// what it says even where that text was chosen to fool its reader (to move
// the cursor, begin an escape sequence of the terminal's, hide itself or
// turn the rest of the line around), and map back to exactly one text; yet
// a name in any script must stay readable. So what could do any of that
// is escaped, and nothing else. Which characters those are, and how each
// shows, is the man page's to say (DIAGNOSTICS); escapedchars.h holds the
// Unicode ones, made from Unicode's own tables.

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

// The code point of the valid sequence of length bytes at p.
static uint32_t codePoint(const unsigned char* p, size_t length) {
    uint32_t code = length == 1 ? p[0] : p[0] & (0x7fu >> length);
    for (size_t i = 1; i < length; ++i)
        code = code << 6 | (p[i] & 0x3fu);
    return code;
}

// The ranges ascend: the first whose last character is at or past code is
// the only one that can hold it, found by halving.
static bool isEscapedCharacter(uint32_t code) {
    size_t low = 0, high = sizeof ESCAPED_CHARACTERS / sizeof ESCAPED_CHARACTERS[0];
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (ESCAPED_CHARACTERS[middle].last < code)
            low = middle + 1;
        else
            high = middle;
    }
    return low < sizeof ESCAPED_CHARACTERS / sizeof ESCAPED_CHARACTERS[0] &&
           ESCAPED_CHARACTERS[low].first <= code;
}

// How one character of a message's text is shown.
struct Shown {
    size_t bytes;   // of the text it is: 1, or its whole UTF-8 sequence
    size_t length;  // of what shows it
    char name;      // 'n', 't' or '\\' where it shows as a backslash and that; 0 otherwise
    bool escaped;   // shown as the \xHH of each of its bytes
};

// inName: the text is the program's name, which the line's first ": "
// ends; a colon before a space in the name is escaped, so that no name
// can pass for a shorter one followed by a message.
static Shown showCharacter(const unsigned char* p, const unsigned char* end, bool inName) {
    unsigned char c = *p;
    Shown shown = {1, 2, 0, false};
    if (c == '\n' || c == '\t' || c == '\\') {
        shown.name = c == '\n' ? 'n' : c == '\t' ? 't' : '\\';
        return shown;
    }
    size_t sequence = c < 0x80 ? 1 : utf8Length(p, end);
    // A stray byte is escaped alone; an escaped character all its bytes.
    shown.bytes = sequence == 0 ? 1 : sequence;
    bool endsName = inName && c == ':' && end - p > 1 && p[1] == ' ';
    shown.escaped = sequence == 0 || endsName || isEscapedCharacter(codePoint(p, sequence));
    shown.length = shown.escaped ? 4 * shown.bytes : shown.bytes;
    return shown;
}

// The length of text as a message shows it.
static size_t shownLength(const char* text, size_t length, bool inName) {
    const unsigned char* end = (const unsigned char*)text + length;
    size_t shownBytes = 0;
    for (const unsigned char* p = (const unsigned char*)text; p < end;) {
        Shown shown = showCharacter(p, end, inName);
        shownBytes += shown.length;
        p += shown.bytes;
    }
    return shownBytes;
}

// The line of a message, gathered whole so that it goes to the kernel in
// one write. Its room is what the whole line takes, where that can be
// had; where not, the line ends with the last character that fits.
struct LineBuffer {
    char* bytes;
    size_t size;  // the room at bytes for the text, less what the ending keeps
    size_t used;
    bool full;  // a character did not fit, and nothing more is taken
};

static void appendShown(LineBuffer* line, const char* text, size_t length, bool inName) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char* end = (const unsigned char*)text + length;
    for (const unsigned char* p = (const unsigned char*)text; p < end && !line->full;) {
        Shown shown = showCharacter(p, end, inName);
        // A character goes into the line whole, or not at all; and once
        // one has not, no later one does, so that a cut line shows the
        // beginning of the text.
        if (line->size - line->used < shown.length) {
            line->full = true;
            break;
        }
        char* out = line->bytes + line->used;
        if (shown.name != 0) {
            out[0] = '\\';
            out[1] = shown.name;
        } else if (shown.escaped) {
            for (size_t i = 0; i < shown.bytes; ++i) {
                out[4 * i] = '\\';
                out[4 * i + 1] = 'x';
                out[4 * i + 2] = hex[p[i] >> 4];
                out[4 * i + 3] = hex[p[i] & 15];
            }
        } else {
            memcpy(out, p, shown.bytes);
        }
        line->used += shown.length;
        p += shown.bytes;
    }
}

// The end of a line cut short. Every backslash of a message's text shows
// as two, and every other one begins an escape (\n, \t, \xHH), so a whole
// line never ends in a backslash that follows something else: this ending
// is a cut line's alone.
static const char CUT_MARKER[] = "...\\";
constexpr size_t CUT_MARKER_LENGTH = sizeof CUT_MARKER - 1;

// The length of text[0..length) less a UTF-8 sequence that it cuts short
// at its end, for a message that was cut where the room for it ran out: it
// keeps whole characters, as a cut line does.
static size_t wholeCharacters(const char* text, size_t length) {
    const unsigned char* end = (const unsigned char*)text + length;
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char* lead = end - back;
        if (*lead < 0x80)
            return length;
        if (*lead < 0xc0)
            continue;  // a byte after the lead
        size_t wanted = *lead >= 0xf0 ? 4 : *lead >= 0xe0 ? 3 : 2;
        return wanted > back ? length - back : length;
    }
    return length;
}

#ifdef _WIN32
// A console shows UTF-16 text as it is in any code page, and would read
// UTF-8 bytes in its own, which is seldom UTF-8: the line, valid UTF-8,
// goes to it as UTF-16, in pieces that end between characters. False
// where standard error is no console.
static bool writeConsole(const char* bytes, size_t n) {
    HANDLE handle = (HANDLE)_get_osfhandle(2);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    wchar_t wide[4096];  // a piece's UTF-16 takes no more units than its UTF-8 takes bytes
    while (n > 0) {
        size_t piece = n < sizeof wide / sizeof wide[0] ? n : sizeof wide / sizeof wide[0];
        while (piece < n && ((unsigned char)bytes[piece] & 0xc0) == 0x80)
            --piece;
        int units = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)piece, wide,
                                        (int)(sizeof wide / sizeof wide[0]));
        for (int done = 0; done < units;) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide + done, (DWORD)(units - done), &written, nullptr) ||
                written == 0)
                return true;
            done += (int)written;
        }
        bytes += piece;
        n -= piece;
    }
    return true;
}
#endif

#ifndef _WIN32
// Whether n bytes written to standard error would pass its file-size
// limit, where it is a regular file: the kernel would write what fits
// under the limit and refuse the rest, and a line cut so, with no end and
// no marker, would read as a whole message of its own.
static bool passesSizeLimit(size_t n) {
    struct rlimit limit;
    struct stat file;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        fstat(2, &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    int flags = fcntl(2, F_GETFL);
    off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? file.st_size : lseek(2, 0, SEEK_CUR);
    if (at < 0)
        return false;
    uintmax_t most = limit.rlim_cur;
    return (uintmax_t)at >= most || n > most - (uintmax_t)at;
}
#endif

// Hands the line to standard error as the transport hands a block to
// standard output: waited for where it is non-blocking and full, resumed
// after a partial write. A failure has nowhere to be told, and the status
// stays 1 whatever standard error is: a reader that has gone fails the
// write rather than end the run by SIGPIPE, and a file with less room
// under its size limit than the line takes gets none of it (where another
// writer's bytes took that room meanwhile, the write fails rather than
// end the run by SIGXFSZ).
static void writeLine(const char* bytes, size_t n) {
    // What the program wrote to standard error through stdio comes first.
    fflush(stderr);
#ifdef _WIN32
    if (writeConsole(bytes, n))
        return;
#else
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    if (passesSizeLimit(n))
        return;
#endif
    (void)pm_writeall(2, (const unsigned char*)bytes, n);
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
    bool cut = false;
    if (length < 0) {
        strcpy(small, "(the error message could not be formatted)");
    } else if ((size_t)length >= sizeof small) {
        // A long message quotes a long argument; show it whole when memory
        // allows, cut short otherwise. Not through pm_allocbytes, whose
        // failure would come back here.
        char* whole = (char*)malloc((size_t)length + 1);
        if (whole) {
            vsnprintf(whole, (size_t)length + 1, format, again);
            message = whole;
        } else {
            cut = true;
        }
    }
    va_end(again);

    const char* name = progName ? progName : pm_progversion;
    size_t nameLength = progName ? progNameLength : strcspn(pm_progversion, " \n");
    size_t messageLength = strlen(message);
    if (cut)
        messageLength = wholeCharacters(message, messageLength);
    size_t lineLength = shownLength(name, nameLength, true) + 2 +
                        shownLength(message, messageLength, false) + (cut ? CUT_MARKER_LENGTH : 0) +
                        1;
    char onStack[4096];
    LineBuffer line = {onStack, sizeof onStack, 0, false};
    // A cut line has the room on the stack and no more, whatever cut it:
    // a message that lost its own room takes none for the line either.
    if (lineLength > sizeof onStack && !cut) {
        if (char* whole = (char*)malloc(lineLength)) {
            line.bytes = whole;
            line.size = lineLength;
        } else {
            cut = true;
        }
    }
    // The newline always has its room, and a cut line its marker, so that
    // a line cut short still ends, and says that it was cut.
    line.size -= 1 + (cut ? CUT_MARKER_LENGTH : 0);
    appendShown(&line, name, nameLength, true);
    appendShown(&line, ": ", 2, false);
    appendShown(&line, message, messageLength, false);
    if (cut) {
        memcpy(line.bytes + line.used, CUT_MARKER, CUT_MARKER_LENGTH);
        line.used += CUT_MARKER_LENGTH;
    }
    line.bytes[line.used++] = '\n';
    writeLine(line.bytes, line.used);
    if (line.bytes != onStack)
        free(line.bytes);
    if (message != small)
        free(message);
    // _exit, not exit: exit would flush what the program left in stdio's
    // buffers, standard output's among them (text printed through stdio
    // before an image, whose failed flush may be what was just reported),
    // and a failed run writes nothing after its message.
    _exit(1);
}

const char* pm_plural(size_t count) { return count == 1 ? "" : "s"; }

void* pm_allocbytes(const char* what, size_t count, size_t size, size_t padding) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) ||
        __builtin_add_overflow(bytes, padding, &bytes))
        pm_error("Cannot allocate %s: the size overflows", what);
    // malloc(0) may return null; room for nothing still gets a valid pointer.
    void* room = malloc(bytes ? bytes : 1);
    if (room == nullptr)
        pm_error("Cannot allocate %s (%zu byte%s): %s", what, bytes, pm_plural(bytes),
                 strerror(ENOMEM));
    return room;
}

void* pm_allocarray(size_t count, size_t size, const char* what) {
    return pm_allocbytes(what, count, size, 0);
}

void* pm_allocrow(uint32_t cols, size_t size) {
    char what[96];
    snprintf(what, sizeof what, "a row of %u element%s of %zu byte%s each", cols, pm_plural(cols),
             size, pm_plural(size));
    return pm_allocbytes(what, cols, size, 0);
}

void pm_freerow(void* row) { free(row); }

void pm_writefailed(FILE* file, const char* reason) {
    pm_error("Cannot write %s: %s", pm_streamname(file), reason);
}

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
    if (unfinishedFile != nullptr && file == unfinishedFile)
        pm_error("INTERNAL ERROR - %s was closed before its %s was complete", pm_streamname(file),
                 unfinishedWhat);
    pm_clearwritereason(file);
    // fflush reports a failure of the last write; ferror one that an earlier
    // write met and that nobody reported.
    if (fflush(file) != 0 || ferror(file))
        pm_writefailed(file, pm_writereason(errno));
    if (fclose(file) != 0)
        pm_error("Cannot close %s: %s", pm_streamname(file), pm_writereason(errno));
}
