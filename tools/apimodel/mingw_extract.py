#!/usr/bin/env python3
"""Reads the widl-generated mingw-w64 headers: structures, enumerations, typedefs, interfaces, functions."""

import json
import os
import re
import sys

MINGW_INCLUDE = "/usr/x86_64-w64-mingw32/include"

# The headers whose declarations the DXGI, Direct3D 11 and compiler folders take.
HEADERS = ["dxgitype", "dxgi", "dxgi1_2", "dxgi1_3", "dxgi1_4", "dxgi1_5", "dxgi1_6", "dxgidebug",
           "d3d11", "d3d11_1", "d3d11_2", "d3d11_3", "d3d11_4", "d3d11on12", "d3dcompiler",
           "d3d11shader", "d3dcommon", "dxgicommon", "dxgiformat"]


def _strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    # Preprocessor lines (with continuations) carry no declarations we read; the IDL-only
    # blocks under "#if 0" stay, since the schema was generated from the IDL view.
    text = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    for macro in ("__C89_NAMELESSUNIONNAME", "__C89_NAMELESSSTRUCTNAME", "__C89_NAMELESS",
                  "DECLSPEC_UUID", "DECLSPEC_NOVTABLE"):
        text = re.sub(r"\b%s\d*\b" % macro, " ", text)
    return text


def _match_brace(text, start):
    """Index just past the brace that closes the one at text[start]."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    raise ValueError("unbalanced braces")


def _split_top(body, sep):
    parts, depth, cur = [], 0, []
    for c in body:
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        if c == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return parts


def normalize_ctype(ctype):
    """C type text in the header's own spelling: pointer stars attached, single blanks."""
    t = re.sub(r"\s+", " ", ctype).strip()
    t = re.sub(r"\s*\*\s*", "*", t)
    t = t.replace("*const", "* const")
    return t


def _parse_members(body):
    members = []
    pos = 0
    body = body.strip()
    while pos < len(body):
        m = re.match(r"\s*(union|struct)\s*(\w+)?\s*\{", body[pos:])
        if m:
            brace = pos + m.end() - 1
            end = _match_brace(body, brace)
            inner = _parse_members(body[brace + 1:end - 1])
            semi = body.index(";", end)
            name = body[end:semi].strip() or None
            group = {m.group(1): True, "name": name, "members": inner}
            members.append(group)
            pos = semi + 1
            continue
        semi = body.find(";", pos)
        if semi < 0:
            break
        decl = body[pos:semi].strip()
        pos = semi + 1
        if not decl:
            continue
        bits = None
        bm = re.match(r"(.*?)\s*:\s*(\d+)$", decl)
        if bm:
            decl, bits = bm.group(1), int(bm.group(2))
        dm = re.match(r"(.*?)([\w]+)\s*((?:\[[^\]]*\]\s*)*)$", decl, flags=re.S)
        if not dm:
            raise ValueError("cannot read member: " + decl)
        ctype, name, dims = dm.group(1), dm.group(2), dm.group(3)
        member = {"name": name, "ctype": normalize_ctype(ctype)}
        arr = re.findall(r"\[([^\]]*)\]", dims)
        if arr:
            member["array"] = arr
        if bits is not None:
            member["bits"] = bits
        members.append(member)
    return members


class EnumEval:
    """Evaluates enumerator expressions against every enumerator seen so far."""

    def __init__(self):
        self.values = {}

    def eval(self, expr):
        e = expr.strip()
        e = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\b", r"\1", e)

        def name(m):
            n = m.group(0)
            if n in self.values:
                return "(%d)" % self.values[n]
            raise KeyError(n)

        e = re.sub(r"\b[A-Za-z_]\w*\b", name, e)
        if not re.fullmatch(r"[\s0-9a-fA-FxX()|&<>~+\-*]+", e):
            raise ValueError("enumerator value: " + expr)
        return int(eval(e, {"__builtins__": {}}))  # noqa: S307 - only digits and operators remain


