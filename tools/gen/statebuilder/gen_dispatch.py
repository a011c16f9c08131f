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
from cppemit import Code, banner  # noqa: E402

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


def token_switch(code, head, cases, list_argument):
    """A function that passes a record to the handler of its token, or returns false for a token it lacks."""
    with code.block(head):
        with code.block("switch (record.token)", indent=False):
            for token, handler in cases:
                code.line("case tokens::%s:" % token)
                with code.indented():
                    code.lines("Handlers::%s(builder, record, %s);" % (handler, list_argument), "return true;")
            code.line("default:")
            with code.indented():
                code.line("return false;")
    code.line("")


def render(rows):
    code = Code(banner("The state builder's dispatch by call token", "src/statebuilder/DispatchTable.txt", __file__))
    code.lines("// Included inside namespace vastel by Dispatch.cpp.", "")
    token_switch(code, "bool DispatchByToken(APICallStateBuilder& builder, const CaptureCallRecord& record)",
                 [(token, handler) for token, handler, _ in rows], "0")
    token_switch(code, "bool DispatchBundleCommand(APICallStateBuilder& builder, const CaptureCallRecord& record, "
                 "uint64_t list)", [(token, handler) for token, handler, bundle in rows if bundle], "list")
    code.initializer("const DispatchRow kDispatchRows[] = {", ('{tokens::%s, "%s", %s}' % (
        token, handler, "true" if bundle else "false") for token, handler, bundle in rows))
    return code.text()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    write_if_changed(os.path.join(args.out, "DispatchTable.inc"), render(read_table(args.table)))


if __name__ == "__main__":
    main()
