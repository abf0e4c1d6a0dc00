#!/usr/bin/env python3
"""names_docs_test.py SOURCES

Every name of the sources that a document gives is there, and every link
it makes goes somewhere: a document outlives the code it describes. The
documents are the README, CONTRIBUTING, the CHANGELOG, the packaging
READMEs and the man page; the tree is the files git tracks, or where there
is no git (an unpacked source release) those packaging/MANIFEST lists.

A name is told from ordinary text by its shape:
  - a path under one of the tree's top directories (cmake/dist.cmake,
    tests/, tavro/cpupath.*), anywhere in a document: a file or directory
    of the tree, an upper-case word such as NAME standing for any name;
  - the preset after --preset: one of CMakePresets.json;
  - in the Markdown documents' backticks: a file name of the sources
    (tavro.h), a test as CTest names it (docs.rule.readme, wine.*) or as
    GoogleTest does (Suite.Case), an identifier (a function, a type, a
    variable of the build or of the code: fillPartAs, GRAYRAMP_TESTS,
    KINDS, rule(); a plain word such as main is ordinary text), a
    name with hyphens (a preset, a Debian package), a CMake definition
    (-DNAME=) or an environment variable set (NAME=value); an identifier
    is there if it is a word of some file of the tree other than the
    documents. Options (-lr), values, absolute and home paths, and
    command lines but for their paths and presets are ordinary text;
  - the Markdown links and reference definitions that are not URLs: a
    file or directory of the tree, and an anchor #x a heading of the
    document it points into.
Each failure names the document and the line.
"""

import difflib
import fnmatch
import json
import os
import re
import subprocess
import sys

MARKDOWN = ["README.md", "docs/CONTRIBUTING.md", "CHANGELOG.md"]
PLAIN = ["packaging/README.linux", "packaging/README.windows", "docs/grayramp.1"]
SOURCE_EXTENSIONS = {"c", "cc", "h", "py", "sh", "cmake", "md", "json", "toml", "dict", "supp"}
# Names of the files of a release file, and of what a build makes, not of the sources.
OTHER_EXTENSIONS = {"txt", "exe", "gz", "zip", "deb", "rpm", "pgm", "png", "1", "linux", "windows"}
# An identifier of code: with an underscore, a capital within it, all
# capitals, or a call; a plain word (main, unstable, True) is ordinary text.
IDENTIFIER = re.compile(r"(?=\w*_|[A-Za-z]\w*[a-z0-9][A-Z]|[A-Z][A-Z0-9]+\b|\w+\(\))[A-Za-z_]\w*(?:\(\))?")
HYPHENATED = re.compile(r"[a-z][a-z0-9+]*(?:-[a-z0-9+]+)+")
GTEST = re.compile(r"[A-Z]\w*\.(?:\w+|\*)")
CTEST = re.compile(r"[a-z]\w*(?:\.(?:\w+|\*))+")
PATH = re.compile(r"(?<![\w./~$-])(\.?[\w-]+(?:/[\w.*-]*)+)")
PRESET = re.compile(r"--preset[ \n]+([\w-]+)")
PLACEHOLDER = re.compile(r"[A-Z][A-Z_]{2,}")


def tracked(source):
    """The tree's files: git's, or packaging/MANIFEST's without git."""
    try:
        top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"], capture_output=True,
                             text=True).stdout.strip()
    except FileNotFoundError:
        top = ""
    if top and os.path.realpath(top) == os.path.realpath(source):
        files = subprocess.run(["git", "-C", source, "ls-files"], check=True, capture_output=True,
                               text=True).stdout.split("\n")
    else:
        with open(os.path.join(source, "packaging/MANIFEST"), encoding="utf-8") as f:
            files = f.read().split("\n")
    return [f for f in files if f]


