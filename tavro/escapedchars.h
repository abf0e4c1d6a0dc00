// The characters that a message shows as the \xHH of their bytes
// although they are valid UTF-8: the controls (Cc), the format characters
// (Cf), the line and paragraph separators (Zl, Zp) and the noncharacters,
// as ranges of code points in ascending order. Made by
// tavro/escapedchars.py from the Unicode Character Database 15.0.0: made
// again, not edited, when the database changes.
#pragma once

#include <cstdint>

struct CodeRange {
    uint32_t first, last;
};

constexpr CodeRange ESCAPED_CHARACTERS[] = {
    {0x000000, 0x00001f},  // Cc
    {0x00007f, 0x00009f},  // Cc
    {0x0000ad, 0x0000ad},  // Cf
    {0x000600, 0x000605},  // Cf
    {0x00061c, 0x00061c},  // Cf
    {0x0006dd, 0x0006dd},  // Cf
    {0x00070f, 0x00070f},  // Cf
    {0x000890, 0x000891},  // Cf
    {0x0008e2, 0x0008e2},  // Cf
    {0x00180e, 0x00180e},  // Cf
    {0x00200b, 0x00200f},  // Cf
    {0x002028, 0x00202e},  // Zl, Zp, Cf
    {0x002060, 0x002064},  // Cf
    {0x002066, 0x00206f},  // Cf
    {0x00fdd0, 0x00fdef},  // noncharacters
    {0x00feff, 0x00feff},  // Cf
    {0x00fff9, 0x00fffb},  // Cf
    {0x00fffe, 0x00ffff},  // noncharacters
    {0x0110bd, 0x0110bd},  // Cf
    {0x0110cd, 0x0110cd},  // Cf
    {0x013430, 0x01343f},  // Cf
    {0x01bca0, 0x01bca3},  // Cf
    {0x01d173, 0x01d17a},  // Cf
    {0x01fffe, 0x01ffff},  // noncharacters
    {0x02fffe, 0x02ffff},  // noncharacters
    {0x03fffe, 0x03ffff},  // noncharacters
    {0x04fffe, 0x04ffff},  // noncharacters
    {0x05fffe, 0x05ffff},  // noncharacters
    {0x06fffe, 0x06ffff},  // noncharacters
    {0x07fffe, 0x07ffff},  // noncharacters
    {0x08fffe, 0x08ffff},  // noncharacters
    {0x09fffe, 0x09ffff},  // noncharacters
    {0x0afffe, 0x0affff},  // noncharacters
    {0x0bfffe, 0x0bffff},  // noncharacters
    {0x0cfffe, 0x0cffff},  // noncharacters
    {0x0dfffe, 0x0dffff},  // noncharacters
    {0x0e0001, 0x0e0001},  // Cf
    {0x0e0020, 0x0e007f},  // Cf
    {0x0efffe, 0x0effff},  // noncharacters
    {0x0ffffe, 0x0fffff},  // noncharacters
    {0x10fffe, 0x10ffff},  // noncharacters
};
