// pm_error's line, byte for byte: what it escapes, what it lets through,
// and lines of every length about the room it has for them on the stack.
// Each message ends its process, so each is a death test, whose standard
// error is compared whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tavro.h"
#include "tavro_internal.h"

const char pm_progusage[] = "Usage: pm_test\n";
const char pm_progversion[] = "pm_test 1\n";

namespace {

// pgm_init is never called, so messages are named after the version text.
const std::string PREFIX = "pm_test: ";

void expectMessage(const std::string& text, const std::string& shown) {
    EXPECT_EXIT(pm_error("%s", text.c_str()), testing::ExitedWithCode(1),
                testing::Eq(PREFIX + shown + "\n"));
}

// The \xHH form of every byte of text.
std::string escaped(const std::string& text) {
    std::string shown;
    for (char c : text) {
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)c);
        shown += hex;
    }
    return shown;
}

struct Shown {
    const char* bytes;
    bool raw;  // shown as they are; otherwise every byte as \xHH
};

// Each range of valid UTF-8 at both of its edges, and the first invalid
// byte past each edge; the escaped characters and their neighbours.
// clang-format off
const Shown SHOWN[] = {
    {"a~ %", true},
    {"\x01\x1f\x7f", false},
    {"\r\x1b", false},
    // C1 controls, as raw bytes and as UTF-8; U+00A0 is none.
    {"\x80\x9f", false},
    {"\xc2\x80", false},
    {"\xc2\x9f", false},
    {"\xc2\xa0", true},
    // Two bytes: leads C2 to DF, the second byte 80 to BF.
    {"\xc1\x81", false},  // 'A', overlong
    {"\xc3\x80", true},
    {"\xc3\x7f", false},
    {"\xc3\xbf", true},
    {"\xc3\xc0", false},
    {"\xdf\xbf", true},
    {"\xc3", false},
    // Three bytes: leads E0 to EF, not overlong (E0 A0 at least), no
    // surrogate (ED 9F at most), the third byte 80 to BF.
    {"\xe0\xa0\x80", true},
    {"\xe0\x9f\xbf", false},
    {"\xed\x9f\xbf", true},
    {"\xed\xa0\x80", false},
    {"\xee\x80\x80", true},
    {"\xef\xbf\xbd", true},
    {"\xe2\x82\x80", true},
    {"\xe2\x82\xbf", true},
    {"\xe2\x82\x7f", false},
    {"\xe2\x82\xc0", false},
    {"\xe2\x82", false},
    // Four bytes: leads F0 to F4, not overlong (F0 90 at least), not past
    // U+10FFFF (F4 8F at most), the third and fourth bytes 80 to BF.
    {"\xf0\x90\x80\x80", true},
    {"\xf0\x8f\xbf\xbf", false},
    {"\xf0\x80\x80\x80", false},
    {"\xf0\x80\x81\x81", false},  // 'A', overlong
    {"\xf0\x9f\x98\x80", true},
    {"\xf4\x8f\xbf\xbd", true},
    {"\xf4\x90\x80\x80", false},
    {"\xf5\x80\x80\x80", false},
    {"\xf0\x90\x7f\x80", false},
    {"\xf0\x90\xc0\x80", false},
    {"\xf0\x90\x80\x7f", false},
    {"\xf0\x90\x80\xc0", false},
    {"\xf0\x90\x80", false},
    // U+061B, U+061C ARABIC LETTER MARK, U+061D.
    {"\xd8\x9b", true},
    {"\xd8\x9c", false},
    {"\xd8\x9d", true},
    // U+200A, U+200B to U+200D the zero-width space and joiners, U+200E
    // and U+200F the marks, U+2010.
    {"\xe2\x80\x8a", true},
    {"\xe2\x80\x8b", false},
    {"\xe2\x80\x8d", false},
    {"\xe2\x80\x8e", false},
    {"\xe2\x80\x8f", false},
    {"\xe2\x80\x90", true},
    // U+2027, U+2028 and U+2029 the separators, U+202A to U+202E the
    // embeddings and overrides, U+202F.
    {"\xe2\x80\xa7", true},
    {"\xe2\x80\xa8", false},
    {"\xe2\x80\xa9", false},
    {"\xe2\x80\xaa", false},
    {"\xe2\x80\xab", false},
    {"\xe2\x80\xac", false},
    {"\xe2\x80\xad", false},
    {"\xe2\x80\xae", false},
    {"\xe2\x80\xaf", true},
    // U+2065, U+2066 to U+2069 the isolates and U+206A to U+206F, U+2070.
    {"\xe2\x81\xa5", true},
    {"\xe2\x81\xa6", false},
    {"\xe2\x81\xa9", false},
    {"\xe2\x81\xaa", false},
    {"\xe2\x81\xaf", false},
    {"\xe2\x81\xb0", true},
};
// clang-format on

