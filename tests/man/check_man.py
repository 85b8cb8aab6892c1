#!/usr/bin/env python3
"""The man pages: each renders without a warning, has the sections a reader
looks for, and lists in OPTIONS exactly the options of its program's --help,
each once.

    check_man.py PAGE PROGRAM [PAGE PROGRAM ...]

Exit 0 when all hold, 1 when one does not, 77 (skipped) without groff.
"""

import os
import re
import shutil
import subprocess
import sys

SKIP = 77
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
            "SEE ALSO"]
# An option: - or -- and a letter, not inside a word (full-width, two-digit).
OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][A-Za-z0-9-]*")


def render_warnings(page):
    """groff's warnings for the page, all of them enabled, at the usual widths."""
    out = []
    for width in ("80n", "65n"):
        r = subprocess.run(["groff", "-man", "-ww", "-z", "-k", "-Tutf8", "-rLL=" + width, page],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C.UTF-8"))
        out += r.stderr.decode(errors="replace").splitlines()
        if r.returncode != 0:
            out.append("groff exited with %d" % r.returncode)
    return out


def unescape(line):
    """A roff line as text: requests, fonts, quotes and escaped minus signs gone."""
    line = re.sub(r"^\.\w+\s*", "", line)
    line = re.sub(r"\\f(\[\w*\]|\(\w\w|\w)", "", line)
    return line.replace("\\-", "-").replace('"', " ").replace("\\&", "")


def page_sections(text):
    """{section name: its lines}."""
    sections, name = {}, None
    for line in text.splitlines():
        m = re.match(r'^\.SH\s+"?([^"]*)"?\s*$', line)
        if m:
            name = m.group(1).strip()
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def page_options(lines):
    """The options that head the entries (.TP tags) of OPTIONS, in order."""
    found = []
    for prev, line in zip([""] + lines, lines):
        if prev.strip() == ".TP":
            found += OPTION.findall(unescape(line))
    return found


def help_options(text):
    """The options in the option lines of --help: an indented line that starts with one."""
    found = set()
    for line in text.splitlines():
        m = re.match(r"^ {1,8}(-\S.*?)(?: {2,}|$)", line)
        if m:
            found.update(OPTION.findall(m.group(1)))
    return found


def check(page, program):
    faults = []
    with open(page, encoding="utf-8") as f:
        text = f.read()
    faults += ["%s: %s" % (page, w) for w in render_warnings(page)]
    sections = page_sections(text)
    faults += ["%s: no section %s" % (page, s) for s in SECTIONS if s not in sections]
    listed = page_options(sections.get("OPTIONS", []))
    faults += ["%s: %s listed twice in OPTIONS" % (page, o) for o in sorted({o for o in listed if listed.count(o) > 1})]
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    r = subprocess.run([program, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
    if r.returncode != 0:
        return faults + ["%s --help exited with %d" % (program, r.returncode)]
    helped = help_options(r.stdout.decode())
    name = os.path.basename(program)
    faults += ["%s: %s is in %s --help but not in OPTIONS" % (page, o, name) for o in sorted(helped - set(listed))]
    faults += ["%s: %s is in OPTIONS but not in %s --help" % (page, o, name) for o in sorted(set(listed) - helped)]
    if not faults:
        print("ok: %s (%s)" % (os.path.basename(page), " ".join(listed)))
    return faults


def main(argv):
    if len(argv) < 3 or len(argv) % 2 == 0:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("groff"):
        print("groff is not installed (Debian: groff-base): the man pages are not checked")
        return SKIP
    faults = []
    for page, program in zip(argv[1::2], argv[2::2]):
        faults += check(page, program)
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
