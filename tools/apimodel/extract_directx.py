#!/usr/bin/python3
"""Extracts the D3D12-side API model (d3dcommon, dxgiformat, dxgicommon, d3d12, d3d12sdklayers,
d3d12shader) from the DirectX-Headers package with libclang, filtered to the schema's vintage.

For maintainers only: the build reads the checked-in apimodel/*.json. Needs python3-clang-14 and
directx-headers-dev. Usage: extract_directx.py [--out apimodel]
"""
import argparse
import json
import os
import re
import sys

import clang.cindex as ci

import vintage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gen"))
from apimodel import Model  # noqa: E402

MODEL_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apimodel")

HEADERS = "/usr/include/directx"
STUBS = "/usr/include/wsl/stubs"

# Header file to schema folder, in the order the folders are written.
FOLDERS = {
    "d3dcommon.h": "d3dcommon",
    "dxgiformat.h": "dxgiformat",
    "dxgicommon.h": "dxgicommon",
    "d3d12.h": "d3d12",
    "d3d12sdklayers.h": "d3d12sdklayers",
    "d3d12shader.h": "d3d12shader",
}

PACKAGES = {
    "d3dcommon": ("D3DCommon", 1),
    "dxgiformat": ("DXGIFormat", None),
    "dxgicommon": ("DXGICommon", None),
    "d3d12": ("D3D12", 19),
    "d3d12sdklayers": ("D3D12SDKLayers", 20),
    "d3d12shader": ("D3D12Shader", 25),
}

# Typedef names that map to a fixed kind whatever they resolve to.
NAMED = {
    "REFIID": {"kind": "structure", "type": "GUID"},
    "REFGUID": {"kind": "structure", "type": "GUID"},
    "REFCLSID": {"kind": "structure", "type": "GUID"},
    "GUID": {"kind": "structure", "type": "GUID"},
    "IID": {"kind": "structure", "type": "GUID"},
    "LUID": {"kind": "structure", "type": "LUID"},
    "RECT": {"kind": "structure", "type": "RECT"},
    "D3D12_RECT": {"kind": "structure", "type": "RECT"},
    "POINT": {"kind": "structure", "type": "POINT"},
    "SIZE": {"kind": "structure", "type": "SIZE"},
    "LARGE_INTEGER": {"kind": "structure", "type": "LARGE_INTEGER"},
    "SECURITY_ATTRIBUTES": {"kind": "structure", "type": "SECURITY_ATTRIBUTES"},
    "D3D12_GPU_VIRTUAL_ADDRESS": {"kind": "structure", "type": "D3D12_GPU_VIRTUAL_ADDRESS"},
    "HANDLE": {"kind": "object"},
    "HWND": {"kind": "object"},
    "HMODULE": {"kind": "object"},
    "HMONITOR": {"kind": "object"},
    "HDC": {"kind": "object"},
    "LPCSTR": {"kind": "text"},
    "LPSTR": {"kind": "text"},
    "LPCWSTR": {"kind": "wtext"},
    "LPWSTR": {"kind": "wtext"},
    "HRESULT": {"kind": "enumeration", "type": "HRESULT"},
    "LPCVOID": {"kind": "bytes"},
    "LPVOID": {"kind": "bytes"},
}
# Integer typedefs by name: the stubs of this platform spell some of them differently.
for _name, _scalar in {"BOOL": "int32", "INT": "int32", "LONG": "int32", "ULONG": "uint32", "DWORD": "uint32",
                       "UINT": "uint32", "LONGLONG": "int64", "ULONGLONG": "uint64", "LONG_PTR": "int64",
                       "SIZE_T": "uint64", "INT64": "int64", "UINT64": "uint64", "UINT8": "uint32",
                       "BYTE": "uint32", "USHORT": "uint32", "SHORT": "int32", "FLOAT": "float", "INT8": "int32",
                       "UINT16": "uint32", "INT16": "int32", "WORD": "uint32", "UINT32": "uint32",
                       "INT32": "int32", "uint64_t": "uint64", "uint32_t": "uint32"}.items():
    NAMED[_name] = {"kind": "scalar", "scalar": _scalar}

