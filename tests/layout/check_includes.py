#!/usr/bin/env python3
"""Fails when a library includes a header of a library it may not use.

The libraries and their allowed arrows (each may use itself and those named):

    base        the OS only
    input       base
    dictionary  base, input      (wordlist files are read as any input is)
    reading     base, dictionary (the reading model and its search)
    classify    base, dictionary
    output      base, dictionary, classify
    text        base
    cli         base, dictionary, classify, input, output, reading
    platform    base, classify, text
    about       base, classify, platform
    app         base, dictionary, classify, input, text, platform, about

Qt headers only in platform, about and app. Tests of a library may use what
the library may, plus the library itself and tests/support; fuzz targets and
benchmarks may use every core library (as oracles, too) but never reach up
into cli or app, the front ends.

Usage: check_includes.py ROOT
"""
import pathlib
import re
import sys

CORE = {"base", "input", "dictionary", "reading", "classify", "output", "text"}
ALLOWED = {
    "base": set(),
    "input": {"base"},
    "dictionary": {"base", "input"},
    "reading": {"base", "dictionary"},
    "classify": {"base", "dictionary"},
    "output": {"base", "dictionary", "classify"},
    "text": {"base"},
    "cli": {"base", "dictionary", "classify", "input", "output", "reading"},
    "platform": {"base", "classify", "text"},
    "about": {"base", "classify", "platform"},
    "app": {"base", "dictionary", "classify", "input", "text", "platform", "about"},
}
QT_ALLOWED = {"platform", "about", "app"}
LIBRARIES = set(ALLOWED)

OUR_INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"', re.M)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]+)>", re.M)


def rules_for(parts):
    """(allowed libraries, Qt allowed) for a file at path parts, or None."""
    top = parts[0]
    if top in LIBRARIES:
        if top == "app" and len(parts) > 1 and parts[1] == "bench":
            return ALLOWED["app"] | {"app", "tests"}, True
        return ALLOWED[top] | {top}, top in QT_ALLOWED
    if top == "tests" and len(parts) > 2:
        lib = parts[1]
        if lib in LIBRARIES:
            return ALLOWED[lib] | CORE | {lib, "tests"}, lib in QT_ALLOWED
        return None
    if top in ("fuzz", "bench"):
        return CORE | {"tests", top}, False
    return None


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(root)
        if relative.parts[0].startswith("build"):
            continue
        rules = rules_for(relative.parts)
        if rules is None:
            continue
        allowed, qt = rules
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in OUR_INCLUDE.finditer(text):
            used = match.group(1)
            if used in LIBRARIES | {"tests", "fuzz", "bench"} and used not in allowed:
                user = "/".join(relative.parts[:2]) if relative.parts[0] == "tests" else relative.parts[0]
                faults.append(f"{relative}: {match.group(0).strip()}: {user} may not use {used}")
        if not qt:
            for match in QT_INCLUDE.finditer(text):
                faults.append(f"{relative}: {match.group(0).strip()}: no Qt outside platform, about and app")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layout")
        return 1
    print("every include keeps to the layout")
    return 0


if __name__ == "__main__":
    sys.exit(main())
