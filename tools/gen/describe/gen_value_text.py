#!/usr/bin/env python3
"""Writes the value-text formatters: for each listed enumeration a value form and a message form over its
name table (split into the names of its bits for a flag type only), plus FormatHResult over the result-code
list of apimodel/overlay/enum_names.json.

Usage: gen_value_text.py --model apimodel --out DIR   (writes DIR/ValueText.h and DIR/ValueText.cpp)
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "names"))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Banner, Code  # noqa: E402
from enum_tables import TableError, entry_lines, formatter_name, load, table_symbol  # noqa: E402

BANNER = Banner("the API model", __file__)


def wrappers(tables):
    items = [(t["package"], "PROTO_" + t["enum"], formatter_name(t["enum"]), t) for t in tables]
    items.append(("windows", "PROTO_HRESULT", "FormatHResult", None))
    return items


def header(tables):
    code = Code(BANNER.format(what="Value text of enumerations, flags and result codes"))
    code.lines("#pragma once", "", "#include <cstdint>", "")
    by_package = {}
    for package, cls, _, _ in wrappers(tables):
        by_package.setdefault(package, []).append(cls)
    for package, classes in by_package.items():
        namespace = "serializer::proto::%s" % package
        with code.namespace(namespace):
            code.lines(*("class %s;" % c for c in classes))
        code.line("")
    code.lines("// Each formatter writes one NUL-terminated text into (buffer, size), never past size, and returns",
               "// the characters written (-1 for a buffer that cannot hold a text).")
    for package, cls, name, _ in wrappers(tables):
        code.lines("int %s(int32_t value, char* buffer, uint64_t size);" % name,
                   "int %s(const serializer::proto::%s::%s& message, char* buffer, uint64_t size);" % (name, package, cls))
    return code.text()


def source(tables, hresult):
    code = Code(BANNER.format(what="Value text of enumerations, flags and result codes"))
    code.lines('#include "describe/ValueText.h"', "", '#include "describe/ValueTextRules.h"',
               '#include "reflection/names/EnumNameTables.h"', "")
    for f in sorted({t["folder"] for t in tables} | {"windows"}):
        code.line('#include "%s/%s_enums.pb.h"' % (f, f))
    code.line("")
    with code.namespace():
        code.line("")
        code.initializer("constexpr Qor::Names::EnumName kHResultEntries[] = {", entry_lines(hresult))
        code.lines("constinit const Qor::Names::EnumNameTable kHResultNames{kHResultEntries};", "")
    code.line("")
    for package, cls, name, t in wrappers(tables):
        # Only a flag type splits a value into names; any other value outside its table is its number.
        if t is None:
            body = "vastel::text::FormatExactOrHex(kHResultNames, value, buffer, size)"
        elif t["flags"]:
            body = "vastel::text::FormatByTable(Qor::Names::%s, value, buffer, size)" % table_symbol(t["enum"])
        else:
            body = "vastel::text::FormatExactOrHex(Qor::Names::%s, value, buffer, size)" % table_symbol(t["enum"])
        with code.block("int %s(int32_t value, char* buffer, uint64_t size)" % name):
            code.line("return %s;" % body)
        code.line("")
        with code.block("int %s(const serializer::proto::%s::%s& message, char* buffer, uint64_t size)"
                        % (name, package, cls)):
            code.line("return %s(vastel::text::WrapperValue(message), buffer, size);" % name)
        code.line("")
    return code.text()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        tables, hresult = load(args.model)
    except TableError as e:
        print("gen_value_text: " + str(e), file=sys.stderr)
        return 1
    changed = write_if_changed(os.path.join(args.out, "ValueText.h"), header(tables))
    changed += write_if_changed(os.path.join(args.out, "ValueText.cpp"), source(tables, hresult))
    print("gen_value_text: %d formatters, %d files written" % (len(tables) + 1, changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
