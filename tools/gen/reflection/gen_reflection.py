"""Writes the rows of the D3D12 pipeline-state registrations from the API model and its reflection overlay:
the entry list (D3D12Types.h) and the enumeration and structure rows with compile-time proofs of every
computed offset and size against the native headers (D3D12Rows.cpp)."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import Model, ModelError, write_if_changed  # noqa: E402
from cppemit import Code, banner  # noqa: E402

HEADER = banner("The D3D12 reflection rows", "apimodel/", __file__)


class GenError(Exception):
    pass


def load(model_dir):
    """Enumerations and structures by name (the first folder in file order that declares one) and the
    reflection overlay, through the one model loader."""
    enums, structs = {}, {}
    try:
        model = Model(model_dir)
    except ModelError as error:
        raise GenError(str(error))
    for data in model.folders.values():
        for e in data["enumerations"]:
            enums.setdefault(e["name"], e)
        for s in data["structures"]:
            structs.setdefault(s["name"], s)
    with open(os.path.join(model_dir, "overlay", "reflection.json")) as f:
        overlay = json.load(f)
    return enums, structs, overlay


class Layout:
    """Offsets and sizes as the 64-bit platform lays the structures out (natural alignment)."""

    def __init__(self, structs, overlay):
        self.structs, self.overlay, self.done = structs, overlay, {}

    def member(self, m):
        dims = 1
        for d in m.get("array", []):
            dims *= d
        if m["kind"] == "enumeration":
            size, align = self.overlay["enumeration_size"], self.overlay["enumeration_size"]
        elif m["kind"] == "structure" and not m["ctype"].endswith("*"):
            size, align = self.structure(m["type"])
        elif m["ctype"].endswith("*") or m["kind"] in ("object", "text", "bytes"):
            size, align = 8, 8
        elif m["ctype"] in self.overlay["ctypes"]:
            size = align = self.overlay["ctypes"][m["ctype"]][1]
        else:
            raise GenError("no layout for member %s (%s)" % (m["name"], m["ctype"]))
        return size * dims, align

    def place(self, members, offsets):
        """Lays members out from offset 0; fills offsets by name; returns (size, align)."""
        offset, align_all = 0, 1
        for m in members:
            if m.get("union") or m.get("struct"):
                inner = {}
                size, align = (self.union(m["members"], inner) if m.get("union")
                               else self.place(m["members"], inner))
                offset = (offset + align - 1) // align * align
                for k, v in inner.items():
                    offsets.setdefault(k, offset + v)
            else:
                size, align = self.member(m)
                offset = (offset + align - 1) // align * align
                offsets.setdefault(m["name"], offset)
            offset += size
            align_all = max(align_all, align)
        return (offset + align_all - 1) // align_all * align_all, align_all

    def union(self, members, offsets):
        size_all, align_all = 0, 1
        for m in members:
            inner = {}
            size, align = self.place([m], inner)
            for k, v in inner.items():
                offsets.setdefault(k, v)
            size_all, align_all = max(size_all, size), max(align_all, align)
        return (size_all + align_all - 1) // align_all * align_all, align_all

    def structure(self, name):
        if name not in self.done:
            offsets = {}
            size, align = self.place(self.structs[name]["members"], offsets)
            self.done[name] = (size, align, offsets)
        return self.done[name][:2]

    def offsets(self, name):
        self.structure(name)
        return self.done[name][2]


def declared(members):
    """Members in declaration order: anonymous structures open up, a union stays one group in its place."""
    out = []
    for m in members:
        if m.get("struct"):
            out.extend(declared(m["members"]))
        else:
            out.append(m)
    return out


def cstr(text):
    return "nullptr" if text is None else '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def rows_for(sname, structs, overlay, entries, layout):
    offsets = layout.offsets(sname)
    rules = overlay["fields"]
    union = overlay.get("unions", {}).get(sname)
    fields = []  # dicts
    for m in declared(structs[sname]["members"]):
        if m.get("union"):
            if not union:
                raise GenError("%s: a union without a selector rule" % sname)
            by_name = {u["name"]: u for u in m["members"]}
            for member, value in union["members"]:
                f = field_row(sname, by_name[member], offsets, rules, overlay, entries)
                f["selector"] = (union["selector"], value)
                fields.append(f)
        else:
            fields.append(field_row(sname, m, offsets, rules, overlay, entries))
    index = {}
    for i, f in enumerate(fields):
        index.setdefault(f["name"], i)
    for f in fields:
        f["count_index"] = index[f["count"]] if f["count"] else -1
        f["selector_index"] = index[f["selector"][0]] if f["selector"] else -1
        f["selector_value"] = f["selector"][1] if f["selector"] else 0
    return fields


def field_row(sname, m, offsets, rules, overlay, entries):
    rule = rules.get("%s.%s" % (sname, m["name"]), {})
    f = {"name": m["name"], "offset": offsets[m["name"]], "kind": "Scalar", "type": "None", "ref": 0,
         "typename": None, "hint": rule.get("hint", "None"), "array": 1, "list": False, "count": None,
         "selector": None}
    pointer = m["ctype"].endswith("*")
    if "list_of" in rule:
        f.update(kind="Nested", ref=entries[rule["list_of"]], list=True, typename=m["ctype"])
    elif "code" in rule:
        f.update(type=rule["code"], typename=m["ctype"])
    elif m["kind"] == "enumeration":
        f.update(kind="Enum", ref=entries[m["type"]])
    elif m["kind"] == "structure":
        f.update(kind="Nested", ref=entries[m["type"]])
        if pointer:
            f.update(list=True, typename=m["ctype"])
    elif m["kind"] == "scalar" and pointer:
        code = {"uint32": "UInt32", "int32": "Int32", "uint64": "UInt64", "float": "Float"}[m["scalar"]]
        f.update(type=code, list=True, typename=m["ctype"])
    elif m["ctype"] in overlay["ctypes"]:
        f.update(type=overlay["ctypes"][m["ctype"]][0], typename=m["ctype"])
    else:
        raise GenError("%s.%s: no registration rule for %s" % (sname, m["name"], m["ctype"]))
    if f["list"]:
        f["count"] = m.get("count")
    elif m.get("array"):
        f["array"] = m["array"][0]
    if "typename" in rule:
        f["typename"] = rule["typename"]
    return f


def generate(model_dir, out_dir):
    enums, structs, overlay = load(model_dir)
    order = overlay["enumerations"] + overlay["structures"]
    entries = {name: i for i, name in enumerate(order)}
    layout = Layout(structs, overlay)

    h = Code(HEADER)
    h.lines("// The entries of the D3D12 type table, in build order: enumerations, then structures.",
            "#pragma once", "", "#include <cstddef>", "")
    with h.namespace("Qor::Reflection"):
        h.line("")
        h.line("enum class D3D12Type : size_t")
        h.initializer("{", ("%s = %d" % (name, i) for i, name in enumerate(order)))
        h.lines("", "inline constexpr size_t kD3D12EnumerationCount = %d;" % len(overlay["enumerations"]),
                "inline constexpr size_t kD3D12StructureCount = %d;" % len(overlay["structures"]), "")

    c = Code(HEADER)
    c.lines("// Rows of the D3D12 registrations; every offset and size is proved against the native headers.",
            '#include "reflection/D3D12Rows.h"', "", "#include <cstddef>", "#include <iterator>", "", "#ifndef _WIN32",
            "#include <winadapter.h>", "#endif", "#include <d3d12.h>", "")
    with c.namespace("Qor::Reflection"):
        c.line("")
        with c.namespace():
            c.line("")
            for e in overlay["enumerations"]:
                # Values are the header's 32-bit values widened with their sign, so -1 has all 64 bits set.
                c.initializer("constexpr EnumeratorRow k%s[] = {" % e, ("{%s, 0x%xull}" % (
                    cstr(name), value & 0xFFFFFFFFFFFFFFFF) for name, value in enums[e]["enumerators"]))
                c.line("")
            for s in overlay["structures"]:
                fields = rows_for(s, structs, overlay, entries, layout)
                c.line("static_assert(sizeof(%s) == %d);" % (s, layout.structure(s)[0]))
                seen = set()
                for f in fields:
                    if f["name"] not in seen:
                        seen.add(f["name"])
                        c.line("static_assert(offsetof(%s, %s) == %d);" % (s, f["name"], f["offset"]))
                c.initializer("constexpr FieldRow k%s[] = {" % s, (
                    "{%s, %d, FieldKind::%s, Type::%s, %d, %s, FieldHint::%s, %d, %s, %d, %d, %d}" % (
                        cstr(f["name"]), f["offset"], f["kind"], f["type"], f["ref"], cstr(f["typename"]), f["hint"],
                        f["array"], "true" if f["list"] else "false", f["count_index"], f["selector_index"],
                        f["selector_value"]) for f in fields))
                c.line("")
        c.line("")
        c.initializer("const EnumerationRow kD3D12Enumerations[%d] = {" % len(overlay["enumerations"]),
                      ('{"enum %s", k%s, std::size(k%s)}' % (e, e, e) for e in overlay["enumerations"]))
        c.line("")
        c.initializer("const StructureRow kD3D12Structures[%d] = {" % len(overlay["structures"]),
                      ('{"struct %s", %d, k%s, std::size(k%s)}' % (s, layout.structure(s)[0], s, s)
                       for s in overlay["structures"]))
        c.line("")

    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "D3D12Types.h"), h.text())
    write_if_changed(os.path.join(out_dir, "D3D12Rows.cpp"), c.text())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        generate(args.model, args.out)
    except (GenError, KeyError) as error:
        sys.exit("gen_reflection: %s" % error)


if __name__ == "__main__":
    main()