TEST(Messages, ShowValidUtf8AndEscapeControlsAndEverythingElse) {
    for (const Shown& c : SHOWN) {
        SCOPED_TRACE(escaped(c.bytes));
        expectMessage(c.bytes, c.raw ? c.bytes : escaped(c.bytes));
    }
    // A cut or invalid sequence takes no byte after it along.
    expectMessage("\xe2\x82z\xc3\xa4", "\\xe2\\x82z\xc3\xa4");
    expectMessage("\n\tx\xe2\x80\xaeyz", "\\n\\tx\\xe2\\x80\\xaeyz");
    // A backslash shows as two, so that every line maps back to one text:
    // the four characters \x1b and the escape character it stands for, \n
    // and a newline, never show alike.
    expectMessage("\\x1b\x1b", "\\\\x1b\\x1b");
    expectMessage("\\n\n\\", "\\\\n\\n\\\\");
    expectMessage("\\\\\\", "\\\\\\\\\\\\");
}

// What a message escapes of valid UTF-8 beyond \n, \t and the backslash,
// by the Unicode Character Database 15.0: the controls (Cc), the format
// characters (Cf), the line and paragraph separators (Zl, Zp) and the
// noncharacters, of which the last two of every plane are added below.
struct EscapedRange {
    uint32_t first, last;
    const char* what;
};

// clang-format off
const EscapedRange ESCAPED[] = {
    {0x0001, 0x001f, "the C0 controls"},
    {0x007f, 0x009f, "DEL and the C1 controls"},
    {0x00ad, 0x00ad, "SOFT HYPHEN"},
    {0x0600, 0x0605, "ARABIC NUMBER SIGN to ARABIC NUMBER MARK ABOVE"},
    {0x061c, 0x061c, "ARABIC LETTER MARK"},
    {0x06dd, 0x06dd, "ARABIC END OF AYAH"},
    {0x070f, 0x070f, "SYRIAC ABBREVIATION MARK"},
    {0x0890, 0x0891, "ARABIC POUND MARK ABOVE, ARABIC PIASTRE MARK ABOVE"},
    {0x08e2, 0x08e2, "ARABIC DISPUTED END OF AYAH"},
    {0x180e, 0x180e, "MONGOLIAN VOWEL SEPARATOR"},
    {0x200b, 0x200f, "ZERO WIDTH SPACE to RIGHT-TO-LEFT MARK"},
    {0x2028, 0x2029, "LINE SEPARATOR, PARAGRAPH SEPARATOR"},
    {0x202a, 0x202e, "the embeddings and overrides"},
    {0x2060, 0x2064, "WORD JOINER to INVISIBLE PLUS"},
    {0x2066, 0x206f, "the isolates to NOMINAL DIGIT SHAPES"},
    {0xfdd0, 0xfdef, "the noncharacters of Arabic Presentation Forms-A"},
    {0xfeff, 0xfeff, "ZERO WIDTH NO-BREAK SPACE, the byte order mark"},
    {0xfff9, 0xfffb, "the interlinear annotation characters"},
    {0x110bd, 0x110bd, "KAITHI NUMBER SIGN"},
    {0x110cd, 0x110cd, "KAITHI NUMBER SIGN ABOVE"},
    {0x13430, 0x1343f, "the Egyptian hieroglyph format controls"},
    {0x1bca0, 0x1bca3, "the shorthand format controls"},
    {0x1d173, 0x1d17a, "the musical symbol beams, ties and phrases"},
    {0xe0001, 0xe0001, "LANGUAGE TAG"},
    {0xe0020, 0xe007f, "the tag characters"},
};
// clang-format on

