#!/usr/bin/env python3
"""Reads the call and structure tables of the describer documents: every call's parameters as the
platform header declares them (name, C type, how the capture keeps the value) and the structure
member lists."""

import glob
import json
import os
import re
import sys

# The folder of the design documents (markdown), named by APIMODEL_DOCS; every table in them is scanned.
DOC_DIR = os.environ.get("APIMODEL_DOCS", "")


def doc_files():
    files = sorted(glob.glob(os.path.join(DOC_DIR, "*.md"))) if DOC_DIR else []
    if not files:
        sys.exit("set APIMODEL_DOCS to the folder of the design documents")
    return files

TOKEN_RE = re.compile(r"0x[0-9a-fA-F]+")
ITEM_RE = re.compile(r'^"([^"]+)"\s*:?\s*"([^"]*)"\s*(?:->|→)?\s*(.*)$', re.S)


def split_top(text, sep=";"):
    """Splits at sep outside quotes and brackets."""
    parts, cur, depth, quoted = [], [], 0, False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "([":
            depth += 1
        elif not quoted and c in ")]":
            depth -= 1
        if c == sep and depth == 0 and not quoted:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    last = "".join(cur).strip()
    if last:
        parts.append(last)
    return parts


def cells(line):
    line = line.strip()
    if not line.startswith("|"):
        return None
    return [c.strip() for c in line.strip("|").split(" | ")]


def tables(lines):
    """Yields (header cells, row cells, line number) of every markdown table."""
    header = None
    for n, line in enumerate(lines, 1):
        c = cells(line)
        if c is None:
            header = None
            continue
        if re.fullmatch(r"\|[-:| ]+\|", line.strip()):
            continue
        if header is None:
            header = c
            continue
        yield header, c, n


def parse_item(item):
    """One node of a row: ("param", name, ctype, form), ("self", ctype), ("return", ctype, form)."""
    item = item.strip().rstrip(".")
    if item in ("none", "no parameter node", "no parameter nodes", ""):
        return None
    if item == "Producer":
        return ("param", "Producer", "DXGI_DEBUG_ID", "struct by `DescribeGUID`")
    if item == "self":
        return ("self", None)
    m = re.match(r'^self "([^"]+)"', item)
    if m:
        return ("self", m.group(1))
    m = re.match(r'^return "([^"]+)"\s*(.*)$', item)
    if m:
        return ("return", m.group(1), m.group(2))
    m = ITEM_RE.match(item)
    if not m:
        raise ValueError("cannot read node: " + item)
    name, ctype, form = m.group(1), m.group(2), m.group(3).strip()
    if name == "return_value":
        return ("return", ctype, form)
    if name == "self":
        return ("self", ctype)
    return ("param", name, ctype, form)


def parse_return(text):
    m = re.match(r'^"([^"]+)"\s*(.*)$', text.strip())
    if not m:
        raise ValueError("cannot read result: " + text)
    return m.group(1), m.group(2).strip()


def call_names(text):
    return [n.split("::")[-1] for n in re.findall(r"`([^`]+)`", text)]


