// Fuzz target for AFL++: the whole run of grayramp, argv[0] included.
//
// The input is an argument vector, its arguments separated by NUL bytes;
// the first is argv[0]. Every error of the program ends its process, so
// each input runs in a child of this process, with standard output and
// standard error caught in files, and this process checks what the child
// did: either status 0 with a complete image of the size asked (or the
// help or version text), or status 1 with exactly one line on standard
// error and nothing on standard output. Anything else, a sanitizer report
// or a signal among it, aborts this process, which AFL++ counts as a crash.
// AFL++'s coverage map is shared memory, so the child's paths count too.
//
// An accepted command line is written as an image of at most
// MOST_COLUMNS by MOST_ROWS samples, so that a huge size costs no time.
// With GRAYRAMP_FUZZ_MODE=sizes in the environment the sizes are kept as
// asked, and the child begins the image (the header, the output buffer,
// the column table) under an allocation limit that no image may need, and
// writes only the first row, where it is not too wide, before it hands
// over what is queued and stops: the parent then checks the header, and
// the row's length, against the request. In either mode a command line
// that was accepted must give its image: the memory of a run does not
// grow with the size asked.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "decode.h"
#include "escapedchars.h"
#include "options.h"
#include "output.h"
#include "ramp.h"

constexpr uint32_t MOST_COLUMNS = 301;
constexpr uint32_t MOST_ROWS = 40;
constexpr size_t MOST_INPUT = 1 << 16;
// The widest first row the sizes mode writes.
constexpr uint32_t MOST_ROW_WRITTEN = 1 << 20;

// Sanitizers end the child with SIGABRT rather than with status 1, which
// would pass for one of the program's own errors.
// An allocation above 64 MiB fails as malloc would fail it where memory is
// short, so that a size whose memory grew past it would end in a message.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64";
}
extern "C" const char* __ubsan_default_options() {
    return "abort_on_error=1:halt_on_error=1:print_stacktrace=1";
}

[[noreturn]] static void finding(const char* what, const std::string& detail) {
    fprintf(stderr, "grayramp_fuzz: %s\n%s\n", what, detail.c_str());
    abort();
}