class Tree:
    def __init__(self, source):
        self.source = source
        self.files = set(tracked(source))
        self.dirs = {os.path.dirname(f) for f in self.files}
        for d in list(self.dirs):
            while d:
                d = os.path.dirname(d)
                self.dirs.add(d)
        self.tops = {f.split("/")[0] for f in self.files}
        self.basenames = {os.path.basename(f) for f in self.files}
        self.stems = {n.split(".")[0] for f in self.files for n in f.split("/")}
        # Not the documents, nor this test, which names a name or two as examples.
        documents = set(MARKDOWN + PLAIN) | {os.path.relpath(os.path.realpath(__file__), os.path.realpath(source))}
        words = set()
        for f in self.files:
            if f in documents:
                continue
            with open(os.path.join(source, f), "rb") as file:
                data = file.read()
            if b"\0" in data:
                continue
            text = data.decode("utf-8", "replace")
            words.update(re.findall(r"\w+", text))
            words.update(re.findall(r"[\w+]+(?:-[\w+]+)+", text))
        self.words = words
        self.tests = ctest_names(source)
        self.gtests = set()
        for f in self.files:
            if f.endswith(".cc"):
                with open(os.path.join(source, f), encoding="utf-8") as file:
                    self.gtests.update(re.findall(r"\bTEST(?:_F|_P)?\(\s*(\w+),\s*(\w+)\)", file.read()))
        with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as f:
            presets = json.load(f)
        self.presets = {p["name"] for kind, ps in presets.items() if kind.endswith("Presets") for p in ps
                        if not p.get("hidden")}

    def path(self, name, placeholders=True):
        """Whether a path names a file or directory of the tree; an
        upper-case word that is not a misspelt name of the tree (NAME, not
        CONTRIBUTNG) stands for any name."""
        name = name.rstrip("/")
        if name in self.dirs or name in self.files:
            return True
        if not placeholders:
            return False

        def placeholder(m):
            word = m.group(0)
            return word if difflib.get_close_matches(word, self.stems, cutoff=0.8) else "*"

        pattern = PLACEHOLDER.sub(placeholder, name)
        return any(fnmatch.fnmatchcase(f, pattern) for f in self.files | self.dirs
                   if f.count("/") == pattern.count("/"))