def read_calls(paths):
    calls = {}
    problems = []
    for path in paths:
        lines = open(path, encoding="utf-8").read().split("\n")
        for header, row, n in tables(lines):
            h0 = header[0]
            try:
                entries = []  # (tokens, names, param text, return text or None, pdesc)
                if h0 == "Call" and len(header) >= 4 and header[1] == "Token":
                    entries.append((TOKEN_RE.findall(row[1]), call_names(row[0]), row[3], None))
                elif h0 == "Token" and len(header) >= 4 and header[2] == "Argument nodes":
                    ret = row[4] if header[3].startswith('"self"') else row[3]
                    entries.append((TOKEN_RE.findall(row[0]), call_names(row[1]), row[2], ret))
                elif h0 == "Token" and len(header) >= 4 and header[2] == '"pDesc" C type':
                    params = '"pDesc" : %s -> struct by %s' % (row[2], row[3])
                    entries.append((TOKEN_RE.findall(row[0]), call_names(row[1]), params, '"void" no value'))
                elif h0 == "Calls (tokens)":
                    pairs = re.findall(r"`([^`]+)`\s*\((0x[0-9a-fA-F]+)\)", row[0])
                    entries.append(([t for _, t in pairs], [c.split("::")[-1] for c, _ in pairs],
                                    row[1], row[3]))
                else:
                    continue
                for tokens, names, ptext, rtext in entries:
                    if len(tokens) != len(names):
                        raise ValueError("tokens and calls disagree")
                    params, ret = [], None
                    for item in split_top(ptext):
                        parsed = parse_item(item)
                        if parsed is None:
                            continue
                        if parsed[0] == "param":
                            params.append({"name": parsed[1], "ctype": parsed[2], "form": parsed[3]})
                        elif parsed[0] == "return":
                            ret = {"ctype": parsed[1], "form": parsed[2]}
                    if rtext is not None:
                        c, f = parse_return(rtext)
                        ret = {"ctype": c, "form": f}
                    if ret is None:
                        raise ValueError("no result")
                    for tok, name in zip(tokens, names):
                        value = int(tok, 16)
                        calls[value] = {"token": value, "name": name, "params": params, "return": ret,
                                        "source": "%s:%d" % (path.split("/")[-1], n)}
            except (ValueError, IndexError) as e:
                problems.append("%s:%d: %s" % (path, n, e))
    return calls, problems


def expand_members(text, known):
    out = []
    for item in split_top(text):
        if item.startswith("every "):
            continue  # a remark on the rendering, not a member
        m = re.match(r"^then all union members:\s*(.*)$", item, re.S)
        if m:
            item = m.group(1)
        m = re.match(r"^the (\w+) members of `?(\w+)`?(?:[^\"]*?then)?\s*(.*)$", item, re.S)
        if m:
            base = known.get(m.group(2))
            if base is None:
                raise ValueError("unknown base structure " + m.group(2))
            out.extend(base)
            rest = m.group(3).strip()
            if rest:
                out.extend(expand_members(rest, known))
            continue
        m = re.match(r'^((?:"\w+",?\s*)+)each : "([^"]+)" (?:->|→) (\w+)', item)
        if m:
            for name in re.findall(r'"(\w+)"', m.group(1)):
                out.append({"name": name, "ctype": m.group(2), "form": m.group(3)})
            continue
        m = re.match(r'^((?:"\w+",\s*)+"\w+")\s*:\s*"([^"]+)"\s*(?:->|→)\s*(.*)$', item, re.S)
        if m:
            for name in re.findall(r'"(\w+)"', m.group(1)):
                out.append({"name": name, "ctype": m.group(2), "form": m.group(3).strip()})
            continue
        m = re.match(r'^"(\w+)"(?:\s*\(rule \d+\))?$', item)
        if m:
            out.append({"name": m.group(1), "ctype": None, "form": None})
            continue
        parsed = ITEM_RE.match(item)
        if not parsed:
            raise ValueError("cannot read member: " + item[:80])
        form = parsed.group(3).strip()
        if form == "likewise" and out:
            form = out[-1]["form"]
        out.append({"name": parsed.group(1), "ctype": parsed.group(2), "form": form})
    return out


def read_structs(paths):
    structs, problems = {}, []
    for path in paths:
        lines = open(path, encoding="utf-8").read().split("\n")
        for header, row, n in tables(lines):
            if not header[0].startswith("Structure") or len(header) < 3 or not header[2].startswith("Members"):
                continue
            name = row[0].split(" ")[0].strip("`")
            if name == "DXGI_RGBA":
                name = "D3DCOLORVALUE"
            try:
                structs[name] = expand_members(row[2], structs)
            except ValueError as e:
                problems.append("%s:%d %s: %s" % (path, n, name, e))
    return structs, problems


def extract():
    calls, p1 = read_calls(doc_files())
    structs, p2 = read_structs(doc_files())
    return calls, structs, p1 + p2


def main():
    calls, structs, problems = extract()
    for p in problems:
        print("problem:", p, file=sys.stderr)
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w") as f:
            json.dump({"calls": {"0x%x" % k: v for k, v in sorted(calls.items())}, "structures": structs},
                      f, indent=1)
    print("calls", len(calls), "structures", len(structs))


if __name__ == "__main__":
    main()
