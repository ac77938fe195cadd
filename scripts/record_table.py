#!/usr/bin/env python3
"""Writes the record table of the operations: for every operation file
(<area>/Orvo_<Name>.cpp) its registered template and its parameter record,
copied as written, with the compiled offset, size and declared type of every
member. The record check (tests/frame) compares each table entry with the
layout the host derives from the template.

An operation that includes its record written from the template
("records/Orvo_<Name>.h") is checked with that record.

Usage: record_table.py <output.cpp> <generated folder> <operation source>...
"""
import re
import sys


def template_of(text, path):
    m = re.search(r"kTemplate\[\]\s*=(.*?);", text, re.S)
    if not m:
        sys.exit(f"{path}: no kTemplate")
    pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))
    return "".join(pieces)


def record_of(text, path):
    m = re.search(r"^struct (Orvo_\w+Params) \{\n(.*?)^\};", text, re.S | re.M)
    if not m:
        sys.exit(f"{path}: no parameter record")
    name, body = m.group(1), m.group(2)
    members = []
    for line in body.splitlines():
        line = line.split("//")[0].strip()
        if not line:
            continue
        d = re.fullmatch(r"(\w+)\s+(\w+)(\[\d+\])?\s*;", line)
        if not d:
            sys.exit(f"{path}: record member not understood: {line}")
        members.append((d.group(1) + (d.group(3) or ""), d.group(2)))
    return name, m.group(0), members


def main():
    out, generated, sources = sys.argv[1], sys.argv[2], sorted(sys.argv[3:])
    lines = [
        "// Written by scripts/record_table.py from the operation sources: do not edit.",
        "#include <cstddef>",
        "",
        '#include "frame/host_interface.h"',
        '#include "tests/frame/record_check.h"',
        "",
        "namespace orvo::records {",
        "",
    ]
    entries = []
    for path in sources:
        text = open(path, encoding="utf-8").read()
        template = template_of(text, path)
        m = re.search(r'#include "(records/Orvo_\w+\.h)"', text)
        record_path = f"{generated}/{m.group(1)}" if m else path
        name, struct, members = record_of(open(record_path, encoding="utf-8").read(), record_path)
        lines += [f"// {path}", struct, ""]
        fields = ",\n".join(
            f'        {{"{m}", "{t}", offsetof({name}, {m}), sizeof({name}::{m})}}' for t, m in members
        )
        entries.append(
            f'    {{"{path}", "{template}", sizeof({name}),\n     {{\n{fields}\n     }}}}'
        )
    lines += ["}  // namespace orvo::records", "", "namespace orvo::test {", ""]
    lines += ["const std::vector<RecordEntry>& recordTable() {"]
    lines += ["    using namespace orvo::records;"]
    lines += ["    static const std::vector<RecordEntry> table = {"]
    lines += [",\n".join(entries)]
    lines += ["    };", "    return table;", "}", "", "}  // namespace orvo::test", ""]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


main()
