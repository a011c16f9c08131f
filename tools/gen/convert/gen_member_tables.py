#!/usr/bin/env python3
"""Writes the native member tables the converter tests compare records through: for every converted call's
record, the structures it reaches and every structure with a union selection, each member's name, message field, offset, size and kind, with the union
selection of apimodel/overlay/unions.json.

Usage: gen_member_tables.py --model apimodel --out NativeMemberTables.h
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import field_name, run_model_generator  # noqa: E402
from cppemit import Code, banner  # noqa: E402

SIGNED = {"int8": 1, "int16": 1, "int32": 1, "int64": 1}


def kind_of(entry, references):
    """The member kind the tests compare by, or None for one they leave to their own cases; a capture
    reference (apimodel/overlay/converters.json) is a Handle."""
    kind, ctype = entry.get("kind"), entry.get("ctype") or ""
    pointer = "*" in ctype
    if entry.get("repeated") or entry.get("count") or entry.get("object_array"):
        return "Scalars" if kind == "scalar" and "array" in entry and not pointer else None
    if "array" in entry:
        return None
    if kind == "object":
        return "Output" if entry.get("returns_object") else ("Object" if pointer else None)
    if kind == "enumeration" and not pointer:
        return "Enum"
    if kind == "scalar" and not pointer:
        if entry["scalar"] == "float":
            return "Float"
        if entry["scalar"] == "bool":
            return "Bool"
        return "Signed" if entry["scalar"] in SIGNED else "Unsigned"
    if kind == "structure" and entry.get("type"):
        if entry["type"] == "GUID":
            return "Guid" if not pointer or ctype in ("REFIID", "REFGUID") else None
        if entry["type"] in references:
            return "Handle" if not pointer else None
        return "StructPointer" if pointer else "Struct"
    return None


class Tables:
    def __init__(self, model):
        self.model = model
        self.references = model.converters().references
        self.structures = {}  # name -> model entry, in dependency order once written
        self.order = []

    def structure(self, name):
        found = self.model.resolve("structure", name, None, "d3d12")
        return next(s for s in self.model.folders[found]["structures"] if s["name"] == name) if found else None

    def reach(self, name):
        if name in self.structures:
            return True
        entry = self.structure(name)
        if entry is None:
            return False
        self.structures[name] = entry
        for m in self.members(entry):
            if kind_of(m, self.references) in ("Struct", "StructPointer"):
                self.reach(m["type"])
        self.order.append(name)
        return True

    @staticmethod
    def members(entry):
        """Named members in declaration order, those of the anonymous union included (flagged)."""
        out = []
        for m in entry["members"]:
            if m.get("union"):
                out.extend(dict(u, in_union=True) for u in m["members"] if u.get("name") and not u.get("struct"))
            elif m.get("name") and not m.get("struct"):
                out.append(m)
        return out

    def rows(self, code, owner, entries, rule):
        for m in entries:
            kind = kind_of(m, self.references)
            if kind is None or (kind in ("Struct", "StructPointer") and m["type"] not in self.structures):
                continue
            table = "&kMembers_%s" % m["type"] if kind in ("Struct", "StructPointer") else "nullptr"
            live = "nullptr, 0, false"
            if m.get("in_union") and not rule:
                continue  # no selection says which member is live
            if m.get("in_union"):
                values = [str(v) for values, member in rule.groups() if member["name"] == m["name"] for v in values]
                default = rule.default is not None and rule.default["name"] == m["name"]
                if not values and not default:
                    continue
                live = "%s, %d, %s" % ("kLive_%s_%s" % (owner, m["name"]) if values else "nullptr", len(values),
                                       "true" if default else "false")
            count = m["array"][0] if kind == "Scalars" else 0
            code.line('{"%s", "%s", offsetof(%s, %s), sizeof(%s::%s), MemberKind::%s, %s, %d, %s},'
                      % (m["name"], field_name(m["name"]), self.native(owner), m["name"], self.native(owner),
                         m["name"], kind, table, count, live))

    @staticmethod
    def native(owner):
        return owner.replace("__", "::")

    def live_arrays(self, code, owner, rule):
        for values, member in rule.groups():
            code.line("inline constexpr int32_t kLive_%s_%s[] = {%s};" % (owner, member["name"],
                                                                         ", ".join(str(v) for v in values)))

    def table(self, code, owner, entries, rule, selector):
        if rule:
            self.live_arrays(code, owner, rule)
        code.line("inline constexpr NativeMember kMemberRows_%s[] = {" % owner)
        with code.indented():
            self.rows(code, owner, entries, rule)
        code.line("};")
        code.line('inline constexpr NativeStructure kMembers_%s = {"%s", kMemberRows_%s, std::size(kMemberRows_%s), %s};'
                  % (owner, self.native(owner), owner, owner, '"%s"' % selector if selector else "nullptr"))
        code.line("")


def generate(model):
    tables = Tables(model)
    records = []
    for folder, interface, calls in model.overlay.converted_calls:
        for call in calls:
            if folder != "d3d12" or interface is None:
                continue
            for p in call["params"]:
                if kind_of(p, tables.references) in ("Struct", "StructPointer"):
                    tables.reach(p["type"])
            records.append((interface, call))
    # Every structure with a union selection, so that its own converter can be swept too.
    for name in model.unions:
        tables.reach(name)
    code = Code(banner("Native member tables of the converted records and the structures they reach",
                       "the API model and apimodel/overlay/unions.json", __file__))
    code.lines("#pragma once", "", '#include "NativeMemberTable.h"', '#include "capture/convert/NativeArgs.h"', "",
               "#include <cstddef>", "#include <iterator>", "")
    with code.namespace("convert_test"):
        code.line("")
        for name in tables.order:
            rule = model.unions.get(name)
            tables.table(code, name, tables.members(tables.structures[name]), rule,
                         field_name(rule.selector["name"]) if rule else None)
        for interface, call in records:
            owner = "serializer__D3D12__%s__%sArgs" % (interface, call["name"])
            entries = list(call["params"]) + [{"name": "self", "ctype": "%s*" % interface, "kind": "object"}]
            result = call.get("return") or {}
            if result.get("kind", "none") != "none" and result.get("ctype", "void") != "void":
                entries.append(dict(result, name="return_value"))
            tables.table(code, owner, entries, None, None)
    return code.text()


def main():
    run_model_generator("gen_member_tables.py", ("out",), lambda model: (generate(model),), __doc__)


if __name__ == "__main__":
    main()
