// The command line of grayramp: exactly one of -lr, -tb, -rectangle and
// -ellipse, optionally -maxval N, then the width and the height.
#include "options.h"

#include <cstring>
#include <iterator>

// The option table is built in the heap for the one parse and kept until
// the program ends. This pointer keeps it reachable, so that leak checkers
// do not report it; volatile, because a pointer that is written and never
// read would otherwise be optimised away.
static OptionSpec* volatile optionTable;

enum SizeVerdict { SIZE_OK, SIZE_NOT_POSITIVE, SIZE_TOO_LARGE };

// A size as atoi reads it (leading white space, an optional sign, then
// decimal digits up to the first other character, 0 when there is none),
// but with its range checked instead of left undefined: the verdict says
// whether it is positive and fits 32 bits, and *size is set when it does.
static SizeVerdict readSize(const char* text, uint32_t* size) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (uint64_t)(*p - '0');
        if (value > UINT32_MAX)
            return negative ? SIZE_NOT_POSITIVE : SIZE_TOO_LARGE;
    }
    if (value == 0 || negative)
        return SIZE_NOT_POSITIVE;
    *size = (uint32_t)value;
    return SIZE_OK;
}

static void checkSize(SizeVerdict verdict, const char* what, const char* text) {
    if (verdict == SIZE_NOT_POSITIVE)
        pm_error("%s argument must be a positive number.  You specified '%s'", what, text);
    if (verdict == SIZE_TOO_LARGE)
        pm_error("%s argument is too large.  Max allowed is %u, you specified '%s'", what,
                 UINT32_MAX, text);
}

void parseRampRequest(int argc, char** argv, RampRequest* request) {
    // The parser writes every indicator, and the value of -maxval when given.
    uint32_t lrSpec, tbSpec, rectangleSpec, ellipseSpec, maxvalSpec;

    // The entries are listed once, here, and the table in the heap takes
    // as many as the list holds.
    const OptionSpec entries[] = {
        {0, "lr", ARG_FLAG, nullptr, &lrSpec, 0},
        {0, "tb", ARG_FLAG, nullptr, &tbSpec, 0},
        {0, "rectangle", ARG_FLAG, nullptr, &rectangleSpec, 0},
        {0, "ellipse", ARG_FLAG, nullptr, &ellipseSpec, 0},
        {0, "maxval", ARG_UNSIGNED, &request->maxval, &maxvalSpec, 0},
        {0, nullptr, ARG_END, nullptr, nullptr, 0},
    };
    OptionSpec* table =
        (OptionSpec*)pm_allocarray(std::size(entries), sizeof(OptionSpec), "the option table");
    memcpy(table, entries, sizeof entries);
    optionTable = table;
    ParserSetup setup = {0, 0, table};
    optParseOptions3(&argc, argv, setup, sizeof setup, 0);

    uint32_t ramps = lrSpec + tbSpec + rectangleSpec + ellipseSpec;
    if (ramps == 0)
        pm_error("You must specify one of -lr, -tb, -rectangle, or -ellipse");
    if (ramps > 1)
        pm_error("You may specify at most one of -lr, -tb, -rectangle, or -ellipse");

    if (lrSpec)
        request->kind = RAMP_LEFT_RIGHT;
    else if (tbSpec)
        request->kind = RAMP_TOP_BOTTOM;
    else if (rectangleSpec)
        request->kind = RAMP_RECTANGLE;
    else if (ellipseSpec)
        request->kind = RAMP_ELLIPSE;
    else
        pm_error("INTERNAL ERROR - no ramp type option found");

    if (!maxvalSpec) {
        request->maxval = 255;
    } else {
        if (request->maxval > PGM_OVERALLMAXVAL)
            pm_error("The value you specified for -maxval (%u) is too big.  Max allowed is %u",
                     request->maxval, PGM_OVERALLMAXVAL);
        if (request->maxval == 0)
            pm_error("You cannot specify 0 for -maxval");
    }

    int arguments = argc - 1;
    if (arguments < 2)
        pm_error("Need two arguments: width and height.");
    if (arguments > 2)
        pm_error("Only two arguments allowed: width and height.  You specified %d", arguments);

    SizeVerdict widthVerdict = readSize(argv[1], &request->width);
    SizeVerdict heightVerdict = readSize(argv[2], &request->height);
    checkSize(widthVerdict, "width", argv[1]);
    checkSize(heightVerdict, "height", argv[2]);
}
