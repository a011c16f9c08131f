"""Extraction of the DXGI call rows and of the DXGI, D3D11.x, 11on12, debug-layer, compiler and reflection
structure rows of the describer model, from the "Call | Token | Describer | Nodes written" and
"Structure | Describer | Members" tables of the describer documents, checked against the API model.

Called by describe_extract.py; writes apimodel/describe/<folder>.json for the DXGI folders and
<folder>_structures.json beside the call rows of the other folders.
"""
import json
import os
import re

from apimodel import field_name, flatten_members  # noqa: E402
from tables_extract import cells, split_top  # noqa: E402

CALL_HEADER = ["Call", "Token", "Describer"]
OWN_FILE = {"dxgi", "dxgi1_2", "dxgi1_3", "dxgi1_4", "dxgi1_5", "dxgi1_6", "dxgidebug", "dxgitype"}
FOLDERS = OWN_FILE | {"dxgicommon", "d3dcommon", "d3d11", "d3d11_1", "d3d11_2", "d3d11_3", "d3d11_4",
                      "d3d11on12", "d3d11shader", "d3d12sdklayers", "d3d12shader", "d3dcompiler"}
ARROW = r"\s*(?:->|→)\s*"
NAMES = r'((?:"[^"]+"\s*,\s*)*"[^"]+")'
NODE_RE = re.compile(r'^' + NAMES + r'\s*,?\s*(?:each\s*)?:\s*"([^"]+)"(?:' + ARROW + r'(.*))?$', re.S)
NUMBERS = {"two": 2, "three": 3, "five": 5, "six": 6, "seven": 7, "eight": 8, "nine": 9, "eleven": 11}
PRODUCER = {"name": "Producer", "ctype": "DXGI_DEBUG_ID", "term": "struct:DescribeGUID"}


def table_rows(text, calls):
    """Rows of every call table (calls) or structure table (not calls)."""
    header = None
    for line in text.split("\n"):
        c = cells(line)
        if c is None:
            header = None
        elif re.fullmatch(r"\|[-:| ]+\|", line.strip()):
            continue
        elif header is None:
            header = c
        elif (header[:3] == CALL_HEADER) if calls else (header[0].startswith("Structure") and header[1:2] == ["Describer"]):
            yield c


def element_term(text):
    """The rendering of one array element, from the words after the element's C type."""
    d = re.search(r"`(Describe\w+)`", text)
    if d:
        return "struct:" + d.group(1)
    if "handle list" in text or "byte array" in text:
        return "U"
    words = re.findall(r"\b(Unsigned|Signed|Float)\b", text)
    if not words:
        raise ValueError("no element rendering in: " + text)
    return {"Unsigned": "U", "Signed": "S", "Float": "F"}[words[-1]]


def term_of(rendering, ctype, previous):
    r = (rendering or "").strip()
    if not r:
        return "struct:Describe" + ctype  # a union member structure, described by its own describer
    if r.startswith("likewise"):
        return previous
    if r.startswith('"{raw data}"'):
        return "raw"
    nullable = ('"NULL"' in r and 'never "NULL"' not in r) or "handle list" in r
    if nullable or "array" in r or "per element" in r:
        return ("array:" if nullable else "fixed:") + element_term(r)
    d = re.search(r"`(Describe\w+)`", r)
    if d:
        return "struct:" + d.group(1)
    if r.startswith("UTF-8 text") or r.lower().startswith("text"):
        return "W" if ctype in ("WCHAR", "LPCWSTR") else "T"
    for word, term in (("Unsigned", "U"), ("Signed", "S"), ("Float", "F"), ("void", "none"), ("no value", "none")):
        if r.startswith(word):
            return term
    raise ValueError("no rendering for: " + r)


