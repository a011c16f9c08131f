#!/usr/bin/env python3
"""Writes the enumerator-name tables (one constant {value, name} array per listed enumeration).

Usage: gen_names.py --model apimodel --out DIR   (writes DIR/EnumNameTables.h and DIR/EnumNameTables.cpp, and
for the tests DIR/EnumHeaderConstants.h: every enumerator of a listed enumeration as the header defines it)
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


def header_constants(tables):
    """Test-only: every enumerator the model gives a listed enumeration, with the value the platform header
    gives that name (the compiler reads it), and the name prefix a table keeps."""
    code = Code(BANNER.format(what="The header's constants of every enumeration with a name table (tests only)"))
    code.lines("#pragma once", "", "#include <winadapter.h>", "", "#include <d3d12.h>", "#include <d3d12sdklayers.h>",
               "", "#include <cstddef>", "#include <cstdint>", "#include <iterator>", "")
    with code.namespace("Qor::Names::HeaderConstants"):
        code.line("")
        with code.block("struct Constant", close="};"):
            code.lines("const char* name;", "int64_t value;")
        with code.block("struct Enumeration", close="};"):
            code.lines("const char* enumeration;", "const char* prefix; // a table keeps only the names with it",
                       "const Constant* constants;", "size_t count;")
        code.line("")
        for t in tables:
            code.initializer("inline constexpr Constant k%s[] = {" % t["enum"],
                             ('{"%s", static_cast<int64_t>(%s)}' % (n, n) for n in t["enumerators"]))
        code.line("")
        code.initializer("inline constexpr Enumeration kEnumerations[] = {",
                         ('{"%s", "%s", k%s, std::size(k%s)}' % (t["enum"], t["prefix"], t["enum"], t["enum"])
                          for t in tables))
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
    changed += write_if_changed(os.path.join(args.out, "EnumHeaderConstants.h"), header_constants(tables))
    print("gen_names: %d tables, %d files written" % (len(tables), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
