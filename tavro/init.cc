// The family-wide options, taken out of the argument list before a
// program's own parse sees it.
#include <cstdlib>
#include <cstring>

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
    pm_outbegin(stdout, (uint32_t)length, 1, 0);
    memcpy(pm_outroom(length), text, length);
    pm_outpiece(length);
    pm_outend();
    pm_close(stdout);
    exit(0);
}

void pgm_init(int* argcP, char** argv) {
    int argc = *argcP;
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
