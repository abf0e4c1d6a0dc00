// The family's option parser: long options after one hyphen, as the
// programs' messages write them.
#include <cstring>

#include "tavro.h"
#include "tavro_internal.h"

const char* pm_optionname(const char* arg) {
    if (arg[0] != '-')
        return nullptr;
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

// Reads an option's value: decimal digits only, and no more than 32 bits.
// A sign, white space, a fraction or trailing junk is refused rather than
// half-read, and a large number is refused rather than wrapped. Neither
// message names a bound: what 32 bits hold is no program's limit to tell
// (grayramp's -maxval stops at 65535), and a program that has one checks
// it and names it itself.
static uint32_t parseUnsigned(const OptionSpec* option, const char* text) {
    uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= UINT32_MAX)
            value = value * 10 + (uint64_t)(*p - '0');
    }
    if (p == text || *p != '\0')
        pm_error(
            "The value of -%s must be an unsigned decimal number, but you specified "
            "'%s'" TAVRO_HELP_HINT,
            option->longName, text);
    if (value > UINT32_MAX)
        pm_error("The value you specified for -%s ('%s') is too big" TAVRO_HELP_HINT,
                 option->longName, text);
    return (uint32_t)value;
}

// The entry whose name is name[0..length), or else the one entry of which
// it is a prefix. arg is the argument as typed, for the messages.
static OptionSpec* findOption(OptionSpec* table, const char* name, size_t length, const char* arg) {
    OptionSpec* match = nullptr;
    uint32_t prefixMatches = 0;
    for (OptionSpec* option = table; option->kind != ARG_END; ++option) {
        if (strncmp(option->longName, name, length) != 0)
            continue;
        if (option->longName[length] == '\0')
            return option;
        match = option;
        ++prefixMatches;
    }
    // -h, -V or -? is how other programs are asked for help or their
    // version, and a misspelt option is as often a guess: every refusal
    // says where the options are.
    if (length == 0 || prefixMatches == 0)
        pm_error("Unrecognized option '%s'" TAVRO_HELP_HINT, arg);
    if (prefixMatches > 1)
        pm_error("Option '%s' is ambiguous" TAVRO_HELP_HINT, arg);
    return match;
}

void optParseOptions3(int* argcP, char** argv, ParserSetup setup, size_t setupSize,
                      uint32_t flags) {
    if (setupSize != sizeof(ParserSetup) || flags != 0)
        pm_error("INTERNAL ERROR - option parser called with a setup it does not know");
    OptionSpec* table = setup.optionTable;
    for (OptionSpec* option = table; option->kind != ARG_END; ++option) {
        if (option->kind != ARG_FLAG && option->kind != ARG_UNSIGNED)
            pm_error("INTERNAL ERROR - option -%s has unknown kind %u", option->longName,
                     option->kind);
        *option->specified = 0;
    }

    int argc = *argcP;
    if (argc < 1)
        return;  // not even a program name: nothing to parse or to cut
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // A lone "-" conventionally names standard input, so it is an argument.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            argv[kept++] = arg;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const char* name = pm_optionname(arg);
        const char* equals = strchr(name, '=');
        size_t length = equals ? (size_t)(equals - name) : strlen(name);
        OptionSpec* option = findOption(table, name, length, arg);
        const char* value = equals ? equals + 1 : nullptr;
        if (option->kind == ARG_FLAG) {
            if (value)
                pm_error("Option -%s takes no value, but you specified '%s'" TAVRO_HELP_HINT,
                         option->longName, arg);
        } else {
            if (value == nullptr) {
                if (i + 1 >= argc)
                    pm_error("Option -%s needs a value" TAVRO_HELP_HINT, option->longName);
                value = argv[++i];
            }
            *(uint32_t*)option->destination = parseUnsigned(option, value);
        }
        *option->specified = 1;  // given twice still counts once
    }
    argv[kept] = nullptr;  // argv[argc] was null, and kept <= argc
    *argcP = kept;
}
