"""Rows of the debug-layer, info-queue, compiler, shader-reflection and D3D11 object, context and video
call describers, read from the call tables of the describer documents (Token | Call | Argument nodes |
"return_value"), bound to the message fields of the API model and checked against its parameters.

Writes apimodel/describe/<folder>_<family>.json for the folders in FILES.
"""
import json
import os
import re

from apimodel import field_name  # noqa: E402
from tables_extract import split_top, tables  # noqa: E402

# The family's file per API model folder.
FILES = {"d3d12sdklayers": "d3d12sdklayers_calls", "d3dcompiler": "d3dcompiler_calls",
         "d3d11shader": "d3d11shader_calls", "d3d12shader": "d3d12shader_calls", "d3d11": "d3d11_context_video"}
TABLES = ('Token | Call | Argument nodes | "return_value"', 'Token | Call | "pDesc" C type | Structure describer',
          'Token | Call | Argument nodes | "self" C type (unsigned) | "return_value"')
NODE_RE = re.compile(r'^"([^"]+)":\s*"([^"]+)"\s*(.*)$', re.S)
RETURN_RE = re.compile(r'^"([^"]+)"\s*(.*)$', re.S)


def form_term(form):
    """The describer model's term for a form of the call tables (unsigned, enum text (`F`), array of ...)."""
    form = form.strip()
    m = re.match(r'^array of "([^"]+)"\s*(.*)$', form, re.S)
    if m:
        return "array:" + form_term(m.group(2))[0], m.group(1)
    simple = {"unsigned": "U", "signed": "S", "float": "F", "enum": "enum", "HRESULT": "enum", "string": "T",
              "wide string": "W", "raw": "raw", "name sibling": "name_row", "no value": "none",
              "HRESULT text": "text:FormatHResult"}
    if form in simple:
        return simple[form], None
    m = re.match(r"^enum text \(`(Format\w+)`\)$", form)
    if m:
        return "text:" + m.group(1), None
    m = re.match(r"^struct \(`(Describe\w+)`", form)
    if m:
        return "struct:" + m.group(1), None
    raise ValueError("unknown form: " + form)


def parse_nodes(text):
    if text.strip() == "none":
        return []
    out = []
    for item in split_top(text):
        m = NODE_RE.match(item.strip())
        if not m:
            raise ValueError("cannot read node: " + item)
        term, elem = form_term(m.group(3))
        node = {"name": m.group(1), "ctype": m.group(2), "term": term}
        if elem:
            node["element"] = elem
        out.append(node)
    return out


def parse_return(text):
    m = RETURN_RE.match(text.strip())
    if not m:
        raise ValueError("cannot read return value: " + text)
    return {"name": "return_value", "ctype": m.group(1), "term": form_term(m.group(2))[0]}


def read_rows(path):
    """(tokens, call names, nodes without "self", return node) of every row of the family's call tables."""
    rows = []
    for header_cells, c, _ in tables(open(path, encoding="utf-8").read().split("\n")):
        header = " | ".join(header_cells)
        if not any(header.startswith(t) for t in TABLES):
            continue
        tokens = [int(t, 16) for t in re.findall(r"0x[0-9a-fA-F]+", c[0])]
        calls = re.findall(r"`([\w:]+)`", c[1])
        if header.startswith(TABLES[1]):
            nodes = [{"name": "pDesc", "ctype": c[2].strip('"'), "term": form_term("struct (" + c[3] + ")")[0]}]
            ret = {"name": "return_value", "ctype": "void", "term": "none"}
        else:
            nodes = parse_nodes(c[2])
            ret = parse_return(c[-1])
        rows.append((tokens, calls, nodes, ret))
    return rows


def element_type(ctype):
    t = re.sub(r"\bconst\b", "", ctype).replace("*", "")
    return " ".join(t.split())


