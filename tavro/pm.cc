// Process-wide services of the family: the program's name, fatal errors,
// row allocation and the checked close of an output stream.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tavro.h"
#include "tavro_internal.h"

// Used until pgm_init has seen argv[0], and when argv[0] is missing or empty.
static const char* progName = "grayramp";

void pm_setprogname(const char* argv0) {
    if (argv0 == nullptr || argv0[0] == '\0')
        return;
    const char* slash = strrchr(argv0, '/');
    const char* base = slash ? slash + 1 : argv0;
    if (base[0] != '\0')
        progName = base;
}

// Copies text to out with control characters written as \n, \t or \xHH:
// a message must stay one line on the terminal even when it quotes an
// argument that holds a newline or an escape sequence. out has room for
// 4 bytes a character. Returns the end of what was written.
static char* appendEscaped(char* out, const char* text) {
    static const char hex[] = "0123456789abcdef";
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        unsigned char c = *p;
        if (c == '\n') {
            *out++ = '\\';
            *out++ = 'n';
        } else if (c == '\t') {
            *out++ = '\\';
            *out++ = 't';
        } else if (c < 0x20 || c == 0x7f) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        } else {
            *out++ = (char)c;
        }
    }
    return out;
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

    size_t nameLength = strlen(progName);
    size_t room = nameLength + 2 + 4 * strlen(message) + 1;
    char* line = (char*)malloc(room);
    if (line) {
        char* end = appendEscaped(line, progName);
        *end++ = ':';
        *end++ = ' ';
        end = appendEscaped(end, message);
        *end++ = '\n';
        fwrite(line, 1, (size_t)(end - line), stderr);
        free(line);
    } else {
        fprintf(stderr, "%s: %s\n", progName, message);
    }
    if (message != small)
        free(message);
    fflush(stderr);
    // _exit, not exit: exit would flush whatever part of an image still sits
    // in the standard output buffer, and a failed run must not leave a
    // truncated image behind as if it were one.
    _exit(1);
}

bool pm_pathavailable(CpuPath path) {
    switch (path) {
    case PATH_BASELINE:
        return true;
    case PATH_AVX2:
        return __builtin_cpu_supports("avx2");
    case PATH_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
    }
    return false;
}

CpuPath pm_bestpath() {
    if (pm_pathavailable(PATH_AVX512))
        return PATH_AVX512;
    return pm_pathavailable(PATH_AVX2) ? PATH_AVX2 : PATH_BASELINE;
}

void* pm_allocrow(uint32_t cols, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow((size_t)cols, size, &bytes))
        pm_error("Cannot allocate a row of %u elements of %zu bytes each: the size overflows", cols,
                 size);
    // malloc(0) may return null; a row of 0 elements still gets a valid pointer.
    void* row = malloc(bytes ? bytes : 1);
    if (row == nullptr)
        pm_error("Cannot allocate a row of %u elements of %zu bytes each: %s", cols, size,
                 strerror(ENOMEM));
    return row;
}

void pm_freerow(void* row) { free(row); }

const char* pm_streamname(FILE* file) {
    if (file == stdout)
        return "standard output";
    if (file == stderr)
        return "standard error";
    return "the output file";
}

void pm_close(FILE* file) {
    pgm_flushblock(file);
    errno = 0;
    // fflush reports a failure of the last write; ferror one that an earlier
    // write met and that nobody reported.
    if (fflush(file) != 0 || ferror(file))
        pm_error("Cannot write %s: %s", pm_streamname(file), errno ? strerror(errno) : "write error");
    if (fclose(file) != 0)
        pm_error("Cannot close %s: %s", pm_streamname(file), strerror(errno));
}
