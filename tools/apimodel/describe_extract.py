#!/usr/bin/env python3
"""Maintainers' extraction of the describer model (apimodel/describe/*.json) from the node lists of the
describer documents, checked against the API model: every parameter and member appears, in declaration
order, with the header's C type (interface identifiers typed "GUID").

Usage: APIMODEL_DOCS=<folder of the design documents> describe_extract.py [--write]
Without --write it only reports. The build never runs it; the generator reads what it wrote.
Only the families whose node lists this script understands are extracted; the others stay pending
(apimodel/describe/pending.json) until their rows are added.
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "gen"))
from apimodel import Model, field_name  # noqa: E402
from tables_extract import cells, doc_files, split_top  # noqa: E402
from describe_families import d3d12_calls  # noqa: E402
from describe_families import debug_compiler_d3d11  # noqa: E402

TOKEN_RE = re.compile(r"^0x[0-9A-Fa-f]+$")
# "name" "ctype" rest   |   "name" rest
NODE_RE = re.compile(r'^"([^"]+)"(?:\s+"([^"]+)")?\s*(.*)$', re.S)
KIND = {"U": "U", "S": "S", "T": "T", "none": "none"}


def header_ctype(ctype):
    return "GUID" if ctype in ("REFIID", "REFGUID") else ctype


def read_tables(lines):
    """(header, rows) for every table."""
    out, header, rows = [], None, []
    for line in lines + [""]:
        c = cells(line)
        if c is None:
            if header:
                out.append((header, rows))
            header, rows = None, []
        elif re.fullmatch(r"\|[-:| ]+\|", line.strip()):
            continue
        elif header is None:
            header = c
        else:
            rows.append(c)
    return out


def parse_node(item, last_ctype):
    """One node text -> {name, ctype, term}; term as written (U, S, T, W, none, raw, guid, struct:X ...)."""
    item = item.strip()
    m = NODE_RE.match(item)
    if not m:
        raise ValueError("cannot read node: " + item)
    name, ctype, rest = m.group(1), m.group(2), m.group(3).strip()
    ctx = "(ctx" in rest
    describer = re.search(r"`(Describe\w+)`", rest)
    if name.endswith(" (Name)"):
        return {"name": name, "ctype": "ID3D12Resource*", "term": "name_row"}
    if ctype is None:
        ctype = last_ctype.get(name)
        if ctype is None:
            raise ValueError("no C type for " + name)
    if "{raw data}" in rest:
        term = "raw"
    elif describer:
        term = "struct:" + describer.group(1)
    elif rest.startswith("with the members of") or rest.startswith("with its members"):
        term = "struct:Describe" + re.sub(r"[^\w]", "", ctype.replace("const ", ""))
    elif ctype == "GUID":
        term = "guid"
    elif rest.startswith("none"):
        term = "none"
    elif rest.startswith("T"):
        term = "W" if "W" in ctype else "T"
    elif rest[:1] in ("U", "S"):
        term = rest[:1]
    elif rest.startswith("(same describer)"):
        term = None  # filled from the earlier node of the same type
    elif ctype == "D3D12_CPU_DESCRIPTOR_HANDLE":
        term = "struct:DescribeD3D12_CPU_DESCRIPTOR_HANDLE"
    else:
        raise ValueError("no rendering for " + item)
    node = {"name": name, "ctype": ctype, "term": term}
    if ctx:
        node["context"] = True
    return node


def expand_names(item):
    """ "DstX", "DstY", "DstZ" "UINT" U  ->  three items."""
    m = re.match(r'^((?:"\w+",\s*)+"\w+")\s+("[^"]+".*)$', item, re.S)
    if not m:
        return [item]
    return ['"%s" %s' % (n, m.group(2)) for n in re.findall(r'"(\w+)"', m.group(1))]


def parse_nodes(text, last_ctype, by_ctype):
    nodes = []
    for item in split_top(text):
        item = re.sub(r"\(one element\)|\(the [^)]*\)|\(both [^)]*\)|\(UTF-16[^)]*\)", "", item).strip()
        # A description written by another structure's describer.
        item = re.sub(r',\s*whose members\s+(`\w+`)(\s*\(ctx\))? writes,.*$', r' \1\2', item, flags=re.S)
        for one in expand_names(item):
            node = parse_node(one, last_ctype)
            if node["term"] is None:
                node["term"] = by_ctype[node["ctype"]]["term"]
                if by_ctype[node["ctype"]].get("context"):
                    node["context"] = True
            last_ctype[node["name"]] = node["ctype"]
            if node["term"] != "name_row":
                by_ctype.setdefault(node["ctype"], node)
            nodes.append(node)
    return nodes


def extract(paths):
    tokens = {}  # call display name -> [(token, describer)]
    rows = {}  # call display name -> nodes
    structures = {}
    problems = []
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for header, body in read_tables(text.split("\n")):
            if header[:4] == ["token", "API (id), group, method", "call", "describer"]:
                for r in body:
                    call = r[2].strip("`").split("::")[-1]
                    describer = re.search(r"`(\w+)`", r[3]).group(1)
                    tokens.setdefault(call, []).append((int(r[0], 16), describer))
            elif header == ["call", "nodes"]:
                for r in body:
                  try:
                    for call in re.findall(r"`?([\w:]+)`?(?:,|$)", r[0]):
                        call = call.split("::")[-1]
                        node_text = r[1]
                        m = re.match(r"^as (\w+), with (.*)$", node_text)
                        if m:
                            base = [dict(n) for n in rows[m.group(1)]]
                            repl = parse_nodes(m.group(2), {}, {})[0]
                            base = [repl if n["name"] == repl["name"] else n for n in base]
                            rows[call] = base
                        else:
                            rows[call] = parse_nodes(node_text, {}, {})
                  except (ValueError, KeyError) as e:
                    problems.append("%s: %s: %s" % (os.path.basename(path), r[0], e))
            elif header[:2] == ["method", "call"] and header[2].startswith('nodes after "pExtensionContext"'):
                last, by = {}, {}  # a later row may name a node by its name alone
                for r in body:
                    method, call = int(r[0]), r[1]
                    nodes = [] if method < 3 else [{"name": "pExtensionContext", "ctype": "ExtensionContext*",
                                                    "term": "struct:DescribeExtensionContext"}]
                    nodes += parse_nodes(r[2], last, by)
                    ret = r[3].strip()
                    nodes.append({"name": "return_value", "ctype": ret, "term": "S" if ret == "HRESULT" else "none"})
                    rows["vrx12ext_" + call] = nodes
                    tokens.setdefault("vrx12ext_" + call, []).append(
                        ((method << 32) | 0x1C, "Describevrx12ext_" + call))
        for m in re.finditer(r"The `(\w+)` members are written by its structure describer[^:]*:\s*([^.]*)\.", text):
            structures[m.group(1)] = parse_nodes(m.group(2).replace(", ", "; "), {}, {})
        for m in re.finditer(r'^\| (D3D12_GPU_\w+) \(captured as [^)]*\) \| children "(\w+)" \("([^"]+)"\) and '
                             r'"(\w+)" \("([^"]+)"\), Unsigned \|', text, re.M):
            structures[m.group(1)] = [{"name": m.group(2), "ctype": m.group(3), "term": "U"},
                                      {"name": m.group(4), "ctype": m.group(5), "term": "U"}]
    return tokens, rows, structures, problems


def check_and_bind(model, folder, call, nodes, problems, where):
    """Gives each node its message field and the model's value kind; reports disagreements."""
    params = list(call["params"])
    expect = [p for p in params]
    out = []
    pi = 0
    for n in nodes:
        node = dict(n)
        if n["term"] == "name_row":
            base = n["name"][:-len(" (Name)")]
            node["field"] = "_self" if base == "self" else field_name(base)
        elif n["name"] == "return_value":
            node["field"] = "_return_value" if call["return"]["kind"] != "none" else None
            if header_ctype(call["return"]["ctype"]) != n["ctype"]:
                problems.append("%s: return_value is %s, the header says %s" % (where, n["ctype"], call["return"]["ctype"]))
            if call["return"]["kind"] == "enumeration" and n["term"] == "S":
                node["term"] = "enum"
        elif n["name"] == "self" and not any(p["name"] == "self" for p in params):
            node["field"] = "_self"
        else:
            if pi >= len(expect) or expect[pi]["name"] != n["name"]:
                problems.append("%s: node %s where the header declares %s" % (
                    where, n["name"], expect[pi]["name"] if pi < len(expect) else "nothing"))
                out.append(node)
                continue
            p = expect[pi]
            pi += 1
            if header_ctype(p["ctype"]) != n["ctype"]:
                problems.append("%s: %s is %s, the header says %s" % (where, n["name"], n["ctype"], p["ctype"]))
            node["field"] = field_name(p["name"])
            if p["kind"] == "enumeration" and n["term"] == "S":
                node["term"] = "enum"
            if p.get("repeated") and n["term"] not in ("none",):
                node["term"] = "array:" + n["term"]
        node = {k: node[k] for k in ("name", "ctype", "field", "term", "context") if k in node and node[k] is not None}
        out.append(node)
    for p in expect[pi:]:
        problems.append("%s: parameter %s has no node" % (where, p["name"]))
    return out