static std::string readAll(FILE* file) {
    std::string bytes;
    rewind(file);
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// Whether the sizes are fuzzed as asked (GRAYRAMP_FUZZ_MODE=sizes), the
// image only begun, rather than whole runs of images cut down.
static bool sizesMode() {
    const char* mode = getenv("GRAYRAMP_FUZZ_MODE");
    return mode != nullptr && strcmp(mode, "sizes") == 0;
}

// The sizes mode's child: the image begun as the program begins it (the
// header, the output buffer and the column table), its first row written
// as the program writes it where it is not too wide, and what is queued
// handed over.
[[noreturn]] static void setUpImage(const RampRequest& request) {
    RampRows rows;
    rampBeginImage(stdout, &request, &rows);
    bool written = request.width <= MOST_ROW_WRITTEN;
    if (written)
        rampWriteRow(stdout, &rows, 0);
    // An image of one row went out whole with it.
    if (!written || request.height > 1)
        pm_outend();
    rampEndRows(&rows);
    _exit(0);
}

// What the child runs: main's phases, the request it parsed reported to
// the parent; in the sizes mode the image only begun (setUpImage), in the
// other the image cut down to a small one and written whole.
[[noreturn]] static void runChild(std::vector<char*>& argv, FILE* requestFile) {
    int argc = (int)argv.size() - 1;
    char** args = argv.data();
    pgm_init(&argc, &args);
    RampRequest request;
    parseRampRequest(argc, args, &request);
    if (sizesMode()) {
        fwrite(&request, sizeof request, 1, requestFile);
        fclose(requestFile);
        setUpImage(request);
    }
    if (request.width > MOST_COLUMNS)
        request.width = MOST_COLUMNS;
    if (request.height > MOST_ROWS)
        request.height = MOST_ROWS;
    fwrite(&request, sizeof request, 1, requestFile);
    fclose(requestFile);
    rampWriteImage(stdout, &request);
    pm_close(stdout);
    exit(0);
}

// The UTF-8 character at p[0..left) as a code point and its length, found
// the long way (decoded, then encoded again to see that it was the
// shortest form); length 0 where the bytes are no character.
struct Character {
    uint32_t code;
    size_t length;
};

static Character decodeUtf8(const unsigned char* p, size_t left) {
    size_t length = p[0] < 0x80 ? 1 : p[0] >= 0xf0 ? 4 : p[0] >= 0xe0 ? 3 : p[0] >= 0xc0 ? 2 : 0;
    if (length == 0 || length > left || p[0] >= 0xf8)
        return {0, 0};
    uint32_t code = length == 1 ? p[0] : p[0] & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return {0, 0};
        code = code << 6 | (p[i] & 0x3f);
    }
    size_t shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (shortest != length || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return {0, 0};
    return {code, length};
}

// Whether a character is one of the table of those that messages escape,
// made from the Unicode Character Database (escapedchars.h).
static bool inEscapedTable(uint32_t code) {
    for (const CodeRange& range : ESCAPED_CHARACTERS) {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

// How a text is shown in a message: the characters of the table and bytes
// that are no UTF-8 as \xHH (\n and \t by name), other characters as they
// are; in the program's name (name), a colon before a space as \x3a too,
// and a backslash as \\. In the rest of a line a backslash passes here:
// a whole line must come back from this unchanged.
static std::string shownText(const std::string& text, bool name) {
    std::string shown;
    const unsigned char* p = (const unsigned char*)text.data();
    for (size_t left = text.size(); left > 0;) {
        Character c = decodeUtf8(p, left);
        size_t bytes = c.length ? c.length : 1;
        bool endsName = name && c.code == ':' && left > 1 && p[1] == ' ';
        bool escaped =
            c.length == 0 || endsName ||
            (c.code != '\n' && c.code != '\t' && c.code != '\\' && inEscapedTable(c.code));
        for (size_t i = 0; i < bytes; ++i) {
            char one[8] = {(char)p[i], 0};
            if (c.code == '\n' && c.length)
                strcpy(one, "\\n");
            else if (c.code == '\t' && c.length)
                strcpy(one, "\\t");
            else if (c.code == '\\' && name)
                strcpy(one, "\\\\");
            else if (escaped)
                snprintf(one, sizeof one, "\\x%02x", p[i]);
            shown += one;
        }
        p += bytes;
        left -= bytes;
    }
    return shown;
}

// The name messages begin with: argv[0]'s base name, after the last /,
// less a trailing ".exe" in any case, or "grayramp" when that is empty,
// shown as a name.
static std::string shownName(const std::vector<char*>& argv) {
    std::string base = argv[0] ? argv[0] : "";
    size_t separator = base.find_last_of('/');
    if (separator != std::string::npos)
        base.erase(0, separator + 1);
    if (base.size() > 4) {
        std::string suffix = base.substr(base.size() - 4);
        for (char& c : suffix)
            c = (char)tolower((unsigned char)c);
        if (suffix == ".exe")
            base.resize(base.size() - 4);
    }
    if (base.empty())
        base = "grayramp";
    return shownText(base, true);
}

// The header of the size asked, then the first row's bytes where it was
// written.
static void checkSetUp(const std::string& out, const RampRequest& request) {
    bool plain = out.compare(0, 3, "P2\n") == 0;
    std::string header = std::string(plain ? "P2" : "P5") + "\n" + std::to_string(request.width) +
                         " " + std::to_string(request.height) + "\n" +
                         std::to_string(request.maxval) + "\n";
    if (out.compare(0, header.size(), header) != 0)
        finding("an image set up with another header", out.substr(0, 60));
    size_t rowBytes = out.size() - header.size();
    if (request.width > MOST_ROW_WRITTEN) {
        if (rowBytes != 0)
            finding("bytes after the header of an image whose rows were not written", header);
    } else if (plain ? rowBytes < 2 * (size_t)request.width || out.back() != '\n'
                     : rowBytes != (size_t)request.width * (request.maxval < 256 ? 1 : 2)) {
        finding("a first row of the wrong length", header);
    }
}

static void checkImage(const std::string& out, const RampRequest& request) {
    Pgm image = decodePgm(out);
    if (!image.valid)
        finding("status 0 with an image that does not decode", image.error);
    if (image.width != request.width || image.height != request.height ||
        image.maxval != request.maxval)
        finding("status 0 with an image of another size or maxval", out.substr(0, 40));
    uint32_t halfWidth = request.width >> 1, halfHeight = request.height >> 1;
    for (uint32_t row = 0; row < request.height; ++row)
        for (uint32_t col = 0; col < request.width; ++col)
            if (image.samples[(size_t)row * request.width + col] !=
                rampSample(&request, halfWidth, halfHeight, row, col))
                finding("a sample that differs from the rule",
                        "row " + std::to_string(row) + ", column " + std::to_string(col));
}

// Under the allocation limit above, AddressSanitizer announces each
// allocation that it refuses with a line of its own on standard error
// ("==PID==WARNING: AddressSanitizer failed to allocate 0xN bytes"),
// before the program's message: that line is the limit's, not the
// program's, and is taken out before the message is checked.
static std::string withoutRefusalWarnings(const std::string& err) {
    static const std::string warning = "==WARNING: AddressSanitizer failed to allocate 0x";
    std::string kept;
    for (size_t start = 0; start < err.size();) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(start, end - start);
        size_t pid = line.compare(0, 2, "==") == 0 ? line.find("==", 2) : std::string::npos;
        bool refusal = pid != std::string::npos &&
                       line.compare(pid, warning.size(), warning) == 0 && line.size() > 7 &&
                       line.compare(line.size() - 7, 7, " bytes\n") == 0;
        if (!refusal)
            kept += line;
        start = end;
    }
    return kept;
}

int main(int argc, char** argv) {
    // The input comes on standard input, or from the file named.
    FILE* input = argc > 1 ? fopen(argv[1], "rb") : stdin;
    if (input == nullptr)
        return 2;
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (bytes.size() < MOST_INPUT && (n = fread(buffer, 1, sizeof buffer, input)) > 0)
        bytes.append(buffer, n);
    if (bytes.size() > MOST_INPUT)
        bytes.resize(MOST_INPUT);

    // Arguments end at each NUL, and at the end of the input.
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(bytes.substr(start, end - start));
    if (start < bytes.size() || args.empty())
        args.push_back(bytes.substr(start));
    std::vector<char*> childArgv;
    for (std::string& arg : args)
        childArgv.push_back(arg.data());
    childArgv.push_back(nullptr);

    FILE* out = tmpfile();
    FILE* err = tmpfile();
    FILE* requestFile = tmpfile();
    if (!out || !err || !requestFile)
        return 2;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        runChild(childArgv, requestFile);
    }
    int status;
    if (waitpid(pid, &status, 0) != pid)
        return 2;
    std::string outBytes = readAll(out), errBytes = withoutRefusalWarnings(readAll(err));
    if (!WIFEXITED(status))
        finding("the run ended by a signal", errBytes);

    if (WEXITSTATUS(status) == 1) {
        if (!outBytes.empty())
            finding("status 1 with bytes on standard output", errBytes);
        if (errBytes.empty() || errBytes.find('\n') != errBytes.size() - 1)
            finding("status 1 without exactly one line on standard error", errBytes);
        std::string prefix = shownName(childArgv) + ": ";
        if (errBytes.compare(0, prefix.size(), prefix) != 0 || errBytes.size() == prefix.size() + 1)
            finding("a message that does not name the program", errBytes);
        std::string line = errBytes.substr(0, errBytes.size() - 1);
        if (shownText(line, false) != line)
            finding("a control character or a byte that is no UTF-8 in a message", errBytes);
        RampRequest accepted;
        if (fread(&accepted, sizeof accepted, 1, (rewind(requestFile), requestFile)) == 1)
            finding("a message after the command line was accepted", errBytes);
        return 0;
    }
    if (WEXITSTATUS(status) != 0)
        finding("a status other than 0 and 1", errBytes);
    if (!errBytes.empty())
        finding("status 0 with something on standard error", errBytes);
    if (outBytes == pm_progusage || outBytes == pm_progversion)
        return 0;
    RampRequest request;
    if (fread(&request, sizeof request, 1, (rewind(requestFile), requestFile)) != 1)
        finding("status 0 without an accepted command line", outBytes.substr(0, 40));
    if (sizesMode())
        checkSetUp(outBytes, request);
    else
        checkImage(outBytes, request);
    return 0;
}
