#!/usr/bin/env python3
"""one_home_test.py SOURCES

Some facts have one document for their home and stand in no other, so
that none can go stale beside it: the rule's examples (the images the man
page gives samples of, and every "N in row R, column C"), the escaping of
what a message quotes, the exit statuses and the memory figure, each the
man page's. Each is read from its home (as groff shows it), which must
hold it, once; a copy of it in another document of SOURCES fails, named by
the document and the line. 77: no groff to show the man page.
"""

import os
import re
import sys

import man_page

PAGE = "docs/grayramp.1"
# The documents that point to the man page for these facts.
OTHERS = ("README.md", "docs/CONTRIBUTING.md", "CHANGELOG.md", "packaging/README.linux",
          "packaging/README.windows")
IMAGE = r"(-lr|-tb|-rectangle|-ellipse) (\d+) (\d+)"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def facts(sections):
    """(what, section of the man page, pattern of the fact there, pattern
    of a copy elsewhere), the patterns made from what the man page says."""
    described = sections.get("DESCRIPTION", "")
    images = sorted({m.group(0) for m in re.finditer(IMAGE + r" has ", described)})
    if not images:
        fail("%s's DESCRIPTION gives no example" % PAGE)
    examples = [r"(?<![\w-])%s\s+%s\b" % (re.escape(i.split()[0]), r"\s+".join(i.split()[1:3]))
                for i in images]
    examples += [r"%s\s*[x×]\s*%s\b" % tuple(i.split()[1:3]) for i in images]
    examples.append(r"\d+ in row \d+, column \d+")
    memory = re.search(r"at most (\d+ [KMG]iB) of memory", described)
    if memory is None:
        fail("%s's DESCRIPTION gives no memory figure ('at most N MiB of memory')" % PAGE)
    figure = memory.group(1).split()
    statuses = re.findall(r"(?:^| )(\d+) ", sections.get("EXIT STATUS", ""))
    if sorted(statuses) != ["0", "1"]:
        fail("%s's EXIT STATUS lists %s, not 0 and 1" % (PAGE, ", ".join(statuses) or "nothing"))
    escaping = r"\\x(?:[0-9a-fA-F]{2}|HH)|U\+[0-9A-F]{4}"
    said = r"(?<![\d.])%s\s+%s\b" % tuple(figure)
    return (
        ("the rule's examples", "DESCRIPTION", "|".join(examples), "|".join(examples)),
        ("the escaping of a message", "DIAGNOSTICS", escaping, escaping),
        ("the exit statuses", "EXIT STATUS", r"(?:^| )0 .* 1 ",
         r"\b(?:exit status|status|exits?|exit code)\s+(?:is\s+|of\s+)?(?:%s)\b" % "|".join(statuses)),
        ("the memory figure", "DESCRIPTION", said, said),
    )


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    source = sys.argv[1]
    sections = man_page.sections(man_page.shown(os.path.join(source, PAGE)))
    copies = 0
    for what, home, there, pattern in facts(sections):
        if not re.search(there, sections.get(home, "")):
            fail("%s's %s does not hold %s (/%s/)" % (PAGE, home, what, there))
        print("ok: %s, in %s's %s" % (what, PAGE, home))
        for name in OTHERS:
            path = os.path.join(source, name)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8") as f:
                lines = f.read().replace("`", "").splitlines()
            # A copy may be wrapped: each line is read with the next.
            for number, line in enumerate(lines, 1):
                joined = line + " " + (lines[number] if number < len(lines) else "")
                match = re.search(pattern, joined, re.I)
                if match and match.start() < len(line):
                    print("FAIL: %s:%d: a copy of %s, the man page's %s: '%s'"
                          % (name, number, what, home, match.group(0)))
                    copies += 1
    # The memory figure is said once in its home too.
    figure = [p for w, _, _, p in facts(sections) if w == "the memory figure"][0]
    times = sum(len(re.findall(figure, text)) for text in sections.values())
    if times != 1:
        print("FAIL: %s gives the memory figure %d times" % (PAGE, times))
        copies += 1
    if copies:
        sys.exit(1)
    print("each fact stands in its one home")


main()
