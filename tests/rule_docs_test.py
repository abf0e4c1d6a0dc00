#!/usr/bin/env python3
"""rule_docs_test.py readme|man DOCUMENT GRAYRAMP...

The rule that gives every sample, as the man page writes it, and as the
README's formula block copies it: the formulas are read from the
document's own text (the man page as man shows it), turned into Python,
computed over a sweep of sizes and maxvals, and compared sample by sample
with the images of the program, which runs as GRAYRAMP... (a command and
its arguments). The man page, the rule's home, also says how the formulas
are meant (WORDS), which the computation takes it at, and gives examples
of the rounding ("-rectangle 10 10 has the corners 0, 25, 25 and 51", "50
in row 1, column 3"), each held to the program's sample; that no other
document copies them is docs.onehome's. Python's floats are IEEE doubles,
each operation rounded on its own, as the man page says the program's
are. 77: no groff to show the man page.
"""

import ast
import re
import subprocess
import sys
from fractions import Fraction

import man_page

# The ramps whose rule this test knows: the program's, as -help lists them
# (a new ramp fails the test until it is here and in rule()).
RAMPS = ("-lr", "-tb", "-rectangle", "-ellipse")
# Odd, even, 1, 2 and awkward sizes, wide and tall; maxvals of one and two
# bytes a sample, at and next to the edges. And for the linear ramps a line
# past 65538, where col * maxval with maxval 65535 leaves 32 bits.
SIZES = ((1, 1), (1, 5), (5, 1), (2, 2), (2, 3), (3, 2), (4, 4), (5, 5), (7, 2), (10, 10),
         (12, 4), (9, 16), (16, 9), (31, 17), (64, 63), (101, 99), (256, 3), (3, 256),
         (1000, 7))
LONG = {"-lr": (65540, 1), "-tb": (1, 65540)}
MAXVALS = (1, 2, 255, 256, 1000, 65535)

