#!/usr/bin/env python3
"""The program's settings file, written and read the one way the build, the
scripts and the tests do.

The file is an INI file as Qt's QSettings reads it (the settings store,
settings/settingsstore.h): "[Section]" lines, then "Key=Value" lines. A value
is written in double quotes where QSettings would read it bare otherwise
(a ";" starts a comment, a "," makes a list, blanks at either end are dropped),
with backslash escapes for '"', '\\', line ends and tabs; plain values stay
bare (other control characters are refused), and a leading "@" is doubled
as QSettings expects. Keys and section names are plain words. The file is
written to a temporary file beside it and renamed over it, so it is never
half written, and left alone when its text would not change.

As a program it writes the data list, the section "DataFile" that names the
data files in load order:

    settingsfile.py FILE [--comment TEXT] DATAFILE...

(the installed defaults, cmake/PellarinDefaults.cmake, and the scripts use it).
"""

import argparse
import os
import re
import sys
import tempfile

_PLAIN_NAME = re.compile(r"[A-Za-z0-9_]+\Z")
_ESCAPES = {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}
_UNESCAPES = {'"': '"', "\\": "\\", "n": "\n", "r": "\r", "t": "\t", "a": "\a", "b": "\b",
              "f": "\f", "v": "\v", "'": "'", "?": "?", "0": "\0"}


def data_list(paths):
    """The "DataFile" section listing paths in load order: MaxDataFile, then File1..FileN."""
    section = {"MaxDataFile": str(len(paths))}
    for n, path in enumerate(paths, 1):
        section["File%d" % n] = str(path)
    return section


def quoted(value):
    """A value as QSettings reads it back unchanged."""
    value = str(value)
    if any(c < " " and c not in _ESCAPES for c in value):
        raise ValueError("a control character in a settings value: %r" % value)
    # A leading "@" marks a typed value (@String(…), @Invalid()) to QSettings,
    # which reads "@@" as a plain "@", quoted or not.
    if value.startswith("@"):
        value = "@" + value
    escaped = "".join(_ESCAPES.get(c, c) for c in value)
    if value != value.strip() or any(c in value for c in ';,="\\\n\r\t'):
        return '"%s"' % escaped
    return escaped


def text(sections, comment=None):
    """The file's text for sections {name: {key: value}}, in the order given."""
    lines = ["; " + line for line in comment.splitlines()] if comment else []
    for name, values in sections.items():
        if not _PLAIN_NAME.match(name) or not all(_PLAIN_NAME.match(k) for k in values):
            raise ValueError("section and key names are plain words: [%s] %s" % (name, list(values)))
        if lines:
            lines.append("")
        lines.append("[%s]" % name)
        lines += ["%s=%s" % (k, quoted(v)) for k, v in values.items()]
    return "\n".join(lines) + "\n"


def write(path, sections, comment=None):
    """Writes the settings file at path (its folder made when missing)."""
    new = text(sections, comment)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == new:
                return
    except (OSError, ValueError):  # missing, unreadable or not UTF-8: written anew
        pass
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".settings-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(new)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def _unquoted(raw):
    """A value's text as QSettings reads it: quotes and escapes undone, bare blanks trimmed."""
    out, quoted_part, i = [], False, 0
    raw = raw.strip()
    while i < len(raw):
        c = raw[i]
        if c == '"':
            quoted_part = not quoted_part
        elif c == "\\" and i + 1 < len(raw):
            i += 1
            e = raw[i]
            out.append(_UNESCAPES.get(e, e))
        elif c == ";" and not quoted_part:
            break
        else:
            out.append(c)
        i += 1
    text = "".join(out)
    return text[1:] if text.startswith("@@") else text


def read(path):
    """The settings file as {section: {key: value}}; values as the program reads them."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";") or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, raw = line.split("=", 1)
                current[key.strip()] = _unquoted(raw)
    return sections


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a settings file whose data list names DATAFILE...")
    parser.add_argument("file")
    parser.add_argument("--comment")
    parser.add_argument("datafiles", nargs="*")
    a = parser.parse_intermixed_args(argv)
    write(a.file, {"DataFile": data_list(a.datafiles)}, a.comment)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