def parse_nodes(text, known, interface):
    """One node list (structure members or call nodes) -> nodes {name, ctype, term}."""
    nodes = []
    for item in split_top(text):
        item = re.sub(r"\s*\((?:rule \d+|64-bit|no value|the only node[^)]*)\)", "", item).strip().rstrip(".")
        item = re.sub(r"^then all union members:\s*", "", item)
        if not item or item.startswith("every list element"):
            continue
        m = re.match(r"^the (\w+) members of `?(\w+)`?(?:[^\"]*?then (.*))?", item, re.S)
        if m:
            base = known[m.group(2)]
            if NUMBERS.get(m.group(1), int(m.group(1)) if m.group(1).isdigit() else -1) != len(base):
                raise ValueError("%s: %s members said, %d known" % (item[:40], m.group(1), len(base)))
            nodes += [dict(n) for n in base]
            if m.group(3):
                nodes += parse_nodes(m.group(3), known, interface)
            continue
        m = re.match(r'^then "(\w+)"' + ARROW + r'(\w+) for each of (.*)$', item, re.S)
        if m:
            for name in re.findall(r'"(\w+)"', m.group(3)):
                nodes.append({"name": name, "ctype": m.group(1), "term": term_of(m.group(2), m.group(1), None)})
            continue
        if item == "Producer":
            nodes.append(dict(PRODUCER))
            continue
        m = re.match(r'^self(?:\s+"([^"]+)")?$', item)
        if m:
            nodes.append({"name": "self", "ctype": m.group(1) or interface + "*", "term": "U"})
            continue
        m = re.match(r'^(?:return|"return_value"\s*:)\s*"([^"]+)"(?:' + ARROW + r'(.*))?$', item, re.S)
        if m:
            ctype = m.group(1)
            rendering = m.group(2) or ("void" if ctype == "void" else "Signed")
            nodes.append({"name": "return_value", "ctype": ctype, "term": term_of(rendering, ctype, None)})
            continue
        m = NODE_RE.match(item)
        if m:
            previous = nodes[-1]["term"] if nodes else None
            rendering = re.sub(r",\s*in that order$", "", m.group(3) or "")
            for name in re.findall(r'"([^"]+)"', m.group(1)):
                nodes.append({"name": name, "ctype": m.group(2), "term": term_of(rendering, m.group(2), previous)})
            continue
        if re.fullmatch(r'"\w+"', item):  # a member of a table whose members are all "UINT", Unsigned
            nodes.append({"name": item.strip('"'), "ctype": "UINT", "term": "U"})
            continue
        raise ValueError("cannot read node: " + item)
    return nodes


def structure_rows(paths):
    """(name, message, describer, nodes, problems) for every structure table row, in document order."""
    known, out, problems = {}, [], []
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for r in table_rows(text, False):
            m = re.match(r"^`?(\w+)`?(?:\s*\(`[\w:]*::PROTO_(\w+)`\))?$", r[0])
            describer = re.search(r"`(Describe\w+)`", r[1])
            if not m or not describer:
                continue
            name, message = m.group(1), m.group(2) or m.group(1)
            try:
                nodes = parse_nodes(r[2], known, None)
            except (ValueError, KeyError) as e:
                problems.append("%s: %s" % (name, e))
                continue
            known[name] = nodes
            out.append((name, message, describer.group(1), nodes))
    return out, problems


def call_rows(paths):
    """token -> (call, describer, nodes) for every call table row."""
    out, problems = {}, []
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for r in table_rows(text, True):
            call = r[0].strip("`")
            interface = call.split("::")[0] if "::" in call else None
            try:
                out[int(r[1], 16)] = (call, r[2].strip("`"), parse_nodes(r[3], {}, interface))
            except (ValueError, KeyError) as e:
                problems.append("%s: %s" % (call, e))
    return out, problems


