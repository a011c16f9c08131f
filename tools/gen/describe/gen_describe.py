#!/usr/bin/env python3
"""Writes the describers from the describer model (apimodel/describe/*.json): one source per folder with its
call describers and their dispatch, the structure describers, and the dispatcher over every folder.

Usage: gen_describe.py --model apimodel --schema src/schema --out DIR --folders F ...
Writes DIR/Describe_<folder>.cpp for every listed folder, DIR/StructureDescribers.h and
DIR/DescribeDispatch.cpp; a file is rewritten only when its content changes.
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from apimodel import Model, ModelError, field_name, write_if_changed  # noqa: E402
from cppemit import Banner  # noqa: E402
from gen_calls import Call  # noqa: E402

BANNER = Banner("the describer model", __file__)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def element_type(ctype):
    """The bare element type of an array: no const, no pointer marks."""
    t = re.sub(r"\bconst\b", "", ctype).replace("*", "")
    return " ".join(t.split())


class Describers:
    def __init__(self, model, describe_dir):
        self.model = model
        self.folders = {}
        for path in sorted(os.listdir(describe_dir)):
            if path.endswith(".json") and path != "pending.json":
                with open(os.path.join(describe_dir, path)) as f:
                    data = json.load(f)
                # A folder's rows may be split over several files (one per family): their lists add up.
                merged = self.folders.setdefault(data["folder"], {"folder": data["folder"]})
                for key in ("calls", "structures", "hand_written"):
                    merged.setdefault(key, []).extend(data.get(key, []))
        with open(os.path.join(describe_dir, "pending.json")) as f:
            self.pending = json.load(f)
        self.structures = {}  # describer -> (folder, row)
        self.hand = {}
        for folder, data in self.folders.items():
            for s in data.get("structures", []):
                self.structures[s["describer"]] = (folder, s)
            for h in data.get("hand_written", []):
                self.hand[h["describer"]] = (folder, h)
        calls = {c[3]: Call(model, *c) for c in model.calls()}
        self.rows = {}  # folder -> [(row, Call)]
        for folder, data in self.folders.items():
            for row in data.get("calls", []):
                token = int(row["token"], 16)
                if token not in calls:
                    raise ModelError("%s: token %s is not a call of the API model" % (folder, row["token"]))
                if calls[token].folder != folder:
                    raise ModelError("%s: token %s belongs to %s" % (folder, row["token"], calls[token].folder))
                self.rows.setdefault(folder, []).append((row, calls[token]))
        pending = set(self.pending["structures"])
        for folder, rows in self.rows.items():
            for row, _ in rows:
                for n in row["nodes"]:
                    for d in self.describers_of(n["term"]):
                        if d not in self.structures and d not in self.hand and d not in pending:
                            raise ModelError("%s: %s has no row, is not hand-written and not pending" % (row["call"], d))

    @staticmethod
    def describers_of(term):
        term = term.split(":", 1)[1] if term.startswith(("array:", "fixed:")) else term
        if term == "guid":
            return ["DescribeGUID"]
        if term.startswith("struct:"):
            return [term.split(":", 1)[1]]
        return []

    def structure_class(self, folder, row):
        name = row.get("message", row["name"])
        # "folder:NAME" names a structure of another folder (one name declared by two APIs).
        if ":" in name:
            folder, name = name.split(":", 1)
            return "::serializer::proto::%s::PROTO_%s" % (self.model.folders[folder]["package"].replace(".", "::"), name)
        found = self.model.resolve("structure", name, None, folder)
        package = self.model.folders[found]["package"] if found else None
        if package is None or ("serializer.proto." + package, "PROTO_" + name) in self.model.replaced:
            hw = [k for k in self.model.replaced if k[1] == "PROTO_" + name]
            if not hw:
                raise ModelError("structure %s has no schema message" % name)
            package = hw[0][0][len("serializer.proto."):]
        return "::serializer::proto::%s::PROTO_%s" % (package.replace(".", "::"), name)

    def node_code(self, n, access, indent, ctx="ctx"):
        """C++ statements writing one node whose value is the expression `access` (a field or an element)."""
        name, ctype, term = c_string(n["name"]), c_string(n.get("ctype", "")), n["term"]
        pad = " " * indent
        field = n.get("field")
        if field is None and access is None and term not in ("none", "raw", "union", "select") and \
                not term.startswith("hand:"):
            raise ModelError("node %s has no field" % n["name"])
        has = None
        if access is None:
            access, has = "m.%s()" % field, "m.has_%s()" % field
        if term.startswith("fixed:"):
            return self.fixed_array_code(n, access, indent)
        if term.startswith("array:"):
            elem = dict(n, name="*" + n["name"], ctype=element_type(n["ctype"]), term=term.split(":", 1)[1])
            body = self.node_code(elem, "e", indent + 4)
            per = 1
            if elem["ctype"] == "ID3D12Resource":
                per = 2
                body += self.node_code(dict(elem, name=n["name"] + " (Name)", ctype="ID3D12Resource*", term="name_row"),
                                       "e", indent + 4)
            return "%sd::Array(w, %s, %s, %s, %d, [&]([[maybe_unused]] const auto& e) {\n%s%s});\n" % (
                pad, name, ctype, access, per, body, pad)
        if term.startswith("chain:") or (term.startswith("hand:") and "args" not in n):
            return self.hand_term_code(n, indent)
        if term.startswith("fixed:"):
            return self.fixed_array_code(n, access, indent)
        if term == "U":
            return "%sd::Unsigned(w, %s, %s, d::AsUnsigned(%s));\n" % (pad, name, ctype, access)
        if term == "S":
            return "%sd::Signed(w, %s, %s, static_cast<int64_t>(%s));\n" % (pad, name, ctype, access)
        if term == "F":
            return "%sd::Float(w, %s, %s, static_cast<float>(%s));\n" % (pad, name, ctype, access)
        if term == "none":
            return "%sd::Empty(w, %s, %s);\n" % (pad, name, ctype)
        if term == "raw":
            return "%sd::Raw(w, %s, %s);\n" % (pad, name, ctype)
        if term in ("T", "W"):
            fn = "Text" if term == "T" else "WideText"
            return "%sd::%s(w, %s, %s, %s, %s);\n" % (pad, fn, name, ctype, has or "true", access)
        if term == "enum":
            return "%sd::Signed(w, %s, %s, vastel::text::WrapperValue(%s));\n" % (pad, name, ctype, access)
        if term.startswith("text:"):
            parts = term.split(":")
            size = parts[2] if len(parts) > 2 else "d::kTextBuffer"
            return "%sd::ValueText(w, %s, %s, &::%s, %s, %s);\n" % (pad, name, ctype, parts[1], access, size)
        if term == "subresource":
            return "%sd::Subresource(w, %s, %s, static_cast<uint32_t>(%s));\n" % (pad, name, ctype, access)
        if term == "select":
            return self.select_code(n, indent)
        if term == "union":
            return self.union_code(n, indent)
        if term == "name_row":
            return "%sd::NameRow(w, %s, %s, static_cast<uint64_t>(%s), %s);\n" % (pad, name, ctype, access, ctx)
        if term == "guid" or term.startswith("struct:"):
            describer = "DescribeGUID" if term == "guid" else term.split(":", 1)[1]
            if describer in self.structures or describer in self.hand:
                return "%s{\n%s    d::Node node(w, %s, %s);\n%s    %s(%s, w, %s);\n%s}\n" % (
                    pad, pad, name, ctype, pad, describer, access, ctx, pad)
            return "%sd::Empty(w, %s, %s); // %s is pending\n" % (pad, name, ctype, describer)
        if term.startswith("hand:"):
            return self.hand_node_code(n, pad, ctx)
        raise ModelError("node %s: unknown term %s" % (n["name"], term))

    def fixed_array_code(self, n, access, indent):
        """A fixed array: one element node per captured element, typed by the member's own type; no "NULL"."""
        pad = " " * indent
        elem = dict(n, name="*" + n["name"], term=n["term"].split(":", 1)[1])
        return "%s{\n%s    d::Node node(w, %s, %s);\n%s    d::Reserve(w, static_cast<size_t>(%s.size()));\n" \
               "%s    for (const auto& e : %s)\n%s    {\n%s%s    }\n%s}\n" % (
                   pad, pad, c_string(n["name"]), c_string(n["ctype"]), pad, access, pad, access, pad,
                   self.node_code(elem, "e", indent + 8), pad, pad)

    @staticmethod
    def hand_term_code(n, indent):
        """A rendering written by a hand template (describe/hand/): `chain:<members describer>` writes a linked
        list from this message, `hand:<function>` calls the function on the message."""
        kind, fn = n["term"].split(":", 1)
        if kind == "chain":
            return "%sd::Chain(m, w, ctx, &%s, %s, %s);\n" % (" " * indent, fn, c_string(n["name"]), c_string(n["ctype"]))
        return "%sd::%s(m, w, ctx);\n" % (" " * indent, fn)

    def select_code(self, n, indent):
        """A selector table whose cases write lists of nodes, several values sharing one list, and a default list."""
        pad = " " * indent
        out = ["%sswitch (vastel::text::WrapperValue(m.%s()))\n%s{\n" % (pad, n["selector"], pad)]
        for case in n["cases"]:
            out.extend("%scase %d:\n" % (pad, v) for v in case["values"])
            out.extend(self.node_code(member, None, indent + 4) for member in case["nodes"])
            out.append("%s    break;\n" % pad)
        out.append("%sdefault:\n" % pad)
        out.extend(self.node_code(member, None, indent + 4) for member in n.get("default", []))
        out.append("%s    break;\n%s}\n" % (pad, pad))
        return "".join(out)
    def union_rule(self, n):
        """The selection of the structure being written (apimodel/overlay/unions.json) and the row's node of
        each member it describes; a member the rule lacks is refused."""
        rule = self.model.unions.get(self.structure)
        if rule is None:
            raise ModelError("%s: a union node, but apimodel/overlay/unions.json has no selection" % self.structure)
        nodes = {m["name"]: m for m in n["members"]}
        if len(nodes) != len(n["members"]):
            raise ModelError("%s: a union node lists a member twice" % self.structure)
        known = {member["name"] for _, _, member in rule.cases} | ({rule.default["name"]} if rule.default else set())
        for name in sorted(set(nodes) - known):
            raise ModelError("%s: union node %s is no member its selection chooses" % (self.structure, name))
        return rule, nodes

    def union_code(self, n, indent):
        """Only the member the selector's value chooses: a value without a described member writes none, a value
        outside every case the default member's node."""
        pad = " " * indent
        rule, nodes = self.union_rule(n)
        out = ["%sswitch (vastel::text::WrapperValue(m.%s()))\n%s{\n" % (pad, field_name(rule.selector["name"]), pad)]
        for values, member in rule.groups():
            if member["name"] in nodes:
                out.extend("%scase %d:\n" % (pad, v) for v in values)
                out.append(self.node_code(nodes[member["name"]], None, indent + 4))
                out.append("%s    break;\n" % pad)
        out.append("%sdefault:\n" % pad)
        if rule.default and rule.default["name"] in nodes:
            out.append(self.node_code(nodes[rule.default["name"]], None, indent + 4))
        out.append("%s    break;\n%s}\n" % (pad, pad))
        return "".join(out)

    def writes_always(self, n):
        """A node writes one sibling, except a union without a described default member, which may write none
        (a selector list counts as one)."""
        if n["term"] != "union":
            return True
        rule, nodes = self.union_rule(n)
        return bool(rule.default and rule.default["name"] in nodes)

    def hand_node_code(self, n, pad, ctx):
        """A node written by a hand-written function (src/describe/hand/) from what the row names in `args`:
        a message field, "has:<field>" its presence, "describer:<D>" a structure describer (nullptr while
        pending). The writer, name and C type come first, the context last."""
        def arg(a):
            kind, _, what = a.partition(":")
            if kind == "has":
                return "m.has_%s()" % what
            if kind == "describer":
                return "&%s" % what if what in self.structures or what in self.hand else "nullptr"
            return "m.%s()" % a
        args = [arg(a) for a in n.get("args", [])]
        return "%sd::%s(%s);\n" % (pad, n["term"].split(":", 1)[1],
                                   ", ".join(["w", c_string(n["name"]), c_string(n["ctype"])] + args + [ctx]))

    def reserve(self, nodes):
        """The node count is known: one allocation for the siblings instead of a growing vector."""
        return "    d::Reserve(w, %d);\n" % sum(1 if self.writes_always(n) else 0 for n in nodes)

    @staticmethod
    def variants(row):
        """The row once per message it serves: its own, then those of `serves` (same fields, own classes)."""
        return [row] + [dict(row, message=m) for m in row.get("serves", [])]

    def structures_header(self):
        out = [BANNER.format(what="The structure describers of the describer model"), "#pragma once\n\n"
               '#include "describe/DescribeContext.h"\n#include "vastel/CallParam.h"\n\n']
        decls = []
        for describer, (folder, row) in sorted(self.structures.items()):
            for variant in self.variants(row):
                cls = self.structure_class(folder, variant)
                ns, _, base = cls[2:].rpartition("::")
                out.append("namespace %s\n{\nclass %s;\n}\n" % (ns, base))
                decls.append("void %s(const %s& m, CallParamWriter& w, DescribeContext& ctx);\n" % (describer, cls))
        out.append("\nnamespace vastel::describe\n{\n\n")
        out.extend(decls)
        out.append("\n} // namespace vastel::describe\n")
        return "".join(out)

    def includes(self, folder, calls, structs):
        """Only the schema headers the rows need: the call messages and each described structure's own file."""
        files = sorted({c.proto_file for c in calls})
        for _, row in structs:
            for variant in self.variants(row):
                message = variant.get("message", variant["name"])
                if ":" in message:
                    own, message = message.split(":", 1)
                    files.append("%s/%s_structs" % (own, own))
                    continue
                name = "PROTO_" + message
                hw = [self.model.replaced[k].name for k in self.model.replaced if k[1] == name]
                own = self.model.resolve("structure", name[len("PROTO_"):], None, folder) or folder
                files.append(hw[0] if hw else "%s/%s_structs" % (own, own))
        return "".join('#include "%s.pb.h"\n' % f for f in sorted(set(files)))

    def folder_source(self, folder):
        rows = self.rows.get(folder, [])
        structs = [(d, r) for d, (f, r) in sorted(self.structures.items()) if f == folder]
        out = [BANNER.format(what="Describers of the %s calls and structures" % folder),
               '#include "describe/Conventions.h"\n#include "describe/hand/HandWritten.h"\n'
               '#include "describe/ValueText.h"\n#include "describe/StructureDescribers.h"\n\n']
        if not rows and not structs:
            return (BANNER.format(what="The %s calls, not described yet" % folder) +
                    '#include "describe/DescribeContext.h"\n#include "vastel/CallParam.h"\n\n#include <cstdint>\n\n'
                    "namespace google::protobuf\n{\nclass Message;\n}\n\nnamespace vastel::describe\n{\n\n"
                    "int DescribeIn_%s(uint64_t, const google::protobuf::Message&, CallParamWriter&, DescribeContext&)\n"
                    "{\n    return -1;\n}\n\n} // namespace vastel::describe\n" % folder)
        out.append(self.includes(folder, [c for _, c in rows], structs))
        out.append("\n#include <google/protobuf/message.h>\n\n#include <cstdint>\n\nnamespace vastel::describe\n{\n\n"
                   "namespace d = vastel::describe;\n\n")
        for describer, row in structs:
            for variant in self.variants(row):
                self.structure = row["name"]
                out.append("void %s(const %s& m, CallParamWriter& w, DescribeContext& ctx)\n{\n" % (
                    describer, self.structure_class(folder, variant)))
                out.append("    (void)ctx;\n")
                out.append(self.reserve(row["members"]))
                for n in row["members"]:
                    out.append(self.node_code(n, None, 4))
                out.append("}\n\n")
        if rows:
            out.append("namespace\n{\n\n")
        # One template per describer: calls that share it are instances over their own message classes.
        seen = {}
        for row, call in rows:
            if row["describer"] in seen:
                if [dict(n, field=None) for n in seen[row["describer"]]["nodes"]] != \
                        [dict(n, field=None) for n in row["nodes"]]:
                    raise ModelError("%s and %s share %s but not their nodes" % (
                        seen[row["describer"]]["call"], row["call"], row["describer"]))
                continue
            seen[row["describer"]] = row
            self.structure = None  # a call's nodes hold no union
            out.append("template <class M>\nint %s(const M& m, CallParamWriter& w, DescribeContext& ctx)\n{\n"
                       "    (void)m;\n    (void)ctx;\n" % row["describer"])
            out.append(self.reserve(row["nodes"]))
            for n in row["nodes"]:
                out.append(self.node_code(n, None, 4))
            out.append("    return 0;\n}\n\n")
        if rows:
            out.append("// The message must be of the call's own class: any other is refused, never cast.\n"
                       "template <class M, int (*Describer)(const M&, CallParamWriter&, DescribeContext&)>\n"
                       "int Run(const google::protobuf::Message& message, CallParamWriter& w, DescribeContext& ctx)\n{\n"
                       "    if (message.GetDescriptor() != M::descriptor())\n        return -1;\n"
                       "    return Describer(static_cast<const M&>(message), w, ctx);\n}\n\n} // namespace\n\n")
        out.append("int DescribeIn_%s(uint64_t token, const google::protobuf::Message& message, CallParamWriter& w, "
                   "DescribeContext& ctx)\n{\n" % folder)
        if rows:
            out.append("    switch (token)\n    {\n")
            for row, call in sorted(rows, key=lambda rc: rc[1].token):
                out.append("    case 0x%XULL: // %s\n        return Run<%s, %s<%s>>(message, w, ctx);\n" % (
                    call.token, call.display, call.cpp_class, row["describer"], call.cpp_class))
            out.append("    default:\n        return -1;\n    }\n")
        else:
            out.append("    (void)token;\n    (void)message;\n    (void)w;\n    (void)ctx;\n    return -1;\n")
        out.append("}\n\n} // namespace vastel::describe\n")
        if structs:
            out.append("\n" + self.structure_table(folder, structs))
        return "".join(out)

    def dispatch_source(self, folders):
        api_of = {f: self.model.folders[f]["api"]["id"] for f in folders if self.model.folders.get(f, {}).get("api")}
        out = [BANNER.format(what="The describe dispatcher and what the describer model covers"),
               '#include "describe/Describe.h"\n#include "describe/DescribeModel.h"\n\n'
               "#include <google/protobuf/message.h>\n\nnamespace vastel::describe\n{\n\n"]
        for f in folders:
            out.append("int DescribeIn_%s(uint64_t, const google::protobuf::Message&, CallParamWriter&, DescribeContext&);\n" % f)
        out.append("\n} // namespace vastel::describe\n\n"
                   "int DescribeCallByToken(const uint64_t& token, const google::protobuf::Message& message, "
                   "CallParamWriter& writer, vastel::DescribeContext& context)\n{\n"
                   "    // Record kinds and every other value above the 48 bits of a call token are no call.\n"
                   "    if ((token >> 48) != 0)\n        return -1;\n"
                   "    switch (token & 0xFFFF)\n    {\n")
        for f in folders:
            if f in api_of and self.rows.get(f):
                out.append("    case 0x%X:\n        return vastel::describe::DescribeIn_%s(token, message, writer, context);\n"
                           % (api_of[f], f))
        out.append("    default:\n        return -1;\n    }\n}\n\nnamespace vastel::describe\n{\n\n")
        rows = sorted((c.token, r, c) for f in folders for r, c in self.rows.get(f, []))
        out.append("const DescribedCall kDescribedCalls[kDescribedCallCount] = {\n")
        for token, row, call in rows:
            fields = sorted({n["field"] for n in row["nodes"] if n.get("field")})
            out.append("    {0x%XULL, %s, %s},\n" % (token, c_string(row["describer"]), c_string(",".join(fields))))
        out.append("};\n\nconst char* const kPendingFolders[kPendingFolderCount] = {%s};\n\n" % ", ".join(
            c_string(f) for f in self.pending["folders"]))
        out.append("const uint16_t kPendingApis[kPendingFolderCount] = {%s};\n\n" % ", ".join(
            str(self.model.folders[f]["api"]["id"]) for f in self.pending["folders"]))
        out.append("} // namespace vastel::describe\n")
        out.append(self.structure_tables(folders))
        return "".join(out), len(rows)

    def table_folders(self, folders):
        return [f for f in folders if any(sf == f for sf, _ in self.structures.values())]

    def structure_tables(self, folders):
        """kDescribedStructureTables: the table of each folder source that writes structure describers."""
        names = ["kDescribedStructuresIn_%s" % f for f in self.table_folders(folders)]
        out = ["\n#include \"describe/DescribedStructures.h\"\n\nnamespace vastel::describe\n{\n\n"]
        out.extend("extern const DescribedStructure %s[];\nextern const size_t %sCount;\n" % (n, n) for n in names)
        out.append("\nconst DescribedStructureTable kDescribedStructureTables[] = {%s};\n"
                   "const size_t kDescribedStructureTableCount = %d;\n\n} // namespace vastel::describe\n" % (
                       ", ".join("{%s, %sCount}" % (n, n) for n in names), len(names)))
        return "".join(out)

    def structure_table(self, folder, structs):
        """The folder's structure describers once per message class, generated and hand-written alike."""
        entries = []
        for describer, row in structs:
            entries.extend((describer, self.structure_class(folder, v)) for v in self.variants(row))
        for describer, (f, h) in sorted(self.hand.items()):
            if f == folder:
                entries.append((describer, self.structure_class(folder, {"name": h["structure"]})))
        out = ["#include \"describe/DescribedStructures.h\"\n\nnamespace vastel::describe\n{\n\nnamespace\n{\n\n"
               "template <class M, void (*Describer)(const M&, CallParamWriter&, DescribeContext&)>\n"
               "void Structure(const google::protobuf::Message& m, CallParamWriter& w, DescribeContext& ctx)\n{\n"
               "    if (m.GetDescriptor() == M::descriptor())\n        Describer(static_cast<const M&>(m), w, ctx);\n}\n\n"
               "template <class M> const google::protobuf::Message& Instance()\n{\n    return M::default_instance();\n}\n\n"
               "} // namespace\n\nextern const DescribedStructure kDescribedStructuresIn_%s[];\n"
               "const DescribedStructure kDescribedStructuresIn_%s[] = {\n" % (folder, folder)]
        for describer, cls in entries:
            out.append("    {%s, &Instance<%s>, &Structure<%s, &%s>},\n" % (c_string(describer), cls, cls, describer))
        out.append("};\nextern const size_t kDescribedStructuresIn_%sCount;\nconst size_t kDescribedStructuresIn_%sCount = %d;\n\n"
                   "} // namespace vastel::describe\n" % (folder, folder, len(entries)))
        return "".join(out)

    def model_header(self, count):
        return (BANNER.format(what="What the describer model covers") + "#pragma once\n\n#include <cstddef>\n"
                "#include <cstdint>\n\nnamespace vastel::describe\n{\n\n"
                "// Every described call: its token, describer and the message fields its rows read (comma-separated).\n"
                "struct DescribedCall\n{\n    uint64_t token;\n    const char* describer;\n    const char* fields;\n};\n\n"
                "inline constexpr size_t kDescribedCallCount = %d;\nextern const DescribedCall kDescribedCalls[kDescribedCallCount];\n\n"
                "// The folders, and their API ids, whose calls are not described yet.\n"
                "inline constexpr size_t kPendingFolderCount = %d;\nextern const char* const kPendingFolders[kPendingFolderCount];\n"
                "extern const uint16_t kPendingApis[kPendingFolderCount];\n\n} // namespace vastel::describe\n"
                % (count, len(self.pending["folders"])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folders", nargs="*", default=[])
    args = parser.parse_args()
    try:
        model = Model(args.model, args.schema)
        gen = Describers(model, os.path.join(args.model, "describe"))
        gen.schema_dir = args.schema
        folders = sorted(set(args.folders) | set(gen.rows) | {f for f, _ in gen.structures.values()})
        files = {"StructureDescribers.h": gen.structures_header()}
        for f in folders:
            files["Describe_%s.cpp" % f] = gen.folder_source(f)
        dispatch, count = gen.dispatch_source(folders)
        files["DescribeDispatch.cpp"] = dispatch
        files["DescribeModel.h"] = gen.model_header(count)
    except ModelError as e:
        print("gen_describe: " + str(e), file=sys.stderr)
        return 1
    changed = sum(write_if_changed(os.path.join(args.out, name), text) for name, text in files.items())
    print("gen_describe: %d described calls, %d files written" % (count, changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