def to_i32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def _parse_params(text):
    text = text.strip()
    if text in ("", "void"):
        return []
    params = []
    for p in _split_top(text, ","):
        p = p.strip()
        m = re.match(r"(.*?)(\w+)\s*((?:\[[^\]]*\]\s*)*)$", p, flags=re.S)
        if not m:
            raise ValueError("cannot read parameter: " + p)
        ctype, name = m.group(1).strip(), m.group(2)
        if not ctype or ctype.endswith(("const", "struct")) and "*" not in ctype:
            # An unnamed parameter: the whole text is the type.
            ctype, name = p, None
        if m.group(3):
            ctype += "*"
        params.append({"name": name, "ctype": normalize_ctype(ctype)})
    return params


def parse_header(path, evaluator):
    return parse_text(open(path, encoding="latin-1").read(), evaluator)


def parse_text(text, evaluator):
    text = _strip(text)
    out = {"structures": [], "enumerations": [], "typedefs": {}, "interfaces": [], "functions": []}
    for m in re.finditer(r"\btypedef\s+(struct|enum|union)\s+(\w+)?\s*\{", text):
        kind, tag = m.group(1), m.group(2)
        brace = m.end() - 1
        end = _match_brace(text, brace)
        semi = text.index(";", end)
        names = [n.strip() for n in text[end:semi].split(",")]
        typedef_name = next((n for n in names if n and "*" not in n), tag)
        if typedef_name.endswith("Vtbl"):
            continue
        body = text[brace + 1:end - 1]
        if kind == "enum":
            enumerators, value = [], -1
            for item in _split_top(body, ","):
                item = item.strip()
                if not item:
                    continue
                if "=" in item:
                    n, expr = item.split("=", 1)
                    value = evaluator.eval(expr)
                else:
                    n = item
                    value += 1
                n = n.strip()
                evaluator.values[n] = value
                enumerators.append([n, to_i32(value)])
            out["enumerations"].append({"name": typedef_name, "tag": tag, "enumerators": enumerators})
        else:
            entry = {"name": typedef_name, "tag": tag, "members": _parse_members(body)}
            if kind == "union":
                entry["union"] = True
            out["structures"].append(entry)
        if tag and tag != typedef_name:
            out["typedefs"][tag] = typedef_name
    for m in re.finditer(r"\btypedef\s+(?:struct\s+|enum\s+)?(\w+)\s+(\w+)\s*;", text):
        if m.group(1) not in ("interface",):
            out["typedefs"][m.group(2)] = m.group(1)
    for m in re.finditer(r"MIDL_INTERFACE\(\"[^\"]*\"\)\s*(\w+)\s*(?::\s*public\s+(\w+))?\s*\{", text):
        brace = m.end() - 1
        end = _match_brace(text, brace)
        body = text[brace + 1:end - 1]
        methods = []
        for mm in re.finditer(r"virtual\s+(.*?)\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*(?:const\s*)?=\s*0\s*;",
                              body, flags=re.S):
            methods.append({"name": mm.group(2), "return": normalize_ctype(mm.group(1)),
                            "params": _parse_params(mm.group(3))})
        out["interfaces"].append({"name": m.group(1), "base": m.group(2), "methods": methods})
    for m in re.finditer(r"^\s*(HRESULT|UINT|void)\s+(?:WINAPI|__stdcall)\s+(\w+)\s*\((.*?)\)\s*;",
                         text, flags=re.S | re.M):
        try:
            params = _parse_params(m.group(3))
        except ValueError:
            params = None  # declared through macros or function pointers; the checked-in model keeps the call
        out["functions"].append({"name": m.group(2), "return": m.group(1), "params": params})
    return out


def extract(include=MINGW_INCLUDE, headers=HEADERS):
    evaluator = EnumEval()
    result = {}
    for h in headers:
        path = os.path.join(include, h + ".h")
        if os.path.exists(path):
            result[h] = parse_header(path, evaluator)
    return result


def main():
    data = extract()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w") as f:
            json.dump(data, f, indent=1)
    else:
        for h, d in data.items():
            print(h, "structs", len(d["structures"]), "enums", len(d["enumerations"]),
                  "interfaces", len(d["interfaces"]), "functions", len(d["functions"]))


if __name__ == "__main__":
    main()
