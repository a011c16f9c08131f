#!/usr/bin/env python3
"""Writes the union selection of the native D3D12 structures from apimodel/overlay/unions.json: one header
over the native structures (the object model), one over a message and its native structure (the converters).

Usage: gen_unions.py --model apimodel --native OUT.h --convert OUT.h
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import field_name, run_model_generator  # noqa: E402
from cppemit import Code, banner  # noqa: E402

SOURCE = "apimodel/overlay/unions.json"


def switch(code, rule, selector, visit):
    """The selector's switch: one label per value, the member's visit, and the default member or none."""
    names = {value: enumerator for enumerator, value, _ in rule.cases}
    with code.block("switch (%s)" % selector, indent=False):
        for values, member in rule.groups():
            for value in values:
                code.line("case %d: // %s" % (value, names[value]))
            with code.indented():
                code.lines(visit(member) + ";", "return true;")
        code.line("default:")
        with code.indented():
            if rule.default:
                code.lines(visit(rule.default) + ";", "return true;")
            else:
                code.line("return false;")


def native_header(model):
    code = Code(banner("The live member of each selected union of the native structures", SOURCE, __file__))
    code.lines("#pragma once", "", "#include <cstdint>", "#include <type_traits>", "", "#ifndef _WIN32",
               "#include <winadapter.h>", "#endif", "#include <d3d12.h>", "")
    with code.namespace("vastel::unions"):
        for name, rule in model.unions.items():
            code.lines("", "// Calls visit with the member of s that the selector value chooses; false when it chooses none.",
                       "template <class Native, class Visit>",
                       "    requires std::is_same_v<std::remove_const_t<Native>, ::%s>" % name)
            with code.block("bool Select(Native& s, int64_t selector, Visit&& visit)"):
                switch(code, rule, "selector", lambda m: "visit(s.%s)" % m["name"])
        code.line("")
    return code.text()


def message_class(model, folder, name):
    return "::serializer::proto::%s::PROTO_%s" % (model.folders[folder]["package"].replace(".", "::"), name)


def message_member(member):
    """How the message carries a union member: its own field, or (an unnamed structure) the message's fields."""
    if member.get("kind") == "structure" and not member.get("type"):
        return "m"
    return "m.%s()" % field_name(member["name"])


def convert_header(model):
    code = Code(banner("The live union member of each selected structure, in its message and its native form",
                       SOURCE, __file__))
    code.lines("#pragma once", "", '#include "capture/convert/Converters.h"', "")
    with code.namespace("serializer::convert_detail"):
        for name, rule in model.unions.items():
            folder = next(f for f in model.order
                          if any(s is rule.structure for s in model.folders[f]["structures"]))
            code.lines("", "// Calls visit with the message's and the native structure's member that the selector "
                       "chooses; false for none.", "template <class Visit>")
            with code.block("bool SelectMember(const %s& m, ::%s& d, Visit&& visit)"
                            % (message_class(model, folder, name), name)):
                switch(code, rule, "EnumValue(m.%s())" % field_name(rule.selector["name"]),
                       lambda m: "visit(%s, d.%s)" % (message_member(m), m["name"]))
        code.line("")
    return code.text()


def main():
    run_model_generator("gen_unions.py", ("native", "convert"),
                        lambda model: (native_header(model), convert_header(model)), __doc__)


if __name__ == "__main__":
    main()
