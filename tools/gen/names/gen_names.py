#!/usr/bin/env python3
"""Writes the enumerator-name tables (one constant {value, name} array per listed enumeration).

Usage: gen_names.py --model apimodel --out DIR   (writes DIR/EnumNameTables.h and DIR/EnumNameTables.cpp)
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Banner  # noqa: E402
from enum_tables import TableError, load, table_symbol  # noqa: E402

BANNER = Banner("the API model", __file__)


def header(tables):
    out = [BANNER.format(what="The enumerator-name tables"), "#pragma once\n\n",
           '#include "reflection/names/EnumName.h"\n\n#include <cstddef>\n\nnamespace Qor::Names\n{\n\n']
    for t in tables:
        out.append("extern const EnumNameTable %s;\n" % table_symbol(t["enum"]))
    out.append("\n// Every table with its enumeration's name, in list order.\nstruct NamedTable\n{\n"
               "    const char* enumeration;\n    const EnumNameTable* table;\n};\n"
               "inline constexpr size_t kTableCount = %d;\nextern const NamedTable kAllTables[kTableCount];\n\n"
               "} // namespace Qor::Names\n" % len(tables))
    return "".join(out)


def source(tables):
    out = [BANNER.format(what="The enumerator-name tables"),
           '#include "reflection/names/EnumNameTables.h"\n\nnamespace Qor::Names\n{\nnamespace\n{\n\n']
    for t in tables:
        out.append("constexpr EnumName k%s_Entries[] = {\n" % t["enum"])
        for value, name in t["entries"]:
            out.append('    {%d, "%s"},\n' % (value if value < 0x80000000 else value - (1 << 32), name))
        out.append("};\n")
    out.append("\n} // namespace\n\n")
    for t in tables:
        out.append("constinit const EnumNameTable %s{k%s_Entries};\n" % (table_symbol(t["enum"]), t["enum"]))
    out.append("\nconstinit const NamedTable kAllTables[kTableCount] = {\n")
    for t in tables:
        out.append('    {"%s", &%s},\n' % (t["enum"], table_symbol(t["enum"])))
    out.append("};\n\n} // namespace Qor::Names\n")
    return "".join(out)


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