def bind(call, iface, nodes, ret, where, problems):
    """Gives each node its message field; reports nodes that disagree with the model's parameters."""
    params = call["params"]
    out = []
    pi = 0
    for n in nodes:
        node = {"name": n["name"], "ctype": n["ctype"]}
        if n["term"] == "name_row":
            node["field"] = out[-1]["field"]
        else:
            p = params[pi] if pi < len(params) else None
            pi += 1
            if p is None or p["name"] != n["name"]:
                problems.append("%s: node %s where the header declares %s" % (where, n["name"], p and p["name"]))
                continue
            node["field"] = field_name(p["name"])
            repeated = bool(p.get("repeated"))
            if repeated != n["term"].startswith("array:"):
                problems.append("%s: %s is %s but its field is %srepeated" % (
                    where, n["name"], n["term"], "" if repeated else "not "))
            if n.get("element") and element_type(n["ctype"]) != n["element"]:
                problems.append("%s: %s elements are %s, not %s" % (where, n["name"], n["element"],
                                                                    element_type(n["ctype"])))
            kind = p["kind"]
            base = n["term"].split(":", 1)[1] if repeated and ":" in n["term"] else n["term"]
            if base == "raw" and kind != "bytes" or base == "T" and kind != "text" or base == "W" and kind != "wtext":
                problems.append("%s: %s is %s, its field is %s" % (where, n["name"], base, kind))
            if (base == "enum" or base.startswith("text:")) and kind != "enumeration":
                problems.append("%s: %s is %s, its field is %s" % (where, n["name"], base, kind))
        node["term"] = n["term"]
        out.append(node)
    for p in params[pi:]:
        problems.append("%s: parameter %s has no node" % (where, p["name"]))
    if iface:
        out.append({"name": "self", "ctype": iface["name"] + "*", "field": "_self", "term": "U"})
    r = dict(ret)
    if call["return"]["kind"] != "none":
        r["field"] = "_return_value"
    elif r["term"] != "none":
        problems.append("%s: return_value is %s for a void call" % (where, r["term"]))
    out.append({k: r[k] for k in ("name", "ctype", "field", "term") if k in r})
    return out


def run(model, paths, root, write):
    """Extracts, checks and (with write) writes the family's rows; returns the problems found."""
    problems = []
    by_token = {t: (folder, iface, call) for folder, iface, call, t in model.calls() if folder in FILES}
    out = {f: [] for f in FILES}
    seen = set()
    for path in paths:
        for tokens, calls, nodes, ret in read_rows(path):
            if len(tokens) != len(calls):
                problems.append("%s: %d tokens for %d calls" % (calls, len(tokens), len(calls)))
                continue
            first = min(tokens)
            if first not in by_token:
                problems.append("0x%X is no call of the model" % first)
                continue
            f0, i0, c0 = by_token[first]
            describer = "Describe" + ((i0["name"] + "_") if i0 else "") + c0["name"]
            for token, name in zip(tokens, calls):
                if token not in by_token:
                    problems.append("0x%X is no call of the model" % token)
                    continue
                folder, iface, call = by_token[token]
                display = (iface["name"] + "::" if iface else "") + call["name"]
                if name.split("::")[-1] != call["name"] or "::" in name and name != display:
                    problems.append("0x%X is %s, the table says %s" % (token, display, name))
                if token in seen:
                    problems.append("0x%X has two rows" % token)
                seen.add(token)
                where = "%s 0x%X" % (display, token)
                out[folder].append({"token": "0x%X" % token, "call": display, "describer": describer,
                                    "nodes": bind(call, iface, nodes, ret, where, problems)})
    for folder, rows in sorted(out.items()):
        rows.sort(key=lambda r: int(r["token"], 16))
        print("%s: %d calls (%s)" % (folder, len(rows), FILES[folder]))
        if write and rows:
            data = {"folder": folder, "calls": rows}
            text = json.dumps(data, indent=2)
            text = re.sub(r'\{\s+("name": [^{}\[\]]*?)\s+\}',
                          lambda m: "{" + re.sub(r",\s+", ", ", m.group(1)) + "}", text)
            with open(os.path.join(root, "apimodel", "describe", FILES[folder] + ".json"), "w") as f:
                f.write(text + "\n")
    return problems
