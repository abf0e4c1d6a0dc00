// The family-wide options, taken out of the argument list before a
// program's own parse sees it.
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <wchar.h>
#endif

#include "output.h"
#include "tavro.h"
#include "tavro_internal.h"

// The family's own options are matched in full: their prefixes stay the
// program's.
static bool isFamilyOption(const char* arg, const char* name) {
    const char* given = pm_optionname(arg);
    return given != nullptr && strcmp(given, name) == 0;
}

// Help and version go to standard output, and are the whole run: they go
// out as an image does, waited for where the output is non-blocking, and a
// failure to deliver them is an error like any other.
[[noreturn]] static void answer(const char* text) {
    size_t length = strlen(text);
    pm_outbegin(stdout, length, (uint32_t)length, 1, 0);
    memcpy(pm_outroom(length), text, length);
    pm_outpiece(length);
    pm_outend();
    pm_close(stdout);
    exit(0);
}

#ifdef _WIN32
// Windows hands a program its command line as UTF-16, and the C library
// reads it for main in the ANSI code page, where a character that the
// code page lacks becomes '?' or a look-alike. Arguments that are that
// reading of the process's own command line are read again from the C
// library's own wide reading of it, as UTF-8, as a Unix program in a
// UTF-8 locale gets them: a name in any script then shows as it is, and a
// bidirectional control is escaped as it is on Linux. The wide reading
// splits the line as the narrow one did, so only characters change, never
// the arguments: CommandLineToArgvW, which reads doubled quotation marks
// otherwise, would split some lines in other places. A lone surrogate,
// UTF-16 that is no text, takes the UTF-8 form of its unit, which messages
// show as its \xHH bytes, so that nothing is lost.
static bool areProcessArguments(int argc, char** argv) {
    if (argc != __argc || __argv == nullptr)
        return false;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr || __argv[i] == nullptr || strcmp(argv[i], __argv[i]) != 0)
            return false;
    }
    return true;
}

// The C library's wide reading of the command line, as its start-up makes
// the narrow one for main: with the same choice of wildcard expansion
// (_dowildcard), and the mode of operator new that the start-up gave the
// C library (_newmode), which the call sets again.
struct StartupInfo {
    int newMode;
};
extern "C" int _dowildcard;
extern "C" int _newmode;
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int wildcards,
                              StartupInfo* startup);

// Writes the UTF-8 of wide, ended by a NUL, at out, which has room for
// three bytes a unit and the NUL; returns the end of what it wrote.
static char* utf8FromUtf16(const wchar_t* wide, char* out) {
    for (const wchar_t* p = wide; *p != 0; ++p) {
        uint32_t code = (uint16_t)*p;
        uint32_t next = (uint16_t)p[1];
        if (code >= 0xd800 && code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
            code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
            ++p;
        }
        if (code < 0x80) {
            *out++ = (char)code;
        } else if (code < 0x800) {
            *out++ = (char)(0xc0 | code >> 6);
            *out++ = (char)(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            *out++ = (char)(0xe0 | code >> 12);
            *out++ = (char)(0x80 | (code >> 6 & 0x3f));
            *out++ = (char)(0x80 | (code & 0x3f));
        } else {
            *out++ = (char)(0xf0 | code >> 18);
            *out++ = (char)(0x80 | (code >> 12 & 0x3f));
            *out++ = (char)(0x80 | (code >> 6 & 0x3f));
            *out++ = (char)(0x80 | (code & 0x3f));
        }
    }
    *out++ = '\0';
    return out;
}

static void readWideArguments(int* argcP, char*** argvP) {
    if (!areProcessArguments(*argcP, *argvP))
        return;
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup = {_newmode};
    if (__wgetmainargs(&count, &wide, &environment, _dowildcard, &startup) < 0 || wide == nullptr)
        pm_error("Cannot read the command line as Unicode");
    size_t units = 0;
    for (int i = 0; i < count; ++i)
        units += wcslen(wide[i]) + 1;
    char** list = (char**)pm_allocarray((size_t)count + 1, sizeof(char*), "the argument list");
    char* text = (char*)pm_allocarray(units, 3, "the arguments");
    for (int i = 0; i < count; ++i) {
        list[i] = text;
        text = utf8FromUtf16(wide[i], text);
    }
    list[count] = nullptr;
    *argcP = count;
    *argvP = list;
}
#endif

void pgm_init(int* argcP, char*** argvP) {
#ifdef _WIN32
    readWideArguments(argcP, argvP);
#endif
    int argc = *argcP;
    char** argv = *argvP;
    pm_setprogname(argc > 0 ? argv[0] : nullptr);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // After "--" everything is the program's, even "-plain".
        if (strcmp(arg, "--") == 0) {
            while (i < argc)
                argv[kept++] = argv[i++];
            break;
        }
        // Windows' own way to ask for help, and no number: said to be
        // no option here, with the way that is.
        if (strcmp(arg, "/?") == 0)
            pm_error("Unrecognized option '%s'" TAVRO_HELP_HINT, arg);
        if (isFamilyOption(arg, "help"))
            answer(pm_progusage);
        if (isFamilyOption(arg, "version"))
            answer(pm_progversion);
        if (isFamilyOption(arg, "plain"))
            pm_plainrequested = true;
        else
            argv[kept++] = arg;
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        *argcP = kept;
    }
}