class Binder:
    """Gives each node its message field and the model's value kind; picks describers by message class."""

    def __init__(self, model, structures, problems):
        self.model = model
        self.problems = problems
        self.notes = []
        self.message_of = {d: message for _, message, d, _ in structures}

    def describer_for(self, term, mtype, where):
        """A structure node's describer must read the class the field really has: where the documents name
        the describer of another structure, the one of the field's own structure is used."""
        if mtype is None or not term.split(":")[-1].startswith("Describe") or ":Describe" not in term:
            return term
        prefix, describer = term.rsplit(":", 1)
        message = self.message_of.get(describer, describer[len("Describe"):])
        if message == mtype:
            return term
        own = [d for d, m in self.message_of.items() if m == mtype] or ["Describe" + mtype]
        self.notes.append("%s names %s for a %s member; %s is used" % (where, describer, mtype, own[0]))
        return prefix + ":" + own[0]

    def kind_term(self, term, member, where):
        base = term.split(":", 1)[1] if term.startswith(("array:", "fixed:")) else term
        prefix = term[:-len(base)]
        if base == "S" and member.get("kind") == "enumeration":
            base = "enum"
        if member.get("repeated") and not prefix:
            self.problems.append("%s: %s is an array, its rows say %s" % (where, member["name"], term))
        if prefix and not member.get("repeated"):
            self.problems.append("%s: %s is no array" % (where, member["name"]))
        return self.describer_for(prefix + base, member.get("type"), where)

    def structure(self, name, message, describer, nodes):
        folder = self.model.resolve("structure", message, None, "d3d11")
        if folder is None:
            self.problems.append("%s: no structure %s in the model" % (name, message))
            return None, None
        struct = next(s for s in self.model.folders[folder]["structures"] if s["name"] == message)
        members = flatten_members(struct["members"])
        bound = []
        if [n["name"] for n in nodes] != [m["name"] for m in members]:
            self.problems.append("%s: members %s, the header declares %s" % (
                name, [n["name"] for n in nodes], [m["name"] for m in members]))
            return folder, None
        for n, m in zip(nodes, members):
            if m["ctype"] != n["ctype"]:
                self.problems.append("%s.%s is %s, the header says %s" % (name, n["name"], n["ctype"], m["ctype"]))
            term = self.kind_term(n["term"], m, name + "." + n["name"])
            bound.append({"name": n["name"], "ctype": n["ctype"], "field": field_name(m["name"]), "term": term})
        row = {"name": name, "describer": describer, "members": bound}
        if message != name:
            row["message"] = message
        return folder, row

    def call(self, folder, call, nodes, where, check_and_bind):
        # The shared binder prefixes arrays itself and reads enumerations from the model.
        plain = [dict(n, term=n["term"].split(":", 1)[1]) if n["term"].startswith("array:") else n for n in nodes]
        bound = check_and_bind(self.model, folder, call, plain, self.problems, where)
        params = {p["name"]: p for p in call["params"]}
        for n in bound:
            if n["name"] in params:
                if n["term"] == "array:S" and params[n["name"]]["kind"] == "enumeration":
                    n["term"] = "array:enum"
                n["term"] = self.describer_for(n["term"], params[n["name"]].get("type"), where + " " + n["name"])
        return bound


def extract(model, paths, check_and_bind, write, root):
    structures, problems = structure_rows(paths)
    calls, more = call_rows(paths)
    problems += more
    binder = Binder(model, structures, problems)
    by_file = {}

    def target(folder):
        name = folder if folder in OWN_FILE else folder + "_structures"
        return by_file.setdefault(name, {"folder": folder, "calls": [], "structures": [], "hand_written": []})

    for name, message, describer, nodes in structures:
        folder, row = binder.structure(name, message, describer, nodes)
        if row and folder in FOLDERS:
            target(folder)["structures"].append(row)
    seen = set()
    for folder, iface, call, token in model.calls():
        if token not in calls:
            continue
        seen.add(token)
        display, describer, nodes = calls[token]
        where = "%s 0x%X" % (display, token)
        expected = (iface["name"] + "::" if iface else "") + call["name"]
        if expected != display:
            problems.append("%s: token is %s in the model" % (where, expected))
            continue
        target(folder)["calls"].append({"token": "0x%X" % token, "call": display, "describer": describer,
                                        "nodes": binder.call(folder, call, nodes, where, check_and_bind)})
    for token in sorted(set(calls) - seen):
        problems.append("0x%X %s: no such call in the model" % (token, calls[token][0]))
    for folder in sorted({f for f, _, _, _ in model.calls() if f in OWN_FILE}):
        missing = [c["name"] for f, _, c, t in model.calls() if f == folder and t not in calls]
        if missing:
            problems.append("%s: no rows for %s" % (folder, ", ".join(missing)))
    for note in sorted(set(binder.notes)):
        print("departure:", note)
    for name, data in sorted(by_file.items()):
        print("%s: %d calls, %d structures" % (name, len(data["calls"]), len(data["structures"])))
        if write:
            path = os.path.join(root, "apimodel", "describe", name + ".json")
            if os.path.exists(path):
                with open(path) as f:
                    data["hand_written"] = json.load(f).get("hand_written", [])
            with open(path, "w") as f:
                f.write(dump(data))
    return problems


def dump(data):
    """JSON with one node per line."""
    text = json.dumps(data, indent=2)
    text = re.sub(r'\{\s+("name": [^{}\[\]]*?)\s+\}', lambda m: "{" + re.sub(r",\s+", ", ", m.group(1)) + "}", text)
    return text + "\n"
