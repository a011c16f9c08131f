"""Rows of the Direct3D 11 device, 11.1 to 11.4, 11on12 and video device/context call describers, read from
their four-column tables (calls with tokens; parameter nodes; "self"; "return_value") and written to
apimodel/describe/<folder>_calls_p8.json. Called from describe_extract.py."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from describe_extract import ROOT, check_and_bind, dump, read_tables  # noqa: E402
from tables_extract import doc_files, split_top  # noqa: E402

HEADER = ["Calls (tokens)", 'Parameter nodes, in order, before "self"', '"self"', '"return_value"']
WORDS = [("handle", "U"), ("unsigned", "U"), ("signed", "S"), ("enum", "enum"), ("float", "F"),
         ("wide text", "W"), ("text", "T"), ("raw data", "raw"), ("none", "none")]
NODE_RE = re.compile(r'^"([^"]+)"\s+"([^"]+)"\s+(.*)$', re.S)
CALL_RE = re.compile(r"`([\w:]+)`\s*\((0x[0-9A-Fa-f]+)\)")


def term_of(word):
    """A rendering word of the tables -> the describer model's term."""
    word = re.sub(r"\s*\(children [^)]*\)", "", word).strip()
    word = re.sub(r",\s*only when `\w+` is present$", "", word)
    if word.startswith("array of "):
        return "array:" + term_of(word[len("array of "):])
    m = re.fullmatch(r"struct `(Describe\w+)`", word)
    if m:
        return "guid" if m.group(1) == "DescribeGUID" else "struct:" + m.group(1)
    for text, term in WORDS:
        if word == text:
            return term
    raise ValueError("no rendering for %r" % word)


def parse_node(text):
    m = NODE_RE.match(text.strip())
    if not m:
        raise ValueError("cannot read node: " + text)
    return {"name": m.group(1), "ctype": m.group(2), "term": term_of(m.group(3))}


def extract(paths):
    """[(token, call, describer, nodes)] in table order."""
    out = []
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for header, body in read_tables(text.split("\n")):
            if header != HEADER:
                continue
            for r in body:
                calls = CALL_RE.findall(r[0])
                nodes = [] if r[1].strip() == "no parameter node" else [parse_node(n) for n in split_top(r[1])]
                self_type = r[2].strip().strip('"')
                nodes.append({"name": "self", "ctype": self_type, "term": "U"})
                nodes.append(dict(parse_node('"return_value" ' + r[3].strip())))
                first = calls[0][0].split("::")
                describer = "Describe" + "_".join(first)
                for call, token in calls:
                    out.append((int(token, 16), call, describer, nodes))
    return out


def run(model, write, problems):
    rows = extract(doc_files())
    if not rows:
        return
    by_token = {t: (folder, iface, call) for folder, iface, call, t in model.calls()}
    by_folder = {}
    for token, name, describer, nodes in rows:
        if token not in by_token:
            problems.append("%s 0x%X is no call of the API model" % (name, token))
            continue
        folder, iface, call = by_token[token]
        display = (iface["name"] + "::" if iface else "") + call["name"]
        if display != name:
            problems.append("0x%X is %s, the table says %s" % (token, display, name))
        self_nodes = [n for n in nodes if n["name"] == "self"]
        if iface is None:
            nodes = [n for n in nodes if n["name"] != "self"]
        elif self_nodes[0]["ctype"] != iface["name"] + "*":
            problems.append("%s: self is %s" % (name, self_nodes[0]["ctype"]))
        for n, p in zip([n for n in nodes if n["name"] not in ("self", "return_value")], call["params"]):
            if n["term"].startswith("array:") != bool(p.get("repeated")):
                problems.append("%s: %s is %s, the message field is %s" % (
                    name, n["name"], n["term"], "repeated" if p.get("repeated") else "single"))
        # The binding marks the terms of repeated fields itself.
        nodes = [dict(n, term=n["term"][len("array:"):]) if n["term"].startswith("array:") else n for n in nodes]
        bound = check_and_bind(model, folder, call, nodes, problems, "%s 0x%X" % (name, token))
        by_folder.setdefault(folder, []).append(
            {"token": "0x%X" % token, "call": display, "describer": describer, "nodes": bound})
    for folder, calls in sorted(by_folder.items()):
        calls.sort(key=lambda c: int(c["token"], 16))
        print("%s_calls_p8: %d calls" % (folder, len(calls)))
        if write:
            data = {"folder": folder, "calls": calls, "structures": [], "hand_written": []}
            with open(os.path.join(ROOT, "apimodel", "describe", folder + "_calls_p8.json"), "w") as f:
                f.write(dump(data))
