"""The D3D12 call rows of the describer model (apimodel/describe/d3d12_calls.json), extracted from the
node-list bullets of the D3D12 call documents: one bullet per describer, naming every call and token it
serves, then its nodes as `"name" "C type" rendering` separated by semicolons.

Called by describe_extract.py; the nodes are bound to the API model's parameters there (check_and_bind).
The few renderings that need the whole message or the context are written by hand-written node functions
(term `hand:<Function>` with the message fields they read, FORMAT.md).
"""
import json
import os
import re

from tables_extract import split_top

# "- `Call` (token 0x...) and `Call2` (0x...), `Describer`: nodes"
BULLET_RE = re.compile(r"^- ((?:`[\w:]+` \((?:token )?0x[0-9a-fA-F]+\)(?:,? and |, )?)+), `(Describe\w+)`: (.*)$")
CALL_RE = re.compile(r"`([\w:]+)` \((?:token )?(0x[0-9a-fA-F]+)\)")
NODE_RE = re.compile(r'^"([^"]+)" "([^"]+)" (.*)$', re.S)
PLAIN = {"unsigned": "U", "signed": "S", "float": "F", "raw": "raw", "none": "none", "wide text": "W"}

# Renderings written by the hand-written node functions of src/describe/hand/D3D12Calls.cpp: the
# function and what it is given (FORMAT.md: message fields, their presence, structure describers).
HAND = {
    "event text": ("DescribeEventText", ["has:_pdata", "_metadata", "_pdata", "_size"]),
    "command signature": ("DescribeCommandSignature",
                          ["_pcommandsignature", "describer:DescribeD3D12_COMMAND_SIGNATURE_DESC"]),
    "address map": ("DescribeAddressMap", []),
}
# The wide-text "Name" of SetName also names the object in the context.
OBJECT_NAME = ("DescribeObjectName", ["has:_name", "_name", "_self"])


def element_term(text):
    text = text.strip()
    if text in PLAIN:
        return PLAIN[text]
    m = re.match(r"^text by `(\w+)`$", text)
    if m:
        return "text:" + m.group(1)
    m = re.match(r"^subtree by `(\w+)`$", text)
    if m:
        return "guid" if m.group(1) == "DescribeGUID" else "struct:" + m.group(1)
    raise ValueError("no rendering for: " + text)


def parse_node(item, call):
    m = NODE_RE.match(item.strip())
    if not m:
        raise ValueError("cannot read node: " + item)
    name, ctype, rest = m.group(1), m.group(2), m.group(3).strip()
    # A closing remark names the field behind the node, which the binding checks anyway.
    rest = re.sub(r"\s*\((?:the |elements of )[^()]*\)$", "", rest)
    if rest.startswith("name of "):
        return {"name": name, "ctype": ctype, "term": "name_row"}
    if rest in HAND:
        fn, args = HAND[rest]
        return {"name": name, "ctype": ctype, "term": "hand:" + fn, "args": args}
    if rest.startswith("wide text") and call.endswith("::SetName"):
        fn, args = OBJECT_NAME
        return {"name": name, "ctype": ctype, "term": "hand:" + fn, "args": args}
    m = re.match(r'^array of "(\*\w+)" "([^"]+)" (.*?)(?: with element names "([^"]+)")?$', rest)
    if m:
        node = {"name": name, "ctype": ctype, "term": element_term(m.group(3)), "array": True,
                "element": m.group(1), "element_ctype": m.group(2)}
        if m.group(4):
            node["element_names"] = m.group(4)
        return node
    if rest.startswith("wide text"):
        return {"name": name, "ctype": ctype, "term": "W"}
    return {"name": name, "ctype": ctype, "term": element_term(rest)}


def bullets(text):
    """(calls [(display, token)], describer, nodes text) for every node-list bullet."""
    for line in text.split("\n"):
        m = BULLET_RE.match(line)
        if not m:
            continue
        calls = [(c, int(t, 16)) for c, t in CALL_RE.findall(m.group(1))]
        # The node list ends at the first sentence end outside quotes; notes may follow it.
        body, quoted = m.group(3), False
        for i, ch in enumerate(body):
            if ch == '"':
                quoted = not quoted
            elif ch == "." and not quoted and (i + 1 == len(body) or body[i + 1] == " "):
                body = body[:i]
                break
        yield calls, m.group(2), body


