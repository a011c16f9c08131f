#!/usr/bin/env python3
"""Writes the native argument records (serializer::<API>::<Interface>::<Method>Args) from the API model."""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import Model, ModelError, write_if_changed  # noqa: E402
from cppemit import Code, banner  # noqa: E402

# The calls converted to native records are listed in apimodel/overlay/calls.json ("converted_calls");
# every other call is read from its message directly.

# Reference typedefs become the GUID they refer to, held by value.
BY_VALUE = {"REFIID": "GUID", "REFGUID": "GUID", "REFCLSID": "GUID"}
BUILTIN = {"void", "char", "int", "unsigned", "float", "double", "bool", "long", "short", "signed"}
TOKEN = re.compile(r"\s*(const|\*|&|[A-Za-z_][A-Za-z0-9_]*)")


def NativeType(ctype):
    """The member type of a parameter: native names fully qualified, since the record namespaces
    reuse interface names (serializer::D3D12::ID3D12Device hides ::ID3D12Device)."""
    text = ctype.strip()
    if text in BY_VALUE:
        return "::" + BY_VALUE[text]
    parts = []
    pos = 0
    while pos < len(text):
        match = TOKEN.match(text, pos)
        if not match:
            raise ValueError("cannot read C type '%s'" % ctype)
        token = match.group(1)
        pos = match.end()
        if token == "&":
            raise ValueError("reference parameter '%s' has no native record form" % ctype)
        if token in ("const", "*") or token in BUILTIN:
            parts.append(token)
        else:
            parts.append("::" + token)
    return " ".join(parts).replace(" *", "*")


def RecordText(interface, call):
    lines = ["struct %sArgs" % call["name"], "{"]
    for param in call["params"]:
        lines.append("    %s %s{};" % (NativeType(param["ctype"]), param["name"]))
    if interface is not None:
        lines.append("    ::%s* self{};" % interface)
    result = call.get("return") or {"kind": "none"}
    if result.get("kind") != "none" and result.get("ctype", "void") != "void":
        lines.append("    %s return_value{};" % NativeType(result["ctype"]))
    lines.append("};")
    return lines


def Generate(model_dir):
    code = Code(banner("Native argument records of the converted calls", "the API model", __file__))
    code.lines("// One record per converted call: the parameters as native D3D12 types in declaration order, then the",
               "// called object, then the result.", "#pragma once", "", '#include "capture/convert/NativeTypes.h"')
    model = Model(model_dir)
    for folder, interface, calls in model.overlay.converted_calls:
        namespace = "serializer::" + model.folders[folder]["package"] + ("::" + interface if interface else "")
        code.line("")
        with code.namespace(namespace):
            for call in calls:
                code.line("")
                code.lines(*RecordText(interface, call))
            code.line("")
    return code.text()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True, help="the apimodel folder")
    parser.add_argument("--out", required=True, help="the header to write")
    args = parser.parse_args()
    try:
        text = Generate(args.model)
    except (ModelError, KeyError, ValueError, OSError) as error:
        print("gen_native_args: %s" % error, file=sys.stderr)
        return 1
    write_if_changed(args.out, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