# The words that the computation below takes the man page at: each says
# how a part of the formulas is meant, and a man page without it no longer
# says how the samples are computed. The README's block is read with the
# man page's meaning.
WORDS = {
    "counted from 0": "rows and columns run from 0",
    "the division drops the fraction": "-lr, -tb and the centre divide whole numbers",
    "counts as 1": "a whole-number divisor of 0 is taken as 1",
    "IEEE double precision": "the distances, -rectangle and -ellipse are doubles",
    "rounded on its own": "each operation is rounded by itself",
    "half-size is 0": "a distance whose divisor is 0 is 0",
    "truncated toward zero": "the value of -rectangle and -ellipse becomes the sample",
    "0 where the value is below 0": "-ellipse is clamped at 0",
}
# What the formulas may name: the sizes as each document writes them.
SIZE_NAMES = {"WIDTH": "width", "width": "width", "HEIGHT": "height", "height": "height"}
NAMES = {"col", "row", "maxval", "cx", "cy", "x", "y"} | set(SIZE_NAMES)
FORMULA = re.compile(r"^[\w .*/+\-()|]+$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def document_text(kind, path):
    if kind == "man":
        return man_page.shown(path, width=200)
    with open(path, encoding="utf-8") as f:
        return f.read()


def formulas(text):
    """The four ramps' formulas and the definitions of cx, cy, x and y, as
    written: one line a ramp, its name first; the definitions NAME = EXPR,
    two or more spaces apart."""
    ramps, definitions = {}, {}
    for line in text.splitlines():
        words = line.strip()
        if words.startswith("where "):
            words = words[len("where "):].strip()
        match = re.match(r"(-\w+)\s{2,}(.*)$", words)
        if match and match.group(1) in RAMPS and FORMULA.match(match.group(2)):
            if match.group(1) in ramps:
                fail("two formulas for " + match.group(1))
            ramps[match.group(1)] = match.group(2)
            continue
        parts = re.split(r"\s{2,}", words)
        if parts and all(re.match(r"(cx|cy|x|y) = ", part) and FORMULA.match(part[part.index("=") + 1:])
                         for part in parts):
            for part in parts:
                name, expression = part.split(" = ", 1)
                if name in definitions:
                    fail("two definitions of " + name)
                definitions[name] = expression
    for ramp in RAMPS:
        if ramp not in ramps:
            fail("no formula for " + ramp)
    for name in ("cx", "cy", "x", "y"):
        if name not in definitions:
            fail("no definition of " + name)
    return ramps, definitions


class Divisions(ast.NodeTransformer):
    """Every a / b made a call of the division the document means there
    (in exact fractions, every constant a fraction too), and every
    variable read from the dictionary env."""

    def __init__(self, division):
        self.division = division

    def visit_BinOp(self, node):
        self.generic_visit(node)
        if isinstance(node.op, ast.Div):
            return ast.Call(func=ast.Name(id=self.division, ctx=ast.Load()),
                            args=[node.left, node.right], keywords=[])
        return node

    def visit_Call(self, node):
        node.args = [self.visit(arg) for arg in node.args]
        return node

    def visit_Constant(self, node):
        # In exact fractions a constant is its exact value too.
        if self.division != "exact":
            return node
        return ast.Call(func=ast.Name(id="Fraction", ctx=ast.Load()), args=[node], keywords=[])

    def visit_Name(self, node):
        return ast.Subscript(value=ast.Name(id="env", ctx=ast.Load()),
                             slice=ast.Constant(value=node.id), ctx=ast.Load())


def compile_formula(expression, division):
    """A function of a dictionary of the variables computing expression as
    written: |e| is the absolute value of e; + - * as they stand; / the
    division named."""
    python = re.sub(r"\|([^|]*)\|", r"abs(\1)", expression)
    try:
        tree = ast.parse(python, mode="eval")
    except SyntaxError:
        fail("not a formula: " + expression)
    for node in ast.walk(tree):
        allowed = (ast.Expression, ast.BinOp, ast.Add, ast.Sub, ast.Mult, ast.Div, ast.Name,
                   ast.Load, ast.Constant, ast.Call)
        if not isinstance(node, allowed):
            fail("%s: %s is not arithmetic" % (expression, type(node).__name__))
        if isinstance(node, ast.Call) and not (isinstance(node.func, ast.Name)
                                               and node.func.id == "abs"):
            fail(expression + ": calls something")
        if isinstance(node, ast.Name) and node.id not in NAMES | {"abs"}:
            fail("%s: what is %s?" % (expression, node.id))
    body = Divisions(division).visit(tree).body
    arguments = ast.arguments(posonlyargs=[], args=[ast.arg(arg="env")], vararg=None,
                              kwonlyargs=[], kw_defaults=[], kwarg=None, defaults=[])
    function = ast.fix_missing_locations(ast.Expression(ast.Lambda(args=arguments, body=body)))
    scope = {"__builtins__": {}, "abs": abs, "whole": whole, "real": real, "exact": exact,
             "Fraction": Fraction}
    return eval(compile(function, "<" + expression + ">", "eval"), scope)


def whole(a, b):
    # Whole numbers: the division drops the fraction; a divisor of 0
    # counts as 1.
    return a // (b if b != 0 else 1)


def real(a, b):
    # Doubles, the quotient rounded; a distance whose half-size is 0 is 0.
    if b == 0:
        return 0.0
    return float(a) / float(b)


def rule(ramps, definitions):
    """sample(ramp, width, height, maxval) -> rows of samples, from the
    formulas."""
    whole_ramps = {ramp: compile_formula(ramps[ramp], "whole") for ramp in ("-lr", "-tb")}
    real_ramps = {ramp: compile_formula(ramps[ramp], "real") for ramp in ("-rectangle", "-ellipse")}
    unknown = set(RAMPS) - set(whole_ramps) - set(real_ramps)
    if unknown:
        fail("rule() does not say how %s is computed" % ", ".join(sorted(unknown)))
    centre = {name: compile_formula(definitions[name], "whole") for name in ("cx", "cy")}
    distance = {name: compile_formula(definitions[name], "real") for name in ("x", "y")}

    def image(ramp, width, height, maxval):
        env = {"maxval": maxval}
        for name, size in SIZE_NAMES.items():
            env[name] = width if size == "width" else height
        env["cx"] = centre["cx"](env)
        env["cy"] = centre["cy"](env)
        rows = []
        for row in range(height):
            env["row"] = row
            samples = []
            for col in range(width):
                env["col"] = col
                if ramp in whole_ramps:
                    samples.append(whole_ramps[ramp](env))
                    continue
                env["x"] = distance["x"](env)
                env["y"] = distance["y"](env)
                value = int(real_ramps[ramp](env))  # truncated toward zero
                if ramp == "-ellipse" and value < 0:
                    value = 0
                samples.append(value)
            rows.append(samples)
        return rows

    return image


def program_image(command, ramp, width, height, maxval):
    args = command + [ramp, "-maxval", str(maxval), str(width), str(height)]
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        fail("%s: status %d, %r" % (" ".join(args), result.returncode, result.stderr))
    header = b"P5\n%d %d\n%d\n" % (width, height, maxval)
    data = result.stdout
    if not data.startswith(header):
        fail("%s: header %r" % (" ".join(args), data[:len(header)]))
    size = 2 if maxval > 255 else 1
    raster = data[len(header):]
    if len(raster) != width * height * size:
        fail("%s: %d bytes of raster" % (" ".join(args), len(raster)))
    samples = list(raster) if size == 1 else [raster[i] << 8 | raster[i + 1]
                                              for i in range(0, len(raster), 2)]
    return [samples[r * width:(r + 1) * width] for r in range(height)]


def exact(a, b):
    # Exact fractions, for the document's "where exact fractions give".
    if b == 0:
        return Fraction(0)
    return Fraction(a) / Fraction(b)


def examples(text):
    """The document's examples: (ramp, width, height, row, col, sample,
    other), other None or what the document says another computation would
    give there: (None, value) for exact fractions, (expression, value) for
    an expression of the rule's names computed in doubles and truncated."""
    flat = re.sub(r"\s+", " ", text).replace("`", "")
    found = []
    image = r"(-lr|-tb|-rectangle|-ellipse) (\d+) (\d+)"
    for match in re.finditer(image + r" has the corners (\d+), (\d+), (\d+) and (\d+)", flat):
        ramp, width, height = match.group(1), int(match.group(2)), int(match.group(3))
        corners = [(0, 0), (0, width - 1), (height - 1, 0), (height - 1, width - 1)]
        for (row, col), sample in zip(corners, match.groups()[3:]):
            found.append((ramp, width, height, row, col, int(sample), None))
    # "N in row R, column C", of the image named last before it, and what
    # another computation would give there.
    last = None
    other = r"(?:, where (?:exact fractions|([^,]+?) would) give (\d+))?"
    for match in re.finditer(image + r"|(\d+) in row (\d+), column (\d+)" + other, flat):
        if match.group(1):
            last = (match.group(1), int(match.group(2)), int(match.group(3)))
        elif last is not None:
            instead = None if match.group(8) is None else (match.group(7), int(match.group(8)))
            found.append(last + (int(match.group(5)), int(match.group(6)), int(match.group(4)), instead))
    return found


def computed_otherwise(ramps, definitions, ramp, width, height, row, col, expression):
    """The sample at row, col of the image computed otherwise: the ramp's
    formula in exact fractions (expression None), or expression in
    doubles; truncated toward zero, and for -ellipse 0 below 0."""
    division = "exact" if expression is None else "real"
    env = {"maxval": 255, "row": row, "col": col}
    for name, size in SIZE_NAMES.items():
        env[name] = width if size == "width" else height
    for name in ("cx", "cy"):
        env[name] = compile_formula(definitions[name], "whole")(env)
    for name in ("x", "y"):
        env[name] = compile_formula(definitions[name], division)(env)
    value = int(compile_formula(ramps[ramp] if expression is None else expression, division)(env))
    return 0 if ramp == "-ellipse" and value < 0 else value


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("readme", "man"):
        print(__doc__)
        sys.exit(2)
    kind, path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    usage = re.search(r"^Usage: grayramp ((?:-\w+\|)*-\w+) ",
                      subprocess.run(command + ["-help"], capture_output=True, text=True).stdout, re.M)
    if usage is None:
        fail("grayramp -help gives no usage line listing the ramps")
    if tuple(usage.group(1).split("|")) != RAMPS:
        fail("the program's ramps are %s; this test knows the rules of %s"
             % (usage.group(1), "|".join(RAMPS)))
    text = document_text(kind, path)
    flat = re.sub(r"\s+", " ", text)
    if kind == "man":
        for words, meaning in WORDS.items():
            if words not in flat:
                fail("%s does not say '%s' (%s)" % (path, words, meaning))
    ramps, definitions = formulas(text)
    for ramp in RAMPS:
        print("%-11s %s" % (ramp, ramps[ramp]))
    for name in ("cx", "cy", "x", "y"):
        print("%-11s %s" % (name, definitions[name]))
    image = rule(ramps, definitions)

    failures = 0
    images = 0
    for ramp in RAMPS:
        for width, height in SIZES + ((LONG[ramp],) if ramp in LONG else ()):
            for maxval in MAXVALS:
                images += 1
                wanted = image(ramp, width, height, maxval)
                got = program_image(command, ramp, width, height, maxval)
                wrong = [(r, c) for r in range(height) for c in range(width) if wanted[r][c] != got[r][c]]
                if wrong:
                    failures += 1
                    r, c = wrong[0]
                    print("FAIL: %s -maxval %d %d %d: %d samples differ; row %d, column %d is %d, "
                          "the document gives %d" % (ramp, maxval, width, height, len(wrong), r, c,
                                                     got[r][c], wanted[r][c]))
    print("%d images compared, of %d maxvals each" % (images, len(MAXVALS)))

    claims = examples(text) if kind == "man" else []
    if kind == "man" and (not any(ramp == "-rectangle" for ramp, *_ in claims)
                          or not any(ramp == "-ellipse" for ramp, *_ in claims)):
        fail("%s gives no example of -rectangle or of -ellipse" % path)
    for ramp, width, height, row, col, sample, other in claims:
        got = program_image(command, ramp, width, height, 255)[row][col]
        verdict = "ok" if got == sample else "FAIL"
        if got != sample:
            failures += 1
        print("%s: %s %d %d, row %d, column %d: the document says %d, the program gives %d"
              % (verdict, ramp, width, height, row, col, sample, got))
        if other is None:
            continue
        # The rounding shows: the other computation gives what the
        # document says, which is not the program's sample.
        expression, value = other
        instead = computed_otherwise(ramps, definitions, ramp, width, height, row, col, expression)
        wrong = instead != value or instead == got
        failures += wrong
        print("%s: there, %s gives %d, the document says %d" % ("FAIL" if wrong else "ok",
              expression or "exact fractions", instead, value))
    if failures:
        sys.exit(1)
    print("the rule as %s writes it gives the program's samples" % path)


main()
