"""The man page as groff shows it, read by the document tests: plain text,
without hyphenation, which would break a word, on lines long enough not to
break a formula or a message; the minus sign and the hyphen as "-", the
quotes as "'". Where there is no groff the test is skipped (77)."""

import re
import shutil
import subprocess
import sys


def shown(path, form=(), width=2000):
    """The page at path as groff shows it, with the options of form (such
    as -rW1, for Windows), on lines of width characters."""
    groff = shutil.which("groff")
    if groff is None:
        print("groff is not installed: skipped")
        sys.exit(77)
    text = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", "-rHY=0", "-rLL=%dn" % width, *form, path],
                          check=True, capture_output=True).stdout.decode("utf-8")
    for sign in ("\u2212", "\u2010"):
        text = text.replace(sign, "-")
    return text.replace("\u2018", "'").replace("\u2019", "'")


def sections(text):
    """Each section's text by its heading, in one line."""
    return {match.group(1).strip(): re.sub(r"\s+", " ", match.group(2))
            for match in re.finditer(r"^(\S[^\n]*)\n(.*?)(?=^\S|\Z)", text, re.M | re.S)}