bool escapedCharacter(uint32_t code) {
    if ((code & 0xfffe) == 0xfffe)
        return true;  // U+FFFE, U+FFFF, U+1FFFE, ... U+10FFFF
    for (const EscapedRange& range : ESCAPED) {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

std::string utf8(uint32_t code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += (char)code;
    } else if (code < 0x800) {
        bytes += (char)(0xc0 | code >> 6);
        bytes += (char)(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        bytes += (char)(0xe0 | code >> 12);
        bytes += (char)(0x80 | (code >> 6 & 0x3f));
        bytes += (char)(0x80 | (code & 0x3f));
    } else {
        bytes += (char)(0xf0 | code >> 18);
        bytes += (char)(0x80 | (code >> 12 & 0x3f));
        bytes += (char)(0x80 | (code >> 6 & 0x3f));
        bytes += (char)(0x80 | (code & 0x3f));
    }
    return bytes;
}

// Every character of Unicode, a plane a message: each shows as it is but
// for those of ESCAPED, which show as the \xHH of their bytes, whatever
// their neighbours.
TEST(Messages, EscapeExactlyTheInvisibleCharacters) {
    for (uint32_t plane = 0; plane <= 0x10; ++plane) {
        SCOPED_TRACE("plane " + std::to_string(plane));
        std::string text, shown;
        for (uint32_t code = plane << 16; code <= (plane << 16 | 0xffff); ++code) {
            if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                continue;  // no character of a C string, or of UTF-8
            std::string bytes = utf8(code);
            text += bytes;
            if (code == '\n')
                shown += "\\n";
            else if (code == '\t')
                shown += "\\t";
            else if (code == '\\')
                shown += "\\\\";
            else
                shown += escapedCharacter(code) ? escaped(bytes) : bytes;
        }
        expectMessage(text, shown);
    }
}

// Characters that are all shown in the same number of bytes: 2 (\n, \\),
// 4 (a stray byte), 8 (a C1 control as UTF-8) or 12 (a bidirectional
// control).
struct EscapeRun {
    size_t width;
    std::vector<std::string> characters;
};

std::vector<EscapeRun> escapeRuns() {
    EscapeRun named = {2, {"\n", "\t", "\\"}};
    EscapeRun stray = {4, {}};
    for (int byte = 0x80; byte <= 0xbf; ++byte)
        stray.characters.push_back(std::string(1, (char)byte));
    EscapeRun c1 = {8, {}};
    for (int second = 0x80; second <= 0x9f; ++second)
        c1.characters.push_back(std::string("\xc2") + (char)second);
    EscapeRun bidi = {12, {}};
    for (int last = 0xa8; last <= 0xae; ++last)
        bidi.characters.push_back(std::string("\xe2\x80") + (char)last);
    for (int last = 0xa6; last <= 0xa9; ++last)
        bidi.characters.push_back(std::string("\xe2\x81") + (char)last);
    return {named, stray, c1, bidi};
}

std::string shownAsWritten(const std::string& character) {
    if (character == "\n")
        return "\\n";
    if (character == "\t")
        return "\\t";
    if (character == "\\")
        return "\\\\";
    return escaped(character);
}

// A line of up to 4096 bytes, its newline included, is gathered on the
// stack, a longer one in room of its own. Lines of every length from a
// little below that to a little above, each made of "pm_test: ", padding
// and a run of escapes of one width, must come out whole: a line sized
// one byte short would lose its last character.
TEST(Messages, LinesAboutTheRoomOnTheStackComeOutWhole) {
    const size_t stack = 4096;
    for (const EscapeRun& run : escapeRuns()) {
        for (size_t length = stack - 2 * run.width; length <= stack + 2 * run.width; ++length) {
            SCOPED_TRACE("width " + std::to_string(run.width) + ", a line of " +
                         std::to_string(length) + " bytes");
            size_t shown = length - PREFIX.size() - 1;  // of the message, shown
            size_t count = shown / run.width;
            std::string text(shown % run.width, 'x'), expected(shown % run.width, 'x');
            for (size_t i = 0; i < count; ++i) {
                const std::string& character = run.characters[i % run.characters.size()];
                text += character;
                expected += shownAsWritten(character);
            }
            ASSERT_EQ(PREFIX.size() + expected.size() + 1, length);
            expectMessage(text, expected);
        }
    }
}

TEST(Messages, AMessageThatCannotBeFormattedSaysSo) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's printf leaves out a character it cannot convert, and does not fail";
#endif
    // The C locale has no multibyte form of U+20AC, so the formatting fails.
    EXPECT_EXIT(pm_error("%ls", L"\u20ac"), testing::ExitedWithCode(1),
                testing::Eq(PREFIX + "(the error message could not be formatted)\n"));
}

TEST(Messages, ReachAFullyBufferedStandardError) {
    // The process ends by _exit, which flushes no stream.
    EXPECT_EXIT(
        {
            static char buffer[1 << 16];
            setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            pm_error("%s", "lost?");
        },
        testing::ExitedWithCode(1), testing::Eq(PREFIX + "lost?\n"));
}

TEST(Messages, OneOfAThingIsSingularAndEveryOtherCountPlural) {
    EXPECT_STREQ(pm_plural(1), "");
    for (size_t count : {size_t{0}, size_t{2}, size_t{10}, SIZE_MAX})
        EXPECT_STREQ(pm_plural(count), "s") << count;
}

}  // namespace