def main():
    write = "--write" in sys.argv
    model = Model(os.path.join(ROOT, "apimodel"), os.path.join(ROOT, "src", "schema"))
    tokens, rows, structures, problems = extract(doc_files())
    problems += d3d12_calls.extract(model, doc_files(), check_and_bind, ROOT, write)
    problems += debug_compiler_d3d11.run(model, doc_files(), ROOT, write)
    by_folder = {}
    for folder, iface, call, token in model.calls():
        key = ("vrx12ext_" + call["name"]) if folder == "vrx12ext" else call["name"]
        if key not in rows:
            continue
        found = [d for t, d in tokens.get(key, []) if t == token]
        if not found:
            continue
        where = "%s 0x%X" % ((iface["name"] + "::" if iface else "") + call["name"], token)
        nodes = check_and_bind(model, folder, call, rows[key], problems, where)
        entry = {"token": "0x%X" % token, "call": (iface["name"] + "::" if iface else "") + call["name"],
                 "describer": found[0], "nodes": nodes}
        by_folder.setdefault(folder, {"calls": [], "structures": []})["calls"].append(entry)
    for name, members in structures.items():
        folder = model.resolve("structure", name, None, "d3d12")
        if folder and (model.package(folder), "PROTO_" + name) not in model.replaced:
            struct = next(s for s in model.folders[folder]["structures"] if s["name"] == name)
            fields = [m for m in struct["members"] if "members" not in m]
            whole = True
        else:
            whole = False  # the capture keeps more than the header's members (absolute value, slot)
            # A hand-written schema message: its fields in order stand for the members.
            folder, fields = hand_written_fields(name)
        bound = []
        if whole and len(members) != len(fields):
            problems.append("%s: %d members described, the header declares %d" % (name, len(members), len(fields)))
        for n, m in zip(members, fields):
            node = dict(n)
            node["field"] = field_name(m["name"])
            if m["ctype"] is not None and header_ctype(m["ctype"]) != n["ctype"]:
                problems.append("%s.%s is %s, the header says %s" % (name, n["name"], n["ctype"], m["ctype"]))
            bound.append({k: node[k] for k in ("name", "ctype", "field", "term")})
        by_folder.setdefault(folder, {"calls": [], "structures": []})["structures"].append(
            {"name": name, "describer": "Describe" + name, "members": bound})
    problems += __import__("describe_families.d3d12_structures", fromlist=["main"]).main(write)
    __import__("describe_families.d3d11_calls_p8", fromlist=["run"]).run(model, write, problems)
    problems += __import__("describe_families.dxgi").dxgi.extract(model, doc_files(), check_and_bind, write, ROOT)
    for p in problems:
        print("problem:", p, file=sys.stderr)
    for folder, data in sorted(by_folder.items()):
        print("%s: %d calls, %d structures" % (folder, len(data["calls"]), len(data["structures"])))
        if write:
            path = os.path.join(ROOT, "apimodel", "describe", folder + ".json")
            old = {}
            if os.path.exists(path):
                with open(path) as f:
                    old = json.load(f)
            data = {"folder": folder, "calls": data["calls"], "structures": data["structures"],
                    "hand_written": old.get("hand_written", [])}
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(dump(data))
    return 1 if problems else 0


def hand_written_fields(name):
    for root, _, files in os.walk(os.path.join(ROOT, "src", "schema")):
        for f in files:
            if "_manual" not in f:
                continue
            text = open(os.path.join(root, f)).read()
            m = re.search(r"message PROTO_%s \{(.*?)\}" % name, text, re.S)
            if m:
                names = re.findall(r"optional \S+ (_\w+) =", m.group(1))
                return os.path.basename(root), [{"name": n[1:], "ctype": None} for n in names]
    raise KeyError(name)


def dump(data):
    """JSON with one node per line."""
    text = json.dumps(data, indent=2)
    text = re.sub(r'\{\s+("name": [^{}\[\]]*?)\s+\}', lambda m: "{" + re.sub(r",\s+", ", ", m.group(1)) + "}", text)
    return text + "\n"


if __name__ == "__main__":
    sys.exit(main())