def element_type(ctype):
    t = re.sub(r"\bconst\b", "", ctype).replace("*", "")
    return " ".join(t.split())


def dump(data):
    """The rows with one node per line."""
    out = ['{\n  "folder": %s,\n  "calls": [\n' % json.dumps(data["folder"])]
    rows = []
    for r in data["calls"]:
        head = ", ".join('"%s": %s' % (k, json.dumps(r[k])) for k in ("token", "call", "describer"))
        nodes = ",\n".join("        " + json.dumps(n) for n in r["nodes"])
        rows.append('    {%s,\n      "nodes": [\n%s\n      ]}' % (head, nodes))
    out.append(",\n".join(rows))
    out.append("\n  ]\n}\n")
    return "".join(out)


def extract(model, paths, check_and_bind, root, write):
    """Extracts the D3D12 call rows; returns the problems found."""
    problems, rows = [], []
    by_token = {t: (f, i, c) for f, i, c, t in model.calls()}
    seen = set()
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for calls, describer, body in bullets(text):
            if not all(by_token.get(t, ("",))[0] == "d3d12" for _, t in calls):
                continue
            for display, token in calls:
                folder, iface, call = by_token[token]
                full = (iface["name"] + "::" if iface else "") + call["name"]
                where = "%s 0x%X" % (full, token)
                if full != display:
                    problems.append("%s: the document names it %s" % (where, display))
                try:
                    nodes = [parse_node(item, full) for item in split_top(body)]
                except ValueError as e:
                    problems.append("%s: %s" % (where, e))
                    continue
                rows.append((token, full, describer, bind(nodes, call, check_and_bind, model, problems, where)))
                seen.add(token)
    for folder, iface, call, token in model.calls():
        if folder == "d3d12" and token not in seen:
            problems.append("0x%X %s has no node list" % (token, call["name"]))
    rows.sort()
    data = {"folder": "d3d12", "calls": [{"token": "0x%X" % t, "call": c, "describer": d, "nodes": n}
                                         for t, c, d, n in rows]}
    if write:
        with open(os.path.join(root, "apimodel", "describe", "d3d12_calls.json"), "w") as f:
            f.write(dump(data))
    print("d3d12 calls: %d rows" % len(rows))
    return problems


def bind(nodes, call, check_and_bind, model, problems, where):
    """The model's fields for the parameter nodes; the nodes that are no parameter keep their place."""
    extra = [(i, n) for i, n in enumerate(nodes) if n["term"] == "hand:DescribeAddressMap"]
    plain = [n for n in nodes if n["term"] != "hand:DescribeAddressMap"]
    for n in plain:
        if n.get("array"):
            if n["element"] != "*" + n["name"]:
                problems.append("%s: element %s of %s" % (where, n["element"], n["name"]))
            if n["element_ctype"] != element_type(n["ctype"]):
                problems.append("%s: element type %s of %s" % (where, n["element_ctype"], n["ctype"]))
            # The generator names the elements of resource arrays itself.
            named = n["element_ctype"] == "ID3D12Resource"
            if named != ("element_names" in n) or (named and n["element_names"] != n["name"] + " (Name)"):
                problems.append("%s: element names of %s" % (where, n["name"]))
    bound = check_and_bind(model, "d3d12", call, [{k: v for k, v in n.items() if k != "args"} for n in plain],
                           problems, where)
    out = []
    for n, b in zip(plain, bound):
        if n["term"] == "U" and b["term"] == "array:U" or n.get("array"):
            if not b["term"].startswith("array:"):
                problems.append("%s: %s is no repeated field" % (where, n["name"]))
        elif b["term"].startswith("array:"):
            problems.append("%s: %s is a repeated field" % (where, n["name"]))
            b["term"] = n["term"]
        if "args" in n:
            b["args"] = n["args"]
        out.append({k: b[k] for k in ("name", "ctype", "field", "term", "args") if k in b})
    for i, n in extra:
        out.insert(i, {"name": n["name"], "ctype": n["ctype"], "term": n["term"], "args": []})
    return out
