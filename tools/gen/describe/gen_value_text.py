#!/usr/bin/env python3
"""Writes the value-text formatters: for each listed enumeration a value form and a message form over its
name table, plus FormatHResult over the result-code list of apimodel/overlay/enum_names.json.

Usage: gen_value_text.py --model apimodel --out DIR   (writes DIR/ValueText.h and DIR/ValueText.cpp)
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "names"))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Banner  # noqa: E402
from enum_tables import TableError, formatter_name, load, table_symbol  # noqa: E402

BANNER = Banner("the API model", __file__)


def wrappers(tables):
    items = [(t["package"], "PROTO_" + t["enum"], formatter_name(t["enum"]), t) for t in tables]
    items.append(("windows", "PROTO_HRESULT", "FormatHResult", None))
    return items


def header(tables):
    out = [BANNER.format(what="Value text of enumerations, flags and result codes"), "#pragma once\n\n"
           "#include <cstdint>\n\n"]
    by_package = {}
    for package, cls, _, _ in wrappers(tables):
        by_package.setdefault(package, []).append(cls)
    for package, classes in by_package.items():
        out.append("namespace serializer::proto::%s\n{\n" % package)
        out.extend("class %s;\n" % c for c in classes)
        out.append("} // namespace serializer::proto::%s\n\n" % package)
    out.append("// Each formatter writes one NUL-terminated text into (buffer, size), never past size, and returns\n"
               "// the characters written (-1 for a buffer that cannot hold a text).\n")
    for package, cls, name, _ in wrappers(tables):
        out.append("int %s(int32_t value, char* buffer, uint64_t size);\n" % name)
        out.append("int %s(const serializer::proto::%s::%s& message, char* buffer, uint64_t size);\n" % (name, package, cls))
    return "".join(out)


def source(tables, hresult):
    out = [BANNER.format(what="Value text of enumerations, flags and result codes"),
           '#include "describe/ValueText.h"\n\n#include "describe/ValueTextRules.h"\n'
           '#include "reflection/names/EnumNameTables.h"\n\n']
    for f in sorted({t["folder"] for t in tables} | {"windows"}):
        out.append('#include "%s/%s_enums.pb.h"\n' % (f, f))
    out.append("\nnamespace\n{\n\nconstexpr Qor::Names::EnumName kHResultEntries[] = {\n")
    for code, name in hresult:
        out.append('    {%d, "%s"},\n' % (code if code < 0x80000000 else code - (1 << 32), name))
    out.append("};\nconstinit const Qor::Names::EnumNameTable kHResultNames{kHResultEntries};\n\n} // namespace\n\n")
    for package, cls, name, t in wrappers(tables):
        if t is None:
            body = "vastel::text::FormatExactOrHex(kHResultNames, value, buffer, size)"
        else:
            body = "vastel::text::FormatByTable(Qor::Names::%s, value, buffer, size)" % table_symbol(t["enum"])
        out.append("int %s(int32_t value, char* buffer, uint64_t size)\n{\n    return %s;\n}\n\n" % (name, body))
        out.append("int %s(const serializer::proto::%s::%s& message, char* buffer, uint64_t size)\n{\n"
                   "    return %s(vastel::text::WrapperValue(message), buffer, size);\n}\n\n" % (name, package, cls, name))
    return "".join(out)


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
