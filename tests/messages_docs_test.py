#!/usr/bin/env python3
"""messages_docs_test.py SOURCES

Every message that grayramp can end with is in the man page's DIAGNOSTICS,
the one full list of them (the README points there): each format that the
code of src/ and tavro/ hands pm_error, and "Cannot allocate WHAT (...)"
for each WHAT that it allocates, against DIAGNOSTICS as groff shows it for
every system and for Windows (-rW1). An INTERNAL ERROR, a promise to the
library broken inside the program, is one entry of its own. 77: no groff.
"""

import glob
import os
import re
import sys

import man_page

# Messages of the library that grayramp cannot meet, and why.
UNREACHABLE = {
    "Option '%s' is ambiguous" + "{hint}": "no two of grayramp's options begin alike",
}
CONVERSION = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diouxXcsp]")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def literal(text):
    """The C string literals of text, joined, TAVRO_HELP_HINT as {hint}."""
    pieces = re.findall(r'"((?:[^"\\]|\\.)*)"|(TAVRO_HELP_HINT)', text)
    return "".join(hint and "{hint}" or string for string, hint in pieces)


def messages(source):
    """The formats of the messages, from the code (tests left out)."""
    files = [f for pattern in ("src/*.cc", "tavro/*.cc") for f in glob.glob(os.path.join(source, pattern))
             if not f.endswith("_test.cc")]
    code = "".join(open(f, encoding="utf-8").read() for f in sorted(files))
    formats = {literal(m) for m in re.findall(r'\bpm_error\(\s*((?:"(?:[^"\\]|\\.)*"\s*(?:TAVRO_HELP_HINT\s*)?)+)',
                                              code)}
    whats = set(re.findall(r'\bpm_allocbytes\(\s*"([^"]*)"', code))
    whats |= set(re.findall(r'\bpm_allocarray\([^;]*?,\s*"([^"]*)"\s*\)', code))
    whats |= set(re.findall(r'snprintf\(what, sizeof what, "([^"]*)"', code))
    if not whats or "Cannot allocate %s (%zu byte%s): %s" not in formats:
        fail("no allocation and its message found in the code")
    formats.remove("Cannot allocate %s (%zu byte%s): %s")
    formats |= {"Cannot allocate " + what + " (%zu byte%s): %s" for what in whats}
    return {f for f in formats if not f.startswith("INTERNAL ERROR")}


def diagnostics(page, form):
    """DIAGNOSTICS as groff shows it, in one line."""
    section = man_page.sections(man_page.shown(page, form)).get("DIAGNOSTICS")
    if section is None:
        fail(page + " has no DIAGNOSTICS")
    return section


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    source = sys.argv[1]
    hint = re.search(r'#define TAVRO_HELP_HINT "([^"]*)"', open(os.path.join(source, "tavro/tavro_internal.h")).read())
    page = os.path.join(source, "docs/grayramp.1")
    listed = {"every system": diagnostics(page, []), "Windows": diagnostics(page, ["-rW1"])}
    if "INTERNAL ERROR" not in listed["every system"]:
        fail("DIAGNOSTICS says nothing of an INTERNAL ERROR")
    found = messages(source)
    for message in UNREACHABLE:
        if message not in found:
            fail("%r is no message of the code any more: take it out of UNREACHABLE" % message)
    failures = 0
    for message in sorted(found - set(UNREACHABLE)):
        text = re.sub(r"\s+", " ", message.replace("{hint}", hint.group(1)))
        # A conversion is what the page shows in its place: a word or two.
        pattern = ".{0,40}?".join(re.escape(part) for part in CONVERSION.split(text))
        where = [name for name, section in listed.items() if re.search(pattern, section)]
        print("%s: %s%s" % ("ok" if where else "FAIL", text, " (%s)" % ", ".join(where) if where else ""))
        failures += not where
    if failures:
        fail("%d messages are not in DIAGNOSTICS" % failures)
    print("every message of the code is in DIAGNOSTICS")


main()
