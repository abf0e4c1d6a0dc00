#!/usr/bin/env python3
"""options_lists_test.py SOURCE GRAYRAMP...

The options and the ramps are listed by hand in many places. This takes
them from the program's own -help, run as GRAYRAMP... (a command and its
arguments), checks that the program takes each, and that every list of
them in the source tree SOURCE names the same ones, no more and no fewer:
the option tables of src/options.cc and tavro/init.cc, the man page, the
README, fuzz/options.dict, docs/gallery.sh and its pictures, and the three
completions, asked through tests/completion_test.sh
what their shell offers for "grayramp -" and "grayramp --". A shell that is
not installed is left out and said so.
"""

import os
import re
import subprocess
import sys
import tempfile

SHELLS = (("bash", "completion/grayramp.bash"), ("zsh", "completion/_grayramp"),
          ("fish", "completion/grayramp.fish"))


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read()


def from_help(command):
    """The usage line, every option the summary lists (with whether it
    takes a value) in its order, and the ramps, of which the usage line
    asks for one."""
    result = subprocess.run(command + ["-help"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("FAIL: -help: status %d" % result.returncode)
    usage = re.search(r"^Usage: (grayramp .*)$", result.stdout, re.M)
    if not usage:
        sys.exit("FAIL: -help has no usage line")
    ramps = re.match(r"grayramp ((?:-\w+\|)+-\w+) ", usage.group(1))
    if not ramps:
        sys.exit("FAIL: the usage line names no ramps")
    options = [(m.group(1), bool(m.group(2)))
               for m in re.finditer(r"^  (-\w+)( [A-Z]+)? ", result.stdout, re.M)]
    return usage.group(1), options, ramps.group(1).split("|")


def taken(command, options, ramps):
    """The options of -help that the program refuses."""
    refused = []
    for option, value in options:
        args = [option] if option in ramps else [ramps[0], option]
        if value:
            args.append("1")
        if option not in ("-help", "-version"):
            args += ["2", "2"]
        result = subprocess.run(command + args, capture_output=True)
        if result.returncode != 0:
            refused.append("%s (%s)" % (option, result.stderr.decode(errors="replace").strip()))
    return refused


def man_lists(page):
    """The options named in the man page's SYNOPSIS, and the tags of the
    lists of its DESCRIPTION and OPTIONS."""
    sections, name = {}, None
    lines = page.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = {"words": set(), "tags": set()}
        elif name is not None:
            words = set(re.findall(r"\\-(\w+)", line))
            sections[name]["words"] |= words
            if i > 0 and lines[i - 1].startswith(".TP"):
                sections[name]["tags"] |= words
    dashed = lambda names: {"-" + n for n in names}
    get = lambda section, what: dashed(sections.get(section, {}).get(what, set()))
    return get("SYNOPSIS", "words"), get("DESCRIPTION", "tags"), get("OPTIONS", "tags")


def readme_lists(readme):
    """The README's option table (its first column), the header of its
    pictures and the pictures' files, and its usage lines."""
    table, pictures, files = set(), set(), set()
    rows = readme.splitlines()
    for i, row in enumerate(rows):
        if re.match(r"\|\s*option\s*\|\s*meaning\s*\|", row):
            for line in rows[i + 2:]:
                if not line.startswith("|"):
                    break
                table |= set(re.findall(r"`(-\w+)[^`]*`", line.split("|")[1]))
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        if len(cells) > 1 and all(re.fullmatch(r"`-\w+`", c) for c in cells):
            pictures = {c.strip("`") for c in cells}
            files = set(re.findall(r"\(docs/(\w+)\.png\)", rows[i + 2]))
    usage = [line.strip() for line in rows if re.match(r"\s+grayramp -\w+\|", line)]
    return table, pictures, files, usage


def offered(source, shell, completion, cases):
    """What the shell's completion offers: None where the shell is missing
    (status 77), else the test's verdict and report."""
    result = subprocess.run(["bash", os.path.join(source, "tests/completion_test.sh"), shell,
                             os.path.join(source, completion), cases],
                            capture_output=True, text=True)
    if result.returncode == 77:
        return None
    return result.returncode == 0, (result.stdout + result.stderr).strip()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    source, command = sys.argv[1], sys.argv[2:]
    usage, options, ramps = from_help(command)
    names = {option for option, _ in options}
    others = names - set(ramps)
    print("-help: the ramps %s; the options %s" % (" ".join(ramps), " ".join(sorted(others))))
    failures = []

    def same(what, got, wanted):
        if got == wanted:
            print("ok: %s" % what)
            return
        missing, extra = sorted(wanted - got), sorted(got - wanted)
        failures.append("%s: %s%s" % (what, "lacks " + " ".join(missing) if missing else "",
                                      ("; " if missing and extra else "") +
                                      ("names " + " ".join(extra) + " as well" if extra else "")))

    # And -help lists every option the program has: its own table's and
    # the family's, which the library takes out first.
    table_names = set(re.findall(r'\{0, "(\w+)", ARG_', read(source, "src/options.cc")))
    family = set(re.findall(r'isFamilyOption\(arg, "(\w+)"\)', read(source, "tavro/init.cc")))
    same("src/options.cc's table and tavro/init.cc's family options",
         {"-" + n for n in table_names | family}, names)
    if not set(ramps) <= names:
        failures.append("-help: a ramp of the usage line is not in the summary")
    refused = taken(command, options, ramps)
    if refused:
        failures.append("the program refuses what -help lists: " + ", ".join(refused))

    synopsis, description, option_tags = man_lists(read(source, "docs/grayramp.1"))
    same("the man page's SYNOPSIS", synopsis, names)
    same("the man page's DESCRIPTION, the ramps", description, set(ramps))
    same("the man page's OPTIONS", option_tags, others)

    table, pictures, files, readme_usage = readme_lists(read(source, "README.md"))
    same("the README's option table", table, names)
    same("the README's pictures", pictures, set(ramps))
    same("the README's pictures' files", {"-" + f for f in files}, set(ramps))
    if usage in readme_usage:
        print("ok: the README's usage")
    else:
        failures.append("the README's usage is not -help's: %r" % usage)

    dictionary = set(re.findall(r'^"(-\w+)"$', read(source, "fuzz/options.dict"), re.M))
    same("fuzz/options.dict", dictionary, names)

    gallery = re.search(r"^for ramp in ([\w ]+);", read(source, "docs/gallery.sh"), re.M)
    same("docs/gallery.sh", {"-" + r for r in gallery.group(1).split()} if gallery else set(),
         set(ramps))
    for ramp in ramps:
        if not os.path.exists(os.path.join(source, "docs", ramp[1:] + ".png")):
            failures.append("docs/%s.png: no picture (docs/gallery.sh makes it)" % ramp[1:])

    # What each shell offers at the start of the line: every option, after
    # one hyphen or two.
    with tempfile.NamedTemporaryFile("w", suffix=".cases") as cases:
        cases.write("grayramp -|%s\n" % " ".join(sorted(names)))
        cases.write("grayramp --|%s\n" % " ".join(sorted("-" + n for n in names)))
        cases.flush()
        for shell, completion in SHELLS:
            verdict = offered(source, shell, completion, cases.name)
            if verdict is None:
                print("%s is not installed: its completion is not checked" % shell)
            elif verdict[0]:
                print("ok: %s" % completion)
            else:
                failures.append("%s offers other options than -help lists:\n%s" % (completion, verdict[1]))

    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


main()
