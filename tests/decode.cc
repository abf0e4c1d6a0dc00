/*
 * Turns the bytes of a PGM file into a Pgm, refusing input that breaks the format instead of
 * repairing it. decodePgm checks the magic number, reads width, height and maxval through
 * headerNumber, which moves one shared offset forward, and then decodes either the text raster or
 * the binary one from that offset. A failure sets error and leaves valid false, possibly with some
 * samples already stored, so valid must be checked before samples are used.
 */
#include "decode.h"

#include <cctype>

// Reads one header field: white space (and comments) before it, then
// decimal digits, then exactly one white-space character.
static bool headerNumber(const std::string& bytes, size_t* at, unsigned* value) {
    while (*at < bytes.size() && (isspace((unsigned char)bytes[*at]) || bytes[*at] == '#')) {
        if (bytes[*at] == '#')
            while (*at < bytes.size() && bytes[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    size_t start = *at;
    unsigned long long number = 0;
    // Stopping once the value passes 32 bits keeps a long run of digits from overflowing the
    // 64-bit accumulator.
    while (*at < bytes.size() && isdigit((unsigned char)bytes[*at]) && number <= 0xffffffffULL)
        number = number * 10 + (unsigned)(bytes[(*at)++] - '0');
    if (*at == start || number > 0xffffffffULL || *at >= bytes.size() ||
        !isspace((unsigned char)bytes[*at]))
        return false;
    // Only one byte is skipped, because in a binary image the next one may be a sample that
    // happens to equal a space or newline.
    ++*at;
    *value = (unsigned)number;
    return true;
}

// The plain raster: decimal samples separated by white space, no line
// longer than 70 characters.
static void decodePlainRaster(const std::string& bytes, size_t at, Pgm* image) {
    size_t lineStart = at;
    unsigned long long count = (unsigned long long)image->width * image->height;
    while (at < bytes.size()) {
        char c = bytes[at];
        if (c == '\n') {
            // The newline itself is not counted, so 70 characters pass and 71 fail.
            if (at - lineStart > 70) {
                image->error = "a plain line longer than 70 characters";
                return;
            }
            lineStart = ++at;
        } else if (isspace((unsigned char)c)) {
            ++at;
        } else if (isdigit((unsigned char)c)) {
            unsigned long long sample = 0;
            while (at < bytes.size() && isdigit((unsigned char)bytes[at]) && sample <= 65535)
                sample = sample * 10 + (unsigned)(bytes[at++] - '0');
            // Testing the count before the push keeps samples from growing past width times
            // height.
            if (sample > image->maxval || image->samples.size() == count) {
                image->error = "a plain sample above maxval, or too many samples";
                return;
            }
            image->samples.push_back((unsigned)sample);
        } else {
            image->error = "junk in the plain raster";
            return;
        }
    }
    if (image->samples.size() != count) {
        image->error = "too few plain samples";
        return;
    }
    image->valid = true;
}

Pgm decodePgm(const std::string& bytes) {
    Pgm image;
    size_t at = 2;
    bool plain = bytes.compare(0, 2, "P2") == 0;
    if (!plain && bytes.compare(0, 2, "P5") != 0) {
        image.error = "no P5 or P2 magic number";
        return image;
    }
    if (!headerNumber(bytes, &at, &image.width) || !headerNumber(bytes, &at, &image.height) ||
        !headerNumber(bytes, &at, &image.maxval)) {
        image.error = "malformed header";
        return image;
    }
    if (image.width == 0 || image.height == 0 || image.maxval == 0 || image.maxval > 65535) {
        image.error = "header out of range";
        return image;
    }
    if (plain) {
        decodePlainRaster(bytes, at, &image);
        return image;
    }
    // A maxval of 255 gives one byte per sample, 256 gives two.
    size_t bytesPerSample = image.maxval < 256 ? 1 : 2;
    unsigned long long count = (unsigned long long)image.width * image.height;
    // The subtraction cannot wrap, since each successful headerNumber leaves the offset at or
    // before the end.
    if (bytes.size() - at != count * bytesPerSample) {
        image.error = "raster of " + std::to_string(bytes.size() - at) + " bytes, expected " +
                      std::to_string(count * bytesPerSample);
        return image;
    }
    image.samples.resize((size_t)count);  // it fits: the raster held that many
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = (const unsigned char*)bytes.data() + at + i * bytesPerSample;
        // Two-byte samples have the high byte first: 1 then 2 gives 258.
        unsigned sample = bytesPerSample == 1 ? p[0] : (unsigned)p[0] << 8 | p[1];
        if (sample > image.maxval) {
            image.error = "sample above maxval";
            return image;
        }
        image.samples[i] = sample;
    }
    image.valid = true;
    return image;
}
