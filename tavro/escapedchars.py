#!/usr/bin/env python3
"""Makes tavro/escapedchars.h, the characters that a message shows escaped,
from the Unicode Character Database (Debian: unicode-data, in
/usr/share/unicode).

    python3 tavro/escapedchars.py [UCD] > tavro/escapedchars.h
    python3 tavro/escapedchars.py --check tavro/escapedchars.h [UCD]

The second form fails where the file is not what the database makes, and
says how they differ; without the database it skips (status 77).
"""
import difflib
import os
import re
import sys

# The general categories whose characters are escaped: the controls, the
# format characters (invisible, or changing how the text around them
# shows) and the line and paragraph separators.
CATEGORIES = ("Cc", "Cf", "Zl", "Zp")


def categories(ucd):
    """Each code point of CATEGORIES with its category, from UnicodeData.txt,
    whose ranges are given by their first and last lines."""
    found = {}
    first = None
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as data:
        for line in data:
            fields = line.split(";")
            code, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = code
                continue
            start = first if name.endswith(", Last>") else code
            first = None
            if category in CATEGORIES:
                for point in range(start, code + 1):
                    found[point] = category
    return found


def noncharacters(ucd):
    """The noncharacters, from PropList.txt, and the database's version,
    from its first line."""
    found = []
    with open(os.path.join(ucd, "PropList.txt"), encoding="utf-8") as props:
        version = re.match(r"# PropList-([0-9.]+)\.txt", props.readline()).group(1)
        for line in props:
            fields = line.split("#")[0].split(";")
            if len(fields) == 2 and fields[1].strip() == "Noncharacter_Code_Point":
                bounds = [int(bound, 16) for bound in fields[0].strip().split("..")]
                found.extend(range(bounds[0], bounds[-1] + 1))
    return found, version


def header(ucd):
    kinds = categories(ucd)
    nonchars, version = noncharacters(ucd)
    for point in nonchars:
        kinds[point] = "noncharacters"
    # Ranges of consecutive code points, each with the kinds it holds.
    ranges = []
    for point in sorted(kinds):
        if ranges and ranges[-1][1] == point - 1:
            ranges[-1][1] = point
            if kinds[point] not in ranges[-1][2]:
                ranges[-1][2].append(kinds[point])
        else:
            ranges.append([point, point, [kinds[point]]])
    lines = [
        "// The characters that a message shows as the \\xHH of their bytes",
        "// although they are valid UTF-8: the controls (Cc), the format characters",
        "// (Cf), the line and paragraph separators (Zl, Zp) and the noncharacters,",
        "// as ranges of code points in ascending order. Made by",
        "// tavro/escapedchars.py from the Unicode Character Database %s: made" % version,
        "// again, not edited, when the database changes.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "struct CodeRange {",
        "    uint32_t first, last;",
        "};",
        "",
        "constexpr CodeRange ESCAPED_CHARACTERS[] = {",
    ]
    for first, last, held in ranges:
        lines.append("    {0x%06x, 0x%06x},  // %s" % (first, last, ", ".join(held)))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(args):
    check = None
    if args[:1] == ["--check"]:
        check, args = args[1], args[2:]
    ucd = args[0] if args else "/usr/share/unicode"
    if not os.path.exists(os.path.join(ucd, "UnicodeData.txt")):
        print("no Unicode Character Database in %s (Debian: unicode-data): skipped" % ucd)
        return 77
    made = header(ucd)
    if check is None:
        sys.stdout.write(made)
        return 0
    with open(check, encoding="utf-8") as committed:
        kept = committed.read()
    if kept == made:
        return 0
    sys.stdout.writelines(difflib.unified_diff(kept.splitlines(True), made.splitlines(True),
                                               check, "made from " + ucd))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
