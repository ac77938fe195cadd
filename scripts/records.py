#!/usr/bin/env python3
"""Writes an operation's parameter record from its command template.

The template is the kTemplate string of the operation file. The record is
laid out as the host lays it out: per flag /X an int XFlagEncountered, its
values by their template names (a bare dataFolderRef: XFolder), then
int XFlagParamsSet[n]; per keyword K the same with KKey; per main parameter
P an int PEncountered, P, int PParamsSet[1]; last calledFromFunction and
calledFromMacro. The record check (tests/frame) compares every record with
the host's own layout of its template.

Usage: records.py <operation source> <output header>
"""
import re
import sys

TYPES = {
    "number": "double",
    "string": "Handle",
    "wave": "waveHndl",
    "waverange": "WaveRange",
    "datafolderandname": "DataFolderAndName",
    "datafolderref": "DataFolderHandle",
}


def template_of(text, path):
    m = re.search(r"kTemplate\[\]\s*=(.*?);", text, re.S)
    if not m:
        sys.exit(f"{path}: no kTemplate")
    return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1)))


def tokens(text):
    return re.findall(r"[A-Za-z_][A-Za-z0-9_]*|[/=\[\]{},:]", text)


class Parser:
    def __init__(self, text, path):
        self.t = tokens(text)
        self.i = 0
        self.path = path

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def take(self, want=None):
        tok = self.peek()
        if tok is None or (want is not None and tok != want):
            sys.exit(f"{self.path}: template: expected {want!r}, found {tok!r}")
        self.i += 1
        return tok

    def value(self):
        kind = self.take()
        if kind.lower() not in TYPES:
            sys.exit(f"{self.path}: template: unknown kind {kind!r}")
        name = ""
        if self.peek() == ":":
            self.take(":")
            if self.peek() == "{":
                self.take("{")
                name = self.take()
                self.take(",")
                self.take()
                self.take("}")
            else:
                name = self.take()
        return TYPES[kind.lower()], name

    def values(self):
        # After '=': one value, or a braced list with optional tails in [ ].
        if self.peek() != "{":
            return [self.value()]
        self.take("{")
        out = []
        while self.peek() != "}":
            if self.peek() in ("[", "]", ","):
                self.take()
                continue
            out.append(self.value())
        self.take("}")
        return out

    def flag_values(self):
        if self.peek() == "[" and self.peek(1) == "=":
            self.take("[")
            self.take("=")
            vals = self.values()
            self.take("]")
            return vals
        if self.peek() == "=":
            self.take("=")
            return self.values()
        return []

    def items(self):
        self.take()  # the operation's name
        out = []
        while self.peek() is not None:
            tok = self.peek()
            if tok in ("[", "]", ","):
                self.take()
            elif tok == "/":
                self.take("/")
                name = self.take()
                out.append(("flag", name, self.flag_values()))
            elif self.peek(1) in ("=", "[") and (self.peek(1) == "=" or self.peek(2) == "="):
                name = self.take()
                out.append(("keyword", name, self.flag_values()))
            else:
                kind, name = self.value()
                out.append(("main", name, [(kind, name)]))
        return out


def record(name, items):
    lines = [f"struct {name} {{"]
    for kind, item, vals in items:
        if kind == "main":
            t, v = vals[0]
            lines += [f"    int {v}Encountered;", f"    {t} {v};", f"    int {v}ParamsSet[1];"]
            continue
        stem = item + ("Flag" if kind == "flag" else "Key")
        lines.append(f"    // {'/' if kind == 'flag' else ''}{item}")
        lines.append(f"    int {stem}Encountered;")
        for t, v in vals:
            lines.append(f"    {t} {v or item + 'Folder'};")
        if vals:
            lines.append(f"    int {stem}ParamsSet[{len(vals)}];")
    lines += ["    int calledFromFunction;", "    int calledFromMacro;", "};"]
    return "\n".join(lines)


def main():
    source, out = sys.argv[1], sys.argv[2]
    text = open(source, encoding="utf-8").read()
    template = template_of(text, source)
    op = template.split()[0]
    body = record(f"{op}Params", Parser(template, source).items())
    header = (
        f"// Written by scripts/records.py from the template in {source}: do not edit.\n"
        "// Laid out by the host from the template, in template order.\n"
        "#pragma once\n\n"
        '#include "frame/host_interface.h"\n\n'
        f"{body}\n"
    )
    try:
        if open(out, encoding="utf-8").read() == header:
            return
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(header)


main()