SCALARS = {
    ci.TypeKind.BOOL: "bool",
    ci.TypeKind.CHAR_S: "int32",
    ci.TypeKind.SCHAR: "int32",
    ci.TypeKind.UCHAR: "uint32",
    ci.TypeKind.CHAR_U: "uint32",
    ci.TypeKind.SHORT: "int32",
    ci.TypeKind.USHORT: "uint32",
    ci.TypeKind.INT: "int32",
    ci.TypeKind.UINT: "uint32",
    ci.TypeKind.LONG: "int64",
    ci.TypeKind.ULONG: "uint64",
    ci.TypeKind.LONGLONG: "int64",
    ci.TypeKind.ULONGLONG: "uint64",
    ci.TypeKind.FLOAT: "float",
    ci.TypeKind.DOUBLE: "double",
    ci.TypeKind.WCHAR: "uint32",
}

COUNT_SAL = re.compile(r"\b(_In_reads_|_In_reads_opt_|_Out_writes_|_Out_writes_opt_|_Out_writes_to_|"
                       r"_Out_writes_to_opt_|_Out_writes_all_|_Out_writes_all_opt_|_Inout_updates_|"
                       r"_Inout_updates_opt_|_Inout_updates_to_|_Field_size_|_Field_size_opt_|"
                       r"_Field_size_full_|_Field_size_full_opt_|_Field_size_part_|_In_reads_to_ptr_|_In_count_|_In_opt_count_)\(")
BYTES_SAL = re.compile(r"\b_\w*_bytes\w*\(")
OUT_SAL = re.compile(r"\b(_Out\w*|_COM_Outptr\w*|_Outptr\w*|_Inout\w*)")


def normalise_ctype(text):
    text = re.sub(r"\b(struct|enum|union)\s+", "", text)
    text = re.sub(r"\s*([*&])", r"\1", text)
    text = re.sub(r"([*&])(?=[A-Za-z_])", r"\1 ", text)
    return re.sub(r"\s+", " ", text).strip()


