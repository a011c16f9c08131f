#!/usr/bin/env python3
"""Writes apimodel/<folder>.json for the DXGI, Direct3D 11 and compiler folders: structures and
enumerations from the mingw-w64 headers (plus data_supplement.h), calls from the describer tables."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mingw_extract  # noqa: E402
import tables_extract  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MODEL_DIR = os.path.join(ROOT, "apimodel")
SUPPLEMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data_supplement.h")

# folder: (package, API id or None, catalogue API name or None)
FOLDERS = {
    "dxgitype": ("DXGIType", None, None),
    "dxgi": ("DXGI", 2, "DXGI"),
    "dxgi1_2": ("DXGI1_2", 3, "DXGI1_2"),
    "dxgi1_3": ("DXGI1_3", 4, "DXGI1_3"),
    "dxgi1_4": ("DXGI1_4", 5, "DXGI1_4"),
    "dxgi1_5": ("DXGI1_5", 6, "DXGI1_5"),
    "dxgi1_6": ("DXGI1_6", 27, "DXGI1_6"),
    "dxgidebug": ("DXGIDebug", 7, "DXGIDebug"),
    "d3d11": ("D3D11", 12, "D3D11"),
    "d3d11_1": ("D3D11_1", 13, "D3D11_1"),
    "d3d11_2": ("D3D11_2", 14, "D3D11_2"),
    "d3d11_3": ("D3D11_3", 15, "D3D11_3"),
    "d3d11_4": ("D3D11_4", 16, "D3D11_4"),
    "d3d11on12": ("D3D11On12", 17, "D3D11On12"),
    "d3dcompiler": ("D3DCompiler", 21, "D3DCompiler"),
    "d3d11shader": ("D3D11Shader", 24, "D3D11Shader"),
}

# Declarations newer than the schema, which has no message for them.
LEFT_OUT = {"D3D11_TILE_MAPPING_FLAG", "D3D11_TILE_RANGE_FLAG", "D3D11_CHECK_MULTISAMPLE_QUALITY_LEVELS_FLAG",
            "D3D11_TILE_COPY_FLAG", "D3D11_SHADER_VERSION_TYPE", "DXGI_HDR_METADATA_HDR10",
            "DXGI_HDR_METADATA_HDR10PLUS"}

# mingw-w64 names that differ from the platform header's.
RENAMES = {"D3D11_UAV_FLAG": "D3D11_BUFFER_UAV_FLAG"}

# Where a supplemented declaration stands in its header: before the named declaration.
SUPPLEMENT_PLACES = {"D3D11_AES_CTR_IV": "D3D11_ENCRYPTED_BLOCK_INFO",
                     "D3D11_FILTER_REDUCTION_TYPE": "D3D11_TEXTURE_ADDRESS_MODE",
                     "D3D11_TEXTURECUBE_FACE": "D3D11_BUFFEREX_SRV_FLAG"}

# Bases of the interfaces that mingw-w64 does not declare (informational).
BASES = {"IDXGIInfoQueue": "IUnknown", "IDXGIDebug1": "IDXGIDebug", "ID3D11VideoDevice2": "ID3D11VideoDevice1",
         "ID3D11VideoContext3": "ID3D11VideoContext2", "ID3D11On12Device1": "ID3D11On12Device",
         "ID3D11ShaderReflection": "IUnknown", "ID3D11LibraryReflection": "IUnknown", "ID3D11Module": "IUnknown",
         "ID3D11ModuleInstance": "IUnknown", "ID3D11Linker": "IUnknown", "ID3D11FunctionLinkingGraph": "IUnknown"}

# Interface-id parameters of calls mingw-w64 lacks: the describer tables write "GUID" for them.
GUID_PARAM_TYPES = {("DXGIGetDebugInterface", "riid"): "REFIID", ("D3DReflectLibrary", "riid"): "REFIID",
                    ("GetD3D12Device", "riid"): "REFIID"}

# Calls whose outputs the platform header leaves unannotated, so the catalogue counts none.
NO_RETURNED_OBJECTS = {"DXGIGetDebugInterface"}

SCALARS = {
    "BOOL": "int32", "WINBOOL": "int32", "INT": "int32", "int": "int32", "LONG": "int32", "INT32": "int32",
    "DXGI_INFO_QUEUE_MESSAGE_ID": "int32",
    "UINT": "uint32", "UINT8": "uint32", "BYTE": "uint32", "USHORT": "uint32", "UINT16": "uint32",
    "UINT32": "uint32", "DWORD": "uint32", "ULONG": "uint32", "DXGI_USAGE": "uint32", "uint32_t": "uint32",
    "UCHAR": "uint32", "uint8_t": "uint32", "uint16_t": "uint32", "WORD": "uint32",
    "UINT64": "uint64", "SIZE_T": "uint64", "uint64_t": "uint64", "ULONGLONG": "uint64", "ULONG_PTR": "uint64",
    "LONGLONG": "int64", "INT64": "int64",
    "FLOAT": "float", "float": "float", "double": "double", "DOUBLE": "double",
}
HANDLES = {"HANDLE", "HWND", "HMODULE", "HMONITOR", "HDC"}
TYPEDEFS = {"REFIID": "GUID", "REFGUID": "GUID", "IID": "GUID", "DXGI_DEBUG_ID": "GUID", "LPCSTR": "const char*",
            "LPSTR": "char*", "LPCWSTR": "const WCHAR*", "LPWSTR": "WCHAR*", "LPCVOID": "const void*",
            "LPVOID": "void*", "D3D11_RECT": "RECT", "DXGI_RGBA": "D3DCOLORVALUE", "ID3DBlob": "ID3D10Blob",
            "APP_DEPRECATED_HRESULT": "HRESULT"}


class Types:
    """Every enumeration and structure name the model can reference, with the folders defining it."""

    def __init__(self):
        self.enums, self.structs, self.typedefs = {}, {}, dict(TYPEDEFS)

    def add(self, folder, kind, name):
        (self.enums if kind == "enum" else self.structs).setdefault(name, []).append(folder)

    def resolve(self, name):
        seen = set()
        while name in self.typedefs and name not in seen and name not in self.enums and name not in self.structs:
            seen.add(name)
            name = self.typedefs[name]
        return name


def split_ctype(ctype):
    """(base type, number of stars) of a C type text."""
    t = ctype.replace("const", " ").replace("struct ", " ")
    stars = t.count("*")
    return t.replace("*", " ").split()[0] if t.replace("*", " ").split() else "", stars


def base_kind(types, base, stars, form=""):
    """Kind description of a value of base type plus stars (arrays already taken apart)."""
    r = types.resolve(base)
    if "*" in r:  # a pointer typedef (LPCSTR, LPCVOID ...)
        b2, s2 = split_ctype(r)
        return base_kind(types, b2, stars + s2, form)
    if r in ("char", "CHAR"):
        return {"kind": "text"} if stars else {"kind": "scalar", "scalar": "int32"}
    if r in ("WCHAR", "wchar_t"):
        return {"kind": "wtext"} if stars else {"kind": "scalar", "scalar": "uint32"}
    if r == "void":
        if stars >= 2 or "unsigned" in form.lower() or "handle" in form.lower():
            return {"kind": "object"}
        return {"kind": "bytes"}
    if r in SCALARS:
        return {"kind": "scalar", "scalar": SCALARS[r]}
    if r in types.enums:
        return {"kind": "enumeration", "type": r}
    if r in types.structs:
        return {"kind": "structure", "type": r}
    if r in HANDLES or re.match(r"^I[A-Z][A-Za-z0-9]*$", r):
        return {"kind": "object"}
    raise KeyError("no mapping for C type " + base)


def classify_param(types, ctype, form):
    f = form.lower()
    base, stars = split_ctype(ctype)
    if "raw" in f:
        return {"kind": "bytes"}
    if "wide" in f:
        return {"kind": "wtext"}
    if "array" in f:
        m = re.search(r'array of (?:"\*[^"]*"\s*:\s*)?"([^"]+)"', form)
        elem = m.group(1) if m else base
        eb, es = split_ctype(elem)
        d = base_kind(types, eb, es, f)
        d["repeated"] = True
        return d
    if re.search(r"\b(text|string)\b", f):
        d = base_kind(types, base, stars)
        return d if d["kind"] in ("text", "wtext") else {"kind": "text"}
    if "struct" in f:
        r = types.resolve(base)
        if r not in types.structs:
            raise KeyError("unknown structure " + base)
        return {"kind": "structure", "type": r}
    return base_kind(types, base, stars, f)


def member_entry(types, m, table_member):
    # mingw-w64 spells a few types its own way; the platform header writes BOOL and LPCSTR.
    ctype = {"WINBOOL": "BOOL", "const char*": "LPCSTR"}.get(m["ctype"], m["ctype"])
    if m["name"] == "DefaultValue" and ctype == "void*":
        ctype = "LPVOID"  # the shader-variable description writes LPVOID
    form = ""
    if table_member and table_member.get("ctype"):
        ctype = table_member["ctype"]
        form = table_member.get("form") or ""
    out = {"name": m["name"], "ctype": ctype}
    dims = m.get("array")
    if dims:
        out["array"] = [int(d) if d.isdigit() else d for d in dims]
    if "bits" in m:
        out["bits"] = m["bits"]
    base, stars = split_ctype(m["ctype"])
    if dims and len(dims) > 1:
        out.update({"kind": "omit", "reason": "two-dimensional array"})
        return out
    f = form.lower()
    if dims:
        d = base_kind(types, base, stars)
        if d["kind"] == "scalar" and base in ("WCHAR",):
            d = {"kind": "wtext"}
        elif d["kind"] == "scalar" and base in ("char", "CHAR"):
            d = {"kind": "text"}
        else:
            d["repeated"] = True
        out.update(d)
        return out
    if stars and ("array" in f):
        d = base_kind(types, base, stars - 1 if stars > 1 else 0, f)
        if base == "void" or types.resolve(base) == "void":
            d = {"kind": "bytes"}
        d["repeated"] = True
        out.update(d)
        return out
    if "raw" in f:
        out["kind"] = "bytes"
        return out
    r = types.resolve(base)
    if stars and r not in ("void", "char", "CHAR", "WCHAR") and "*" not in r:
        inner = base_kind(types, base, 0)
        if inner["kind"] == "object" and stars >= 2:
            inner["repeated"] = True  # an array of interface pointers
        out.update(inner)
        return out
    out.update(base_kind(types, base, stars, f))
    return out


# Element counts of the pointer-array members whose count is not named after them.
COUNT_MEMBERS = {"ppResourceList": "ResourceCount", "ppPastSurfaces": "PastFrames",
                 "ppFutureSurfaces": "FutureFrames", "ppPastSurfacesRight": "PastFrames",
                 "ppFutureSurfacesRight": "FutureFrames", "pSubSampleMappingBlock": "SubSampleMappingCount",
                 "pCategoryList": "NumCategories", "pSeverityList": "NumSeverities", "pIDList": "NumIDs"}


def find_count_member(members, name):
    if name in COUNT_MEMBERS:
        return COUNT_MEMBERS[name]
    stem = re.sub(r"^p+", "", name)
    names = [m.get("name") for m in members if "name" in m and m.get("name")]
    for cand in ("Num" + stem, stem + "Count", "Num" + stem.rstrip("s") + "s"):
        if cand in names:
            return cand
    return None


def build_members(types, members, table_members, all_members):
    out = []
    tm = {t["name"]: t for t in (table_members or [])}
    for m in members:
        if "members" in m:
            g = {k: m[k] for k in ("union", "struct") if k in m}
            g["name"] = m.get("name")
            g["members"] = build_members(types, m["members"], table_members, all_members)
            out.append(g)
            continue
        e = member_entry(types, m, tm.get(m["name"]))
        if e.get("repeated") and "array" not in e:
            c = find_count_member(all_members, m["name"])
            if c:
                e["count"] = c
        out.append(e)
    return out


def flat_members(members):
    for m in members:
        if "members" in m:
            yield from flat_members(m["members"])
        else:
            yield m


def read_token_list():
    """Interface index lists of the token document: API id -> [(index, interface or None, count)]."""
    marker = "The full list gives each group"
    text = next(t for t in (open(p, encoding="utf-8").read() for p in tables_extract.doc_files()) if marker in t)
    start = text.index(marker)
    lists = {}
    for line in text[start:].split("\n"):
        m = re.match(r"^- (\w+) \((\d+)\): (.*)\.$", line)
        if not m:
            if lists and line.startswith("Method indices"):
                break
            continue
        groups = []
        for g in m.group(3).split("; "):
            gm = re.match(r"^(\d+) (?:`(\w+)`|free functions) \((\d+)\)$", g)
            groups.append((int(gm.group(1)), gm.group(2), int(gm.group(3))))
        lists[int(m.group(2))] = {"name": m.group(1), "groups": groups}
    return lists


def load_supplement():
    text = open(SUPPLEMENT, encoding="utf-8").read()
    parts = re.split(r"^@folder (\w+)\s*$", text, flags=re.M)
    return {parts[i]: parts[i + 1] for i in range(1, len(parts), 2)}


def main():
    mingw = mingw_extract.extract()
    supplement = {}
    evaluator = mingw_extract.EnumEval()
    for h in mingw.values():
        for e in h["enumerations"]:
            for n, v in e["enumerators"]:
                evaluator.values[n] = v
    for folder, text in load_supplement().items():
        supplement[folder] = mingw_extract.parse_text(text, evaluator)

    types = Types()
    for name in ("GUID", "LUID", "RECT", "POINT", "SIZE", "SECURITY_ATTRIBUTES", "LARGE_INTEGER"):
        types.add("windows", "struct", name)  # the windows folder's own structures
    types.add("windows", "enum", "HRESULT")
    for folder in ("windows", "d3dcommon", "dxgiformat", "dxgicommon", "d3d12", "d3d12shader", "d3d12sdklayers"):
        path = os.path.join(MODEL_DIR, folder + ".json")
        if os.path.exists(path):
            d = json.load(open(path))
            for s in d["structures"]:
                if folder not in types.structs.get(s["name"], []):
                    types.add(folder, "struct", s["name"])
            for e in d["enumerations"]:
                if folder not in types.enums.get(e["name"], []):
                    types.add(folder, "enum", e["name"])
    for h, d in list(mingw.items()) + [(k, v) for k, v in supplement.items()]:
        types.typedefs.update({k: v for k, v in d["typedefs"].items() if k != v})
        if h not in FOLDERS and h not in ("d3dcommon", "dxgicommon", "dxgiformat"):
            continue
        for s in d["structures"]:
            types.add(h, "struct", RENAMES.get(s["name"], s["name"]))
        for e in d["enumerations"]:
            types.add(h, "enum", RENAMES.get(e["name"], e["name"]))
    for old, new in RENAMES.items():
        types.typedefs[old] = new

    calls, table_structs, problems = tables_extract.extract()
    token_lists = read_token_list()
    mingw_ifaces = {i["name"]: i for h in mingw.values() for i in h["interfaces"]}
    mingw_funcs = {f["name"]: f for h in mingw.values() for f in h["functions"]}
    notes = []

    def guid_ctype(owner, call, idx, pname):
        src = mingw_ifaces.get(owner, {}).get("methods") if owner else None
        params = None
        if src is not None:
            params = next((m["params"] for m in src if m["name"] == call), None)
        elif owner is None and call in mingw_funcs:
            params = mingw_funcs[call]["params"]
        if params and idx < len(params) and params[idx]["ctype"] in ("REFIID", "REFGUID", "GUID", "IID"):
            return params[idx]["ctype"]
        if (call, pname) in GUID_PARAM_TYPES:
            return GUID_PARAM_TYPES[(call, pname)]
        notes.append("no header type for GUID parameter %s::%s %s; REFIID assumed" % (owner, call, pname))
        return "REFIID"

    def build_call(owner, tok, entry):
        has_iid = any(p["ctype"] == "GUID" and "struct" in p["form"] for p in entry["params"])
        params = []
        for i, p in enumerate(entry["params"]):
            ctype = p["ctype"]
            if ctype == "GUID" and "struct" in p["form"]:
                ctype = guid_ctype(owner, entry["name"], i, p["name"])
            d = {"name": p["name"], "ctype": ctype}
            try:
                d.update(classify_param(types, p["ctype"], p["form"]))
            except KeyError as e:
                notes.append("%s::%s %s: %s (%s)" % (owner, entry["name"], p["name"], e, entry["source"]))
                d["kind"] = "UNRESOLVED"
            base, stars = split_ctype(ctype)
            if d["kind"] == "object" and entry["name"] not in NO_RETURNED_OBJECTS:
                rb = types.resolve(base)
                is_iface = bool(re.match(r"^I[A-Z]", rb)) and rb not in HANDLES
                out_ptr = stars >= 2 and "* const*" not in ctype.replace(" const*", "* const*") and \
                    not ctype.endswith("* const*")
                if ctype in ("LPVOID*",):
                    out_ptr, is_iface = True, True
                if out_ptr and (is_iface or (rb == "void" and has_iid)):
                    d["returns_object"] = True
                if stars >= 1 and rb in HANDLES:
                    d["returns_object"] = True
            if d.get("repeated") and d["kind"] == "object" and re.match(r"^I[A-Z]", types.resolve(base)):
                d["object_array"] = True
            params.append(d)
        r = entry["return"]
        if r["ctype"] == "void":
            ret = {"ctype": "void", "kind": "none"}
        elif r["ctype"] in ("HRESULT", "APP_DEPRECATED_HRESULT"):
            ret = {"ctype": r["ctype"], "kind": "enumeration", "type": "HRESULT"}
        else:
            ret = {"ctype": r["ctype"]}
            ret.update(base_kind(types, *split_ctype(r["ctype"]), form=r["form"]))
            ret.pop("repeated", None)
            if r["ctype"] == "HANDLE":
                ret["returns_object"] = True
        return {"name": entry["name"], "return": ret, "params": params}

    by_api = {}
    for tok, entry in calls.items():
        by_api.setdefault(tok & 0xFFFF, {}).setdefault((tok >> 16) & 0xFFFF, {})[(tok >> 32) & 0xFFFF] = (tok, entry)

    for folder, (package, api_id, api_name) in FOLDERS.items():
        model = {"folder": folder, "package": package,
                 "api": {"id": api_id, "name": api_name} if api_id is not None else None,
                 "interfaces": [], "functions": [], "structures": [], "enumerations": []}
        if api_id is not None:
            groups = by_api.get(api_id, {})
            for index, iface, count in token_lists[api_id]["groups"]:
                methods = groups.get(index, {})
                if iface is not None and sorted(methods) != list(range(len(methods))):
                    notes.append("%s group %d: method indices not contiguous" % (folder, index))
                if iface is None:
                    for mi in sorted(methods):
                        tok, entry = methods[mi]
                        c = build_call(None, tok, entry)
                        fn = {"name": c["name"], "index": mi, "group": index}
                        fn.update({k: c[k] for k in ("return", "params")})
                        model["functions"].append(fn)
                    continue
                base = mingw_ifaces[iface]["base"] if iface in mingw_ifaces else BASES.get(iface)
                ms = [build_call(iface, *methods[mi]) for mi in sorted(methods)]
                model["interfaces"].append({"name": iface, "index": index, "base": base, "methods": ms})
        sources = []
        if folder in mingw:
            sources.append(mingw[folder])
        if folder in supplement:
            sources.append(supplement[folder])
        for src in sources:
            for s in src["structures"]:
                name = RENAMES.get(s["name"], s["name"])
                if name in LEFT_OUT:
                    continue
                tm = table_structs.get(name)
                flat = list(flat_members(s["members"]))
                try:
                    members = s["members"]
                    if s.get("union"):
                        # A union typedef: every member is an alternative of one anonymous union.
                        members = [{"union": True, "name": None, "members": members}]
                    entry = {"name": name, "members": build_members(types, members, tm, flat)}
                    anon = [g for g in entry["members"] if g.get("union") and g.get("name") is None]
                    for g in anon[:-1]:
                        # The capture keeps only the last of several anonymous unions (the two
                        # buffer-view descriptions carry NumElements and ElementWidth alone).
                        g["members"] = [{"name": m["name"], "ctype": m["ctype"], "kind": "omit",
                                         "reason": "an earlier anonymous union of the structure"}
                                        for m in g["members"]]
                except KeyError as e:
                    notes.append("structure %s: %s" % (name, e))
                    entry = {"name": name, "members": []}
                model["structures"].append(entry)
            for e in src["enumerations"]:
                name = RENAMES.get(e["name"], e["name"])
                if name in LEFT_OUT:
                    continue
                model["enumerations"].append({"name": name, "enumerators": e["enumerators"]})
        for key in ("structures", "enumerations"):
            items = model[key]
            for name, before in SUPPLEMENT_PLACES.items():
                names = [x["name"] for x in items]
                if name in names and before in names:
                    item = items.pop(names.index(name))
                    items.insert([x["name"] for x in items].index(before), item)
        if folder == "dxgi":
            # The adapter descriptions of dxgi.h name the header's own LUID.
            for s in model["structures"]:
                for m in flat_members(s["members"]):
                    if m.get("type") == "LUID":
                        m["folder"] = "dxgi"
        with open(os.path.join(MODEL_DIR, folder + ".json"), "w") as f:
            json.dump(model, f, indent=2)
            f.write("\n")
    for n in notes + problems:
        print("note:", n, file=sys.stderr)


if __name__ == "__main__":
    main()
