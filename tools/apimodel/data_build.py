#!/usr/bin/env python3
"""Refreshes apimodel/<folder>.json for the DXGI, Direct3D 11 and compiler folders: structures and
enumerations from the mingw-w64 headers (plus data_supplement.h); the calls and the member forms already in
the checked-in files are kept, the checked-in model being their one source."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mingw_extract  # noqa: E402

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


def member_entry(types, m, kept_member):
    # mingw-w64 spells a few types its own way; the platform header writes BOOL and LPCSTR.
    ctype = {"WINBOOL": "BOOL", "const char*": "LPCSTR"}.get(m["ctype"], m["ctype"])
    if m["name"] == "DefaultValue" and ctype == "void*":
        ctype = "LPVOID"  # the shader-variable description writes LPVOID
    form = ""
    if kept_member and kept_member.get("ctype"):
        ctype = kept_member["ctype"]
        form = kept_member.get("form") or ""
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


def build_members(types, members, kept_members, all_members):
    out = []
    tm = {t["name"]: t for t in (kept_members or [])}
    for m in members:
        if "members" in m:
            g = {k: m[k] for k in ("union", "struct") if k in m}
            g["name"] = m.get("name")
            g["members"] = build_members(types, m["members"], kept_members, all_members)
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


def kept_member_forms(kept):
    """Structure name -> [{name, ctype, form}] of the members a checked-in model file already lists: their C
    type text and whether a pointer member is an array or raw bytes survive a refresh."""
    out = {}
    for s in kept.get("structures", []):
        rows = []
        for m in flat_members(s["members"]):
            form = ""
            if m.get("kind") == "bytes":
                form = "raw"
            elif m.get("repeated") and "array" not in m:
                form = "array"
            rows.append({"name": m["name"], "ctype": m["ctype"], "form": form})
        out[s["name"]] = rows
    return out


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

    notes = []
    for folder, (package, api_id, api_name) in FOLDERS.items():
        path = os.path.join(MODEL_DIR, folder + ".json")
        kept = json.load(open(path)) if os.path.exists(path) else {}
        model = {"folder": folder, "package": package,
                 "api": {"id": api_id, "name": api_name} if api_id is not None else None,
                 "interfaces": kept.get("interfaces", []), "functions": kept.get("functions", []),
                 "structures": [], "enumerations": []}
        kept_forms = kept_member_forms(kept)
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
                tm = kept_forms.get(name)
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
    for n in notes:
        print("note:", n, file=sys.stderr)


if __name__ == "__main__":
    main()