class Extractor:
    def __init__(self):
        self.texts = {}
        self.typedef_names = {}

    def source(self, path):
        if path not in self.texts:
            with open(path, "rb") as f:
                self.texts[path] = f.read().decode("latin-1")
        return self.texts[path]

    def parse(self):
        includes = ["wsl/winadapter.h"] + [os.path.join(HEADERS, h) for h in FOLDERS]
        code = "".join('#include "%s"\n' % h for h in includes)
        index = ci.Index.create()
        tu = index.parse("all.cpp", args=["-x", "c++", "-std=c++17", "-I" + STUBS, "-I/usr/include",
                                           "-I" + HEADERS],
                         unsaved_files=[("all.cpp", code)], options=0)
        errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            for d in errors[:10]:
                print(d, file=sys.stderr)
            raise SystemExit("the headers did not parse")
        return tu

    # --- names -----------------------------------------------------------------------------------

    def record_typedefs(self, tu):
        for c in tu.cursor.walk_preorder():
            if c.kind == ci.CursorKind.TYPEDEF_DECL:
                under = c.underlying_typedef_type
                if under.kind == ci.TypeKind.ELABORATED:
                    under = under.get_named_type()
                decl = under.get_declaration()
                if decl.kind in (ci.CursorKind.STRUCT_DECL, ci.CursorKind.ENUM_DECL, ci.CursorKind.UNION_DECL):
                    key = decl.hash
                    name = c.spelling
                    old = self.typedef_names.get(key)
                    if old is None or (old.startswith("_") and not name.startswith("_")):
                        self.typedef_names[key] = name

    def decl_name(self, decl):
        name = self.typedef_names.get(decl.hash)
        spelled = decl.spelling
        if spelled and not spelled.startswith("_") and not spelled.startswith("tag"):
            return spelled
        return name or spelled

    @staticmethod
    def is_interface(decl):
        if decl.kind not in (ci.CursorKind.STRUCT_DECL, ci.CursorKind.CLASS_DECL):
            return False
        for child in decl.get_children():
            if child.kind == ci.CursorKind.CXX_BASE_SPECIFIER:
                return True
            if child.kind == ci.CursorKind.CXX_METHOD:
                return True
        return False

    # --- value classification --------------------------------------------------------------------

    def element(self, t):
        """Kind of one value of type t (no pointer level): a dict, or None when unmappable."""
        while True:
            if t.kind == ci.TypeKind.ELABORATED:
                t = t.get_named_type()
                continue
            if t.kind == ci.TypeKind.TYPEDEF:
                name = t.get_declaration().spelling
                if name in NAMED:
                    return dict(NAMED[name])
                t = t.get_declaration().underlying_typedef_type
                continue
            break
        t_canon = t.get_canonical()
        if t_canon.kind in SCALARS:
            return {"kind": "scalar", "scalar": SCALARS[t_canon.kind]}
        if t_canon.kind == ci.TypeKind.ENUM:
            return {"kind": "enumeration", "type": self.decl_name(t_canon.get_declaration())}
        if t_canon.kind == ci.TypeKind.RECORD:
            decl = t_canon.get_declaration()
            if self.is_interface(decl):
                return {"kind": "interface", "type": decl.spelling}
            return {"kind": "structure", "type": self.decl_name(decl)}
        if t_canon.kind == ci.TypeKind.VOID:
            return {"kind": "void"}
        if t_canon.kind == ci.TypeKind.FUNCTIONPROTO:
            return {"kind": "function"}
        return None

    def value(self, t, sal, is_param):
        """Model value (kind and flags) for a parameter, member or result of type t with SAL text."""
        counted = bool(COUNT_SAL.search(sal))
        bytes_counted = bool(BYTES_SAL.search(sal))
        out = bool(OUT_SAL.search(sal))
        # Peel typedefs that name a kind directly (LPCWSTR, HANDLE, REFIID ...) before pointers.
        first = self.element(t)
        if first is not None and first["kind"] not in ("void", "interface", "function"):
            if first["kind"] in ("text", "wtext", "bytes", "object", "structure", "enumeration", "scalar"):
                v = dict(first)
                if counted and v["kind"] not in ("text", "wtext", "bytes"):
                    v["repeated"] = True
                return v
        canon = t.get_canonical()
        depth = 0
        inner = t
        while True:
            k = inner.kind
            if k in (ci.TypeKind.ELABORATED,):
                inner = inner.get_named_type()
                continue
            if k == ci.TypeKind.TYPEDEF:
                name = inner.get_declaration().spelling
                if name in NAMED and depth > 0:
                    break
                inner = inner.get_declaration().underlying_typedef_type
                continue
            if k in (ci.TypeKind.POINTER, ci.TypeKind.LVALUEREFERENCE):
                depth += 1
                inner = inner.get_pointee()
                continue
            if k in (ci.TypeKind.CONSTANTARRAY, ci.TypeKind.INCOMPLETEARRAY):
                depth += 1
                counted = True
                inner = inner.get_array_element_type()
                continue
            break
        elem = self.element(inner)
        del canon
        if elem is None:
            return {"kind": "omit", "reason": "no mapping for " + t.spelling}
        ek = elem["kind"]
        if ek == "function":
            return {"kind": "object"}
        if ek == "void":
            if depth >= 2:
                v = {"kind": "object"}
                if is_param:
                    v["returns_object"] = True
                return v
            return {"kind": "bytes"}
        if ek == "interface":
            v = {"kind": "object"}
            if depth >= 2:
                if counted:
                    v["repeated"] = True
                    if is_param:
                        v["object_array"] = True
                if is_param and out and not re.search(r"\bconst\s*\*", t.spelling.replace("* const", "*const")):
                    v["returns_object"] = True
            elif counted and depth == 1 and is_param:
                v["repeated"] = True
                v["object_array"] = True
            return v
        if ek == "scalar" and depth >= 1:
            canon_inner = inner.get_canonical().kind
            if canon_inner in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR) and depth == 1:
                return {"kind": "text"}
            if canon_inner == ci.TypeKind.WCHAR and depth == 1:
                return {"kind": "wtext"}
            if bytes_counted or (canon_inner == ci.TypeKind.UCHAR and depth == 1 and is_param):
                return {"kind": "bytes"}
        if ek == "object" and depth >= 1 and is_param and out:
            v = {"kind": "object", "returns_object": True}
            return v
        if depth >= 1 and bytes_counted:
            return {"kind": "bytes"}
        v = dict(elem)
        if depth >= 1 and counted:
            v["repeated"] = True
        return v

    # --- declarations ----------------------------------------------------------------------------

    def annotation_before(self, path, start, stop):
        text = self.source(path)[start:stop]
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        return re.sub(r"//[^\n]*", " ", text)

    def call(self, cursor, params, result_type, open_offset):
        path = cursor.location.file.name
        out = []
        prev = open_offset
        for p in params:
            sal = self.annotation_before(path, prev, p.extent.start.offset)
            prev = p.extent.end.offset
            v = {"name": p.spelling, "ctype": self.param_ctype(p)}
            v.update(self.value(p.type, sal, True))
            if v.get("returns_object") and v["ctype"] == "void**" and "_COM_Outptr" not in sal:
                del v["returns_object"]
            out.append(v)
        if result_type.spelling == "void":
            ret = {"ctype": "void", "kind": "none"}
        else:
            ret = {"ctype": normalise_ctype(result_type.spelling)}
            ret.update(self.value(result_type, "", False))
            if ret["kind"] == "object" and ret["ctype"] == "HANDLE":
                ret["returns_object"] = True
        return {"name": cursor.spelling, "return": ret, "params": out}

    def param_ctype(self, p):
        """The parameter's type as the header spells it (REFIID stays REFIID); arrays decay."""
        text = self.source(p.extent.start.file.name)[p.extent.start.offset:p.extent.end.offset]
        m = re.match(r"^(.*?)\s*\b" + re.escape(p.spelling) + r"\s*((?:\[[^\]]*\]\s*)*)$", text, re.S)
        if not m:
            return normalise_ctype(p.type.spelling)
        ctype = m.group(1) + ("*" if m.group(2) else "")
        return normalise_ctype(ctype)

    def method(self, m):
        params = [c for c in m.get_children() if c.kind == ci.CursorKind.PARM_DECL]
        # Search the parameter list's opening bracket from the method name on.
        text = self.source(m.location.file.name)
        open_offset = text.find("(", m.location.offset) + 1
        if m.location.file.name.endswith("d3d12shader.h"):
            # STDMETHOD(Name)(THIS_ ...): the list starts at the second bracket.
            open_offset = text.find("(", open_offset) + 1
            close = text.find("THIS", open_offset)
            if close >= 0 and close < (params[0].extent.start.offset if params else close + 1):
                open_offset = close + 5
        return self.call(m, params, m.result_type, open_offset)

    def structure(self, decl):
        members = []
        path = decl.location.file.name
        text = self.source(path)
        prev = text.find("{", decl.extent.start.offset) + 1
        pending_union = {}
        for c in decl.get_children():
            if c.kind in (ci.CursorKind.UNION_DECL, ci.CursorKind.STRUCT_DECL):
                group = self.structure(c)
                prev = c.extent.end.offset
                kind = "union" if c.kind == ci.CursorKind.UNION_DECL else "struct"
                entry = {kind: True, "name": None, "members": group}
                if c.is_anonymous():
                    members.append(entry)
                else:
                    pending_union[c.hash] = entry
                continue
            if c.kind != ci.CursorKind.FIELD_DECL:
                continue
            t = c.type
            under = t.get_named_type() if t.kind == ci.TypeKind.ELABORATED else t
            decl_hash = under.get_declaration().hash
            if decl_hash in pending_union:
                entry = pending_union.pop(decl_hash)
                entry["name"] = c.spelling
                members.append(entry)
                prev = c.extent.end.offset
                continue
            sal = self.annotation_before(path, prev, c.extent.start.offset)
            prev = c.extent.end.offset
            m = {"name": c.spelling}
            dims = []
            at = t
            while at.kind == ci.TypeKind.CONSTANTARRAY:
                dims.append(at.get_array_size())
                at = at.get_array_element_type()
            m["ctype"] = normalise_ctype(at.spelling)
            if dims:
                m["array"] = dims
            if len(dims) >= 2:
                m.update({"kind": "omit", "reason": "two-dimensional array"})
            elif dims:
                elem = self.value(at, "", False)
                if elem["kind"] == "scalar" and at.get_canonical().kind in (ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR):
                    elem = {"kind": "text"}
                elif elem["kind"] == "scalar" and at.get_canonical().kind == ci.TypeKind.WCHAR:
                    elem = {"kind": "wtext"}
                else:
                    elem["repeated"] = True
                m.update(elem)
            else:
                m.update(self.value(t, sal, False))
                if m["ctype"] == "LPVOID":
                    # A structure's LPVOID member travels as the pointer value, not as bytes.
                    m["kind"] = "object"
                count = COUNT_SAL.search(sal)
                if count and m.get("repeated"):
                    arg = sal[count.end():]
                    m["count"] = re.match(r"\s*([^)]*)\)", arg).group(1).strip()
            if c.is_bitfield():
                m["bits"] = c.get_bitfield_width()
            members.append(m)
        return members

    def enumeration(self, decl):
        values = []
        for c in decl.get_children():
            if c.kind == ci.CursorKind.ENUM_CONSTANT_DECL:
                v = c.enum_value
                if v >= 2 ** 31:
                    v -= 2 ** 32
                values.append([c.spelling, v])
        return values

    def top_level(self, cursor):
        for c in cursor.get_children():
            if c.kind in (ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL):
                yield from self.top_level(c)
            else:
                yield c

    def run(self):
        tu = self.parse()
        self.record_typedefs(tu)
        model = {}
        for folder in FOLDERS.values():
            package, api_id = PACKAGES[folder]
            model[folder] = {"folder": folder, "package": package,
                             "api": None if api_id is None else {"id": api_id, "name": package},
                             "interfaces": [], "functions": [], "structures": [], "enumerations": []}
        seen = set()
        interfaces = {}
        functions = {}
        for c in self.top_level(tu.cursor):
            if c.location.file is None:
                continue
            base = os.path.basename(c.location.file.name)
            folder = FOLDERS.get(base)
            if folder is None or not c.location.file.name.startswith(HEADERS):
                continue
            entry = model[folder]
            if c.kind in (ci.CursorKind.STRUCT_DECL, ci.CursorKind.CLASS_DECL) and c.is_definition():
                if self.is_interface(c):
                    methods = [self.method(m) for m in c.get_children()
                               if m.kind == ci.CursorKind.CXX_METHOD and m.is_virtual_method()]
                    bases = [b.type.spelling for b in c.get_children() if b.kind == ci.CursorKind.CXX_BASE_SPECIFIER]
                    methods = [m for m in methods if m["name"] not in ("QueryInterface", "AddRef", "Release")]
                    interfaces[(folder, c.spelling)] = (bases[0] if bases else None, methods)
                    continue
                name = self.decl_name(c)
                if not name or (folder, name) in seen or vintage.excluded_structure(name):
                    continue
                seen.add((folder, name))
                members = vintage.filter_members(name, self.structure(c))
                entry["structures"].append({"name": name, "members": members})
            elif c.kind == ci.CursorKind.ENUM_DECL and c.is_definition():
                name = self.decl_name(c)
                if not name or (folder, name) in seen or vintage.excluded_enumeration(name):
                    continue
                seen.add((folder, name))
                entry["enumerations"].append({"name": name,
                                              "enumerators": vintage.filter_enumerators(name, self.enumeration(c))})
            elif c.kind == ci.CursorKind.FUNCTION_DECL:
                params = [p for p in c.get_children() if p.kind == ci.CursorKind.PARM_DECL]
                text = self.source(c.location.file.name)
                open_offset = text.find("(", c.location.offset) + 1
                functions[(folder, c.spelling)] = self.call(c, params, c.result_type, open_offset)
        # The interfaces and free functions the schema knows, with their token indices: the checked-in model's.
        known = Model(MODEL_DIR)
        for folder in FOLDERS.values():
            kept = known.folders.get(folder, {})
            for listed in kept.get("interfaces", []):
                found = interfaces.get((folder, listed["name"]))
                if found is None:
                    raise SystemExit("interface %s not found in %s" % (listed["name"], folder))
                base, methods = found
                if len(methods) != len(listed["methods"]):
                    print("warning: %s declares %d methods, the model %d" % (
                        listed["name"], len(methods), len(listed["methods"])))
                model[folder]["interfaces"].append({"name": listed["name"], "index": listed["index"],
                                                    "base": base, "methods": methods})
            for listed in kept.get("functions", []):
                name = listed["name"]
                f = dict(functions[(folder, name)])
                out = {"name": f["name"], "index": listed["index"], "group": listed.get("group", 0)}
                out.update(f)
                out["name"] = name
                model[folder]["functions"].append(out)
        vintage.complete(model)
        return model


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "apimodel"))
    args = parser.parse_args()
    model = Extractor().run()
    for folder, data in model.items():
        path = os.path.join(args.out, folder + ".json")
        with open(path, "w") as f:
            json.dump(data, f, indent=2)
            f.write("\n")
        print("%s: %d interfaces, %d functions, %d structures, %d enumerations" % (
            folder, len(data["interfaces"]), len(data["functions"]), len(data["structures"]),
            len(data["enumerations"])))


if __name__ == "__main__":
    main()
