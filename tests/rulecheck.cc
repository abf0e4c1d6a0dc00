// Reads a grayramp image from standard input and holds it to the rule
// without keeping it: the header as the request gives it, the first
// samples of every row against rampSample, and every byte counted, so that
// images far larger than memory or disk can be checked as they stream by.
//
//   rulecheck KIND MAXVAL WIDTH HEIGHT binary|plain CHECKED [cut]
//
// KIND is lr, tb, rectangle or ellipse; CHECKED how many samples of each
// row, from its left, are compared with the rule (the rest are counted);
// "cut" accepts an image that ends early (as `head -c` ends it) after
// whole samples or digits. Prints the bytes read and the samples checked,
// and exits 0; at the first fault, prints it and exits 1.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ramp.h"

namespace {

// Standard input, a buffer at a time.
struct Input {
    unsigned char buffer[1 << 20];
    size_t at = 0, end = 0;
    uint64_t bytes = 0;  // read so far
};
Input input;

[[noreturn]] void fault(const std::string& what) {
    fprintf(stderr, "rulecheck: %s, after %" PRIu64 " bytes\n", what.c_str(), input.bytes);
    exit(1);
}

// Fills the buffer anew once it is used up; false at the end of the input.
bool refill() {
    ssize_t n;
    do
        n = read(0, input.buffer, sizeof input.buffer);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        fault("cannot read standard input");
    input.at = 0;
    input.end = (size_t)n;
    return n > 0;
}

// The next byte, or -1 at the end of the input.
int next() {
    if (input.at == input.end && !refill())
        return -1;
    ++input.bytes;
    return input.buffer[input.at++];
}

// Puts back the byte that next() gave last.
void unread() {
    --input.at;
    --input.bytes;
}

// Skips count bytes of a binary raster; returns how many there were.
uint64_t skip(uint64_t count) {
    uint64_t skipped = 0;
    while (skipped < count && (input.at < input.end || refill())) {
        uint64_t here = input.end - input.at;
        uint64_t take = here < count - skipped ? here : count - skipped;
        input.at += (size_t)take;
        input.bytes += take;
        skipped += take;
    }
    return skipped;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7)
        fault("usage: rulecheck KIND MAXVAL WIDTH HEIGHT binary|plain CHECKED [cut]");
    RampRequest request;
    const char* kinds[] = {"lr", "tb", "rectangle", "ellipse"};
    uint32_t kind = 0;
    while (kind < 4 && strcmp(argv[1], kinds[kind]) != 0)
        ++kind;
    if (kind == 4)
        fault(std::string("unknown kind ") + argv[1]);
    request.kind = (RampKind)kind;
    request.maxval = (uint32_t)strtoul(argv[2], nullptr, 10);
    request.width = (uint32_t)strtoul(argv[3], nullptr, 10);
    request.height = (uint32_t)strtoul(argv[4], nullptr, 10);
    bool plain = strcmp(argv[5], "plain") == 0;
    uint64_t checked = strtoull(argv[6], nullptr, 10);
    bool cut = argc > 7 && strcmp(argv[7], "cut") == 0;
    uint32_t halfWidth = request.width >> 1, halfHeight = request.height >> 1;

    std::string header = std::string(plain ? "P2" : "P5") + "\n" + std::to_string(request.width) +
                         " " + std::to_string(request.height) + "\n" +
                         std::to_string(request.maxval) + "\n";
    for (char c : header) {
        int byte = next();
        if (byte != (unsigned char)c)
            fault("the header is not \"" + header + "\"");
    }
    size_t sampleBytes = pgm_samplebytes(request.maxval);
    uint64_t compared = 0;
    bool ended = false;
    for (uint32_t row = 0; row < request.height && !ended; ++row) {
        uint32_t lineLength = 0;
        for (uint64_t col = 0; col < request.width; ++col) {
            if (!plain && col >= checked) {
                uint64_t rest = (request.width - col) * sampleBytes;
                if (skip(rest) != rest)
                    ended = true;
                break;
            }
            gray sample = 0;
            if (!plain) {
                int high = sampleBytes == 2 ? next() : 0;
                int low = high < 0 ? -1 : next();
                if (low < 0) {
                    ended = true;
                    break;
                }
                sample = (gray)(high << 8 | low);
            } else {
                // A separator before every sample but a row's first, a
                // newline where the line would pass 70 characters.
                int byte = next();
                if (byte < 0) {
                    ended = true;
                    break;
                }
                if (col > 0) {
                    if (byte != ' ' && byte != '\n')
                        fault("no separator before row " + std::to_string(row) + ", column " +
                              std::to_string(col));
                    lineLength = byte == '\n' ? 0 : lineLength + 1;
                    byte = next();
                }
                uint32_t digits = 0;
                while (byte >= '0' && byte <= '9') {
                    sample = sample * 10 + (gray)(byte - '0');
                    ++digits;
                    byte = next();
                }
                if (digits == 0 || lineLength + digits > 70)
                    fault("a sample of no digits, or a line too long, at row " +
                          std::to_string(row) + ", column " + std::to_string(col));
                lineLength += digits;
                // A plain image ends in a newline: digits at the very end
                // were cut.
                if (byte < 0) {
                    ended = true;
                    break;
                }
                // The byte after the digits is the next separator.
                unread();
            }
            if (col < checked) {
                gray expected = rampSample(&request, halfWidth, halfHeight, row, (uint32_t)col);
                if (sample != expected)
                    fault("row " + std::to_string(row) + ", column " + std::to_string(col) +
                          " is " + std::to_string(sample) + ", not " + std::to_string(expected));
                ++compared;
            }
        }
        if (plain && !ended) {
            int byte = next();
            if (byte < 0)
                ended = true;
            else if (byte != '\n')
                fault("row " + std::to_string(row) + " does not end in a newline");
        }
    }
    if (ended && !cut)
        fault("the image ends early");
    if (!ended && next() >= 0)
        fault("bytes after the image");
    printf("%" PRIu64 " bytes, %" PRIu64 " samples checked%s\n", input.bytes, compared,
           ended ? ", cut short" : "");
    return 0;
}
