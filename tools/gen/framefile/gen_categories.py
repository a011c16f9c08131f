#!/usr/bin/env python3
"""Writes the frame file's call category tables from the model (apimodel/overlay/categories.json).

Usage: gen_categories.py --model apimodel --out DIR
Writes DIR/CallCategoryNames.h (the named categories and the command-list interface test) and
DIR/CallCategoryTables.inc (the primary and fallback rows, ascending by token). A file is rewritten only
when its content changes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import run_overlay_generator  # noqa: E402
from cppemit import Banner, Code  # noqa: E402

BANNER = Banner("apimodel/overlay/categories.json", __file__)


def names_header(categories):
    code = Code(BANNER.format(what="The named call categories and the command-list interfaces"))
    code.lines("#pragma once", "", "#include <cstdint>", "")
    with code.namespace("vastel"):
        code.line("")
        for name, number in categories.named:
            code.line("inline constexpr int kCategory%s = %d;" % (name, number))
        code.lines("", "// The API whose command-list interfaces share one category for their other calls.",
                   "inline constexpr uint16_t kCommandListApi = %d;" % categories.api_id, "")
        with code.block("constexpr bool IsCommandListInterface(uint32_t group)"):
            with code.block("switch (group)", indent=False):
                for name, group in categories.command_list_interfaces:
                    code.line("case %d: // %s" % (group, name))
                with code.indented():
                    code.line("return true;")
                code.line("default:")
                with code.indented():
                    code.line("return false;")
        code.line("")
    return code.text()


def tables_source(categories):
    code = Code(BANNER.format(what="The call category rows"))
    code.lines("// Included by CallCategories.cpp inside its unnamed namespace, after Row.", "")
    for table, name in (("primary", "kPrimary"), ("fallback", "kFallback")):
        rows = categories.tables[table]
        code.initializer("constexpr std::array<Row, %d> %s = {{" % (len(rows), name),
                         ("{tokens::%s, %d}" % (symbol, number) for symbol, _, number in rows), close="}};")
        code.line("")
    return code.text()


def main():
    return run_overlay_generator("gen_categories", lambda model: model.categories(), lambda categories: {
        "CallCategoryNames.h": names_header(categories), "CallCategoryTables.inc": tables_source(categories)})


if __name__ == "__main__":
    sys.exit(main())
