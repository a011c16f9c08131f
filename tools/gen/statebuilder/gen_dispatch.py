#!/usr/bin/env python3
"""Writes the state builder's dispatcher from its rows in the model (apimodel/overlay/dispatch.json).

Usage: gen_dispatch.py --model apimodel --out DIR
Writes DIR/DispatchTable.inc: the token switch of DispatchCall, the switch of the bundle-capable handlers
and the rows in table order. A file is rewritten only when its content changes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import run_overlay_generator  # noqa: E402
from cppemit import Code, banner  # noqa: E402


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
    code = Code(banner("The state builder's dispatch by call token", "apimodel/overlay/dispatch.json", __file__))
    code.lines("// Included inside namespace vastel by Dispatch.cpp.", "")
    token_switch(code, "bool DispatchByToken(APICallStateBuilder& builder, const CaptureCallRecord& record)",
                 [(token, handler) for token, handler, _ in rows], "0")
    token_switch(code, "bool DispatchBundleCommand(APICallStateBuilder& builder, const CaptureCallRecord& record, "
                 "uint64_t list)", [(token, handler) for token, handler, bundle in rows if bundle], "list")
    code.initializer("const DispatchRow kDispatchRows[] = {", ('{tokens::%s, "%s", %s}' % (
        token, handler, "true" if bundle else "false") for token, handler, bundle in rows))
    return code.text()


def main():
    return run_overlay_generator("gen_dispatch", lambda model: model.dispatch().rows,
                                 lambda rows: {"DispatchTable.inc": render(rows)})


if __name__ == "__main__":
    sys.exit(main())
