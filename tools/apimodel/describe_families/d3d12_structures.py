"""Rows of the Windows, D3D12 and driver-extension structure describers: read from the member lists of the
describer documents, completed by apimodel/overlay/describe_structures.json (union member nodes, whose
selection is apimodel/overlay/unions.json; selector lists; rows
the lists do not state in their words) and bound to the schema fields.

extract_structures(text, schema) -> ({folder: [row]}, problems); describe_extract.py writes the rows to
apimodel/describe/<folder>_structures.json.
"""
import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
OVERLAY = os.path.join(ROOT, "apimodel", "overlay", "describe_structures.json")
GPU_VA = "struct:DescribeD3D12_GPU_VIRTUAL_ADDRESS"


def split_items(text):
    """Splits a member list at "; " outside quotes and brackets."""
    parts, cur, depth, quoted = [], [], 0, False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "([":
            depth += 1
        elif not quoted and c in ")]":
            depth -= 1
        if c == ";" and depth == 0 and not quoted:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    if "".join(cur).strip():
        parts.append("".join(cur).strip())
    return parts


def element_term(rule):
    """The rendering of one element or one plain member from the words of its rule."""
    rule = rule.strip()
    if rule.startswith("the rest of the chain"):
        return "none"  # the chain is the hand-written describer's
    d = re.search(r"(?:nested )?by `(Describe\w+)`", rule)
    if d:
        return "struct:" + d.group(1)
    f = re.search(r"(?:text by|text of) `(Format\w+)`", rule)
    if f:
        return "text:" + f.group(1)
    for word, term in (("wide string", "W"), ("string", "T"), ("unsigned", "U"), ("signed", "S"),
                       ("float", "F"), ("number", "enum"), ("blob", "raw"), ("address", GPU_VA)):
        if re.search(r"\b%s\b" % word, rule, re.I):
            return term
    raise ValueError("no rendering in: " + rule)


def parse_item(item, previous):
    """One member list item -> [node]; previous is the node before it (for "the same")."""
    item = item.strip().rstrip(".")
    m = re.match(r'^((?:"[^"]+",\s*)*"[^"]+"):\s*(.*)$', item, re.S)
    if not m:
        raise ValueError("cannot read member: " + item)
    names = re.findall(r'"([^"]+)"', m.group(1))
    rest = m.group(2).strip()
    field = re.search(r"`(_\w+)`", rest)
    if rest.startswith("the same"):
        base = dict(previous)
        nodes = [dict(base, name=n, field="_" + n.lower()) for n in names]
        if field:
            nodes[0]["field"] = field.group(1)
        return nodes
    rest = re.sub(r"^each\s+", "", rest)
    t = re.match(r'^"([^"]+)",?\s*(.*)$', rest, re.S)
    if not t:
        raise ValueError("no C type in: " + item)
    ctype, rule = t.group(1), t.group(2)
    out = []
    for n in names:
        node = {"name": n, "ctype": ctype, "field": field.group(1) if field and len(names) == 1 else "_" + n.lower()}
        if rule.startswith("handle with name"):
            out.append(dict(node, term="U"))
            out.append(dict(node, name=n + " (Name)", term="name_row"))
            continue
        if rule.startswith("pointer array"):
            node["term"] = "array:" + element_term(rule[len("pointer array"):])
        elif rule.startswith("fixed array"):
            node["term"] = "fixed:" + element_term(re.sub(r"^fixed array(\s+of\s+`_\w+`)?", "", rule))
        else:
            node["term"] = element_term(re.sub(r"\(.*?\)", "", rule) if "`" not in rule else rule)
        out.append(node)
    return out


def parse_list(items):
    nodes = []
    for item in items:
        nodes.extend(parse_item(item, nodes[-1] if nodes else None))
    return nodes


def member_lists(text):
    """{structure or describer name: [node]} from every member list of the documents."""
    lists = {}
    # "- `D3D12_X`: members." and "- `DescribeD3D12_X`: members."
    for m in re.finditer(r'^- `(\w+)`: (".*)$', text, re.M):
        body = re.split(r"\.\s+(?=[A-Z(])", m.group(2), maxsplit=1)[0]
        body = re.split(r";?\s*then\b", body)[0]
        name = m.group(1)[len("Describe"):] if m.group(1).startswith("Describe") else m.group(1)
        lists[name] = split_items(body)
    # Numbered lists after "`X` (`DescribeX`) writes ...:".
    for m in re.finditer(r"^`(\w+)` \(`Describe\w+`\) writes[^\n]*:\n\n((?:\d+\. [^\n]*\n)+)", text, re.M):
        items = [re.sub(r"^\d+\.\s*", "", line).strip() for line in m.group(2).strip().split("\n")]
        lists[m.group(1)] = [i for i in items if i.startswith('"')]
    # The Windows table: | `DescribeX` (served ...) | "A", "type", Rule, `_a`; ... |
    for m in re.finditer(r"^\| `Describe(\w+)` \([^|]*\) \| (.*) \|$", text, re.M):
        items = []
        for part in split_items(m.group(2)):
            names = re.match(r'^((?:"\w+",\s*)*"\w+"),\s*(?:each\s+)?"([^"]+)",\s*(\w+)', part)
            if names:
                ns = re.findall(r'"(\w+)"', names.group(1))
                items.append('%s: each "%s", %s' % (", ".join('"%s"' % n for n in ns), names.group(2), names.group(3)))
        lists.setdefault(m.group(1), items)
    return lists


