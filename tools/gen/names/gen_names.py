#!/usr/bin/env python3
"""Writes the enumerator-name tables (one constant {value, name} array per listed enumeration).

Usage: gen_names.py --model apimodel --out DIR   (writes DIR/EnumNameTables.h and DIR/EnumNameTables.cpp)
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Banner, Code  # noqa: E402
from enum_tables import TableError, entry_lines, load, table_symbol  # noqa: E402

BANNER = Banner("the API model", __file__)


def header(tables):
    code = Code(BANNER.format(what="The enumerator-name tables"))
    code.lines("#pragma once", "", '#include "reflection/names/EnumName.h"', "", "#include <cstddef>", "")
    with code.namespace("Qor::Names"):
        code.line("")
        for t in tables:
            code.line("extern const EnumNameTable %s;" % table_symbol(t["enum"]))
        code.lines("", "// Every table with its enumeration's name, in list order.")
        with code.block("struct NamedTable", close="};"):
            code.lines("const char* enumeration;", "const EnumNameTable* table;")
        code.lines("inline constexpr size_t kTableCount = %d;" % len(tables),
                   "extern const NamedTable kAllTables[kTableCount];", "")
    return code.text()


def source(tables):
    code = Code(BANNER.format(what="The enumerator-name tables"))
    code.lines('#include "reflection/names/EnumNameTables.h"', "")
    with code.namespace("Qor::Names"):
        with code.namespace():
            code.line("")
            for t in tables:
                code.initializer("constexpr EnumName k%s_Entries[] = {" % t["enum"], entry_lines(t["entries"]))
            code.line("")
        code.line("")
        for t in tables:
            code.line("constinit const EnumNameTable %s{k%s_Entries};" % (table_symbol(t["enum"]), t["enum"]))
        code.line("")
        code.initializer("constinit const NamedTable kAllTables[kTableCount] = {",
                         ('{"%s", &%s}' % (t["enum"], table_symbol(t["enum"])) for t in tables))
        code.line("")
    return code.text()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        tables, _ = load(args.model)
    except TableError as e:
        print("gen_names: " + str(e), file=sys.stderr)
        return 1
    changed = write_if_changed(os.path.join(args.out, "EnumNameTables.h"), header(tables))
    changed += write_if_changed(os.path.join(args.out, "EnumNameTables.cpp"), source(tables))
    print("gen_names: %d tables, %d files written" % (len(tables), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
