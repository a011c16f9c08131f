#!/usr/bin/env python3
"""Writes the state builder's dispatcher from its checked-in table (src/statebuilder/DispatchTable.txt).

Usage: gen_dispatch.py --table DispatchTable.txt --out DIR
Writes DIR/DispatchTable.inc: the token switch of DispatchCall, the switch of the bundle-capable handlers
and the rows in table order. A file is rewritten only when its content changes.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import write_if_changed  # noqa: E402

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def read_table(path):
    rows = []
    seen = set()
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) not in (2, 3) or not all(IDENT.match(p) for p in parts[:2]):
                sys.exit("%s:%d: expected <token constant> <handler> [bundle]" % (path, number))
            if len(parts) == 3 and parts[2] != "bundle":
                sys.exit("%s:%d: unknown flag %s" % (path, number, parts[2]))
            if parts[0] in seen:
                sys.exit("%s:%d: %s has a row already" % (path, number, parts[0]))
            seen.add(parts[0])
            rows.append((parts[0], parts[1], len(parts) == 3))
    return rows


def render(rows):
    out = ["// The state builder's dispatch by call token; generated from src/statebuilder/DispatchTable.txt "
           "by tools/gen/statebuilder/gen_dispatch.py, do not edit.\n",
           "// Included inside namespace vastel by Dispatch.cpp.\n\n",
           "bool DispatchByToken(APICallStateBuilder& builder, const CaptureCallRecord& record)\n{\n",
           "    switch (record.token)\n    {\n"]
    for token, handler, _ in rows:
        out.append("    case tokens::%s:\n        Handlers::%s(builder, record, 0);\n        return true;\n"
                   % (token, handler))
    out.append("    default:\n        return false;\n    }\n}\n\n")
    out.append("bool DispatchBundleCommand(APICallStateBuilder& builder, const CaptureCallRecord& record, "
               "uint64_t list)\n{\n    switch (record.token)\n    {\n")
    for token, handler, bundle in rows:
        if bundle:
            out.append("    case tokens::%s:\n        Handlers::%s(builder, record, list);\n        return true;\n"
                       % (token, handler))
    out.append("    default:\n        return false;\n    }\n}\n\n")
    out.append("const DispatchRow kDispatchRows[] = {\n")
    for token, handler, bundle in rows:
        out.append('    {tokens::%s, "%s", %s},\n' % (token, handler, "true" if bundle else "false"))
    out.append("};\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    write_if_changed(os.path.join(args.out, "DispatchTable.inc"), render(read_table(args.table)))


if __name__ == "__main__":
    main()