def served(text):
    """{structure: [other structures its describer serves]} from the describer tables."""
    out = {}
    for m in re.finditer(r'^\| `Describe(\w+)` \| (?:`\w+` \| `(\w+)`|((?:"\w+"(?:, )?)+) \| ([\w ,;]+)) \|$', text, re.M):
        names = [m.group(2)] if m.group(2) else re.findall(r"\w+", m.group(4))
        out[m.group(1)] = [n for n in names if n != m.group(1) and not n.startswith("PROTO_")]
    return out


def texture_views(text):
    """The texture view table: {describer suffix: [node]}, every member UINT but ResourceMinLODClamp."""
    out = {}
    for m in re.finditer(r'^\| `Describe(D3D12_TEX\w+)` \| ((?:"\w+"(?:, )?)+) \|', text, re.M):
        out[m.group(1)] = [{"name": n, "ctype": "FLOAT" if n == "ResourceMinLODClamp" else "UINT",
                            "field": "_" + n.lower(), "term": "F" if n == "ResourceMinLODClamp" else "U"}
                           for n in re.findall(r'"(\w+)"', m.group(2))]
    return out


def extract_structures(text, message_fields):
    """Rows per folder. message_fields(name) -> (folder, {field: type}) of a schema message, or None."""
    with open(OVERLAY) as f:
        overlay = json.load(f)
    # The structure describer chapter: from its rules to the end of its documents' sections.
    start = text.index(" Structure describer rules and Windows structures\n")
    end = text.index("\n# Order of building", start)
    text = text[start:end]
    problems = []
    lists, failed = {}, {}
    for name, items in member_lists(text).items():
        try:
            lists[name] = parse_list(items)
        except ValueError as e:
            failed[name] = str(e)  # reported only when a row needs the list
    lists.update(texture_views(text))
    served_by = served(text)
    rows = {}
    for entry in overlay["structures"]:
        name = entry["name"]
        describer = entry.get("describer", "Describe" + name)
        members = entry.get("members")
        if members is None:
            members = [dict(n) for n in lists.get(entry.get("list", name), []) if n["name"] not in entry.get("drop", [])]
            if not members:
                problems.append("%s: %s" % (name, failed.get(entry.get("list", name), "no member list")))
        for n in members:
            n.update(entry.get("override", {}).get(n["name"], {}))
        members += entry.get("append", [])
        message = entry.get("message", name)
        found = message_fields(message, entry.get("folder", "d3d12" if name.startswith("D3D12") else "vrx12ext"))
        if found is None:
            problems.append("%s: no schema message PROTO_%s" % (name, message))
            continue
        folder, fields = found
        for n in members:
            if n["term"] == "raw" and n.get("field") not in fields:
                n.pop("field", None)  # a blob shows no data, so the capture may keep none
            for f in [n.get("field"), n.get("selector")] + [s.get("field") for s in n.get("members", [])] + [
                    s.get("field") for c in n.get("cases", []) for s in c["nodes"]] + [
                    s.get("field") for s in n.get("default", [])]:
                if f and f not in fields:
                    problems.append("%s.%s reads %s, which PROTO_%s lacks" % (name, n["name"], f, message))
        row = {"name": name, "describer": describer, "members": members}
        serves = []
        for other in served_by.get(name, []):
            theirs = message_fields(other, None)
            lacking = [n["field"] for n in members if n.get("field") and (theirs is None or n["field"] not in theirs[1])]
            if theirs is None or lacking:
                problems.append("%s: served PROTO_%s lacks %s" % (name, other, lacking or "a message"))
            else:
                serves.append(other)
        if serves:
            row["serves"] = serves
        if message != name:
            row["message"] = message
        rows.setdefault(folder, []).append(row)
    return rows, overlay.get("hand_written", []), problems


def schema_messages(schema_dir):
    """{message name without PROTO_: (folder, {field: type})} of every schema file."""
    out = {}
    for root, _, files in os.walk(schema_dir):
        for f in sorted(files):
            if not f.endswith(".proto"):
                continue
            text = open(os.path.join(root, f)).read()
            for m in re.finditer(r"^message PROTO_(\w+) \{(.*?)^\}", text, re.M | re.S):
                fields = dict((n, t) for t, n in re.findall(r"(?:optional|repeated) (\S+) (_\w+) =", m.group(2)))
                out.setdefault(m.group(1), {})[os.path.basename(root)] = fields
    return out


def main(write):
    """Extracts, reports problems, and with write set replaces apimodel/describe/<folder>_structures.json."""
    from tables_extract import doc_files
    text = next(t for t in (open(f, encoding="utf-8").read() for f in doc_files())
                if " Structure describer rules and Windows structures\n" in t)
    messages = schema_messages(os.path.join(ROOT, "src", "schema"))
    def message_fields(name, folder):
        found = messages.get(name, {})
        if folder in found:
            return folder, found[folder]
        return next(iter(sorted(found.items())), None) if len(found) == 1 else None

    rows, hand, problems = extract_structures(text, message_fields)
    for folder in sorted(rows):
        path = os.path.join(ROOT, "apimodel", "describe", folder + "_structures.json")
        data = {"folder": folder, "structures": rows[folder],
                "hand_written": [h for h in hand if folder == "d3d12"]}
        print("%s: %d structures" % (folder, len(rows[folder])))
        if write:
            text = json.dumps(data, indent=2)
            text = re.sub(r'\{\s+("name": [^{}\[\]]*?)\s+\}', lambda m: "{" + re.sub(r",\s+", ", ", m.group(1)) + "}", text)
            with open(path, "w") as f:
                f.write(text + "\n")
    return problems