def ctest_names(source):
    """The tests that tests/CMakeLists.txt registers, each ${var} of a
    list or a foreach that it set replaced by each of the list's items."""
    with open(os.path.join(source, "tests/CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    lists = {}

    def expand(words):
        out = []
        for w in words:
            m = re.fullmatch(r"\$\{(\w+)\}", w)
            out.extend(lists.get(m.group(1), ["*"]) if m else [w])
        return out

    names = set()
    for m in re.finditer(r"\b(?:(set|foreach)\((\w+)\s+([^)]*)\)|add_test\(NAME\s+(\S+))", text):
        if m.group(1):
            words = m.group(3).split()
            if words[:2] == ["IN", "LISTS"]:
                words = ["${%s}" % w for w in words[2:]]
            lists[m.group(2)] = expand(words)
            continue
        pending = [m.group(4)]
        while pending:
            name = pending.pop()
            var = re.search(r"\$\{(\w+)\}", name)
            if not var:
                names.add(name)
                continue
            for item in lists.get(var.group(1), ["*"]):
                pending.append(name[:var.start()] + item + name[var.end():])
    return names


def test_matches(pattern, names):
    """Whether a test name, * or an upper-case word in it standing for
    any part, names a test among names."""
    regex = re.escape(pattern).replace(r"\*", ".*")
    regex = re.sub(r"\b[A-Z][A-Z_]{2,}\b", "[^.]+", regex)
    return any(re.fullmatch(regex, n) for n in names)


def code_name(tree, span):
    """Why a backticked span, a name by its shape, names nothing; None if
    it does or is no name."""
    if " " in span:
        return None
    if span.startswith("-D"):
        name = span[2:].split("=")[0]
        return None if name in tree.words else "the definition " + name
    if span.startswith(("-", "/", "~", "$", ".")):
        return None
    assigned = re.fullmatch(r"([A-Z][A-Z0-9_]*)=.*", span)
    if assigned:
        return None if assigned.group(1) in tree.words else "the variable " + assigned.group(1)
    if "/" in span:
        return None
    last = span.rsplit(".", 1)[-1] if "." in span else ""
    if last in SOURCE_EXTENSIONS:
        return None if any(fnmatch.fnmatchcase(b, span) for b in tree.basenames) else "the file " + span
    if last in OTHER_EXTENSIONS:
        return None
    if GTEST.fullmatch(span):
        suite, case = span.split(".")
        found = any(s == suite and (case == "*" or c == case) for s, c in tree.gtests)
        return None if found else "the test " + span
    if CTEST.fullmatch(span):
        return None if test_matches(span, tree.tests) else "the test (or file) " + span
    if IDENTIFIER.fullmatch(span):
        name = span.removesuffix("()")
        return None if name in tree.words else name
    if HYPHENATED.fullmatch(span):
        return None if span in tree.words else span
    return None


def code_blocks(lines):
    """Which lines are a Markdown code block (indented, or fenced)."""
    code = [False] * len(lines)
    fenced = False
    for i, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
            code[i] = True
        elif fenced:
            code[i] = True
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip() or code[i - 1]):
            code[i] = True
    return code


def slug(heading):
    """A heading's anchor, as GitHub makes it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(text):
    lines = text.split("\n")
    code = code_blocks(lines)
    seen = {}
    result = set()
    for line, is_code in zip(lines, code):
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m and not is_code:
            s = slug(m.group(1))
            result.add(s if s not in seen else "%s-%d" % (s, seen[s]))
            seen[s] = seen.get(s, 0) + 1
    return result


def check(tree, document, failures):
    with open(os.path.join(tree.source, document), encoding="utf-8") as f:
        text = f.read()
    def fail(where, offset, what):
        failures.append("%s:%d: %s" % (document, where.count("\n", 0, offset) + 1, what))

    plain = text
    if document.endswith(".1"):
        plain = re.sub(r"\\[-e]", lambda m: "-" if m.group(0) == "\\-" else "\\", text)
        plain = re.sub(r"\\f[BIRP]|\\&|\\c", lambda m: " " * len(m.group(0)), plain)
    for m in PATH.finditer(plain):
        name = m.group(1).rstrip(".")
        if plain.endswith("](", 0, m.start(1)):
            continue  # a link's target, checked as a link below
        if name.split("/")[0] in tree.tops and not tree.path(name):
            fail(plain, m.start(1), "%s is no file or directory of the tree" % name)
    for m in PRESET.finditer(plain):
        if m.group(1) not in tree.presets:
            fail(plain, m.start(1), "--preset %s: no such preset in CMakePresets.json" % m.group(1))
    if document not in MARKDOWN:
        for m in re.finditer(r"(?<![\w./-])([\w-]+\.(?:%s))\b" % "|".join(SOURCE_EXTENSIONS), plain):
            if m.group(1) not in tree.basenames:
                fail(plain, m.start(1), "%s is no file of the tree" % m.group(1))
        return
    lines = text.split("\n")
    code = code_blocks(lines)
    # The code blocks blanked, each offset kept.
    prose = "\n".join(" " * len(line) if is_code else line for line, is_code in zip(lines, code))
    spans = list(re.finditer(r"(?<!`)`([^`]+)`(?!`)", prose))
    for m in spans:
        if re.search(r"\n\s*\n", m.group(1)):
            continue
        span = " ".join(m.group(1).split())
        words = span.split(" ")
        if "-R" in words[:-1] and words[0] == "ctest":
            for alternative in words[words.index("-R") + 1].strip("'\"").split("|"):
                if not any(re.search(alternative, n) for n in tree.tests):
                    fail(text, m.start(1), "ctest -R %s matches no test of tests/CMakeLists.txt" % alternative)
        why = code_name(tree, span)
        if why:
            fail(text, m.start(1), "`%s`: %s is nowhere in the tree" % (span, why))
    # Links, but not what a code span holds.
    linkable = prose
    for m in spans:
        linkable = linkable[:m.start()] + " " * (m.end() - m.start()) + linkable[m.end():]
    targets = [(m.start(1), m.group(1)) for m in re.finditer(r"\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)", linkable)]
    targets += [(m.start(1), m.group(1)) for m in re.finditer(r"^ {0,3}\[[^\]]+\]:\s*(\S+)", linkable, re.M)]
    for offset, target in targets:
        if re.match(r"[a-z][a-z0-9+.-]*:|//", target):
            continue
        path, _, anchor = target.partition("#")
        where = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        if not tree.path(where, placeholders=False) or where.startswith(".."):
            fail(text, offset, "the link %s goes to %s, no file of the tree" % (target, where))
            continue
        if anchor:
            with open(os.path.join(tree.source, where), encoding="utf-8") as f:
                if anchor not in anchors(f.read()):
                    fail(text, offset, "the link %s goes to no heading of %s" % (target, where))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: names_docs_test.py SOURCES")
    tree = Tree(sys.argv[1])
    failures = []
    for document in MARKDOWN + PLAIN:
        check(tree, document, failures)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("every name and link of the documents is in the tree")


if __name__ == "__main__":
    main()
