#!/usr/bin/env python3
"""Writes the describers from the describer model (apimodel/describe/*.json): one source per folder with its
call describers and their dispatch, the structure describers, and the dispatcher over every folder.

Usage: gen_describe.py --model apimodel --schema src/schema --out DIR --folders F ...
Writes DIR/Describe_<folder>.cpp for every listed folder (with --split, also Describe_<folder>_part<k>.cpp,
its parts), DIR/StructureDescribers.h and
DIR/DescribeDispatch.cpp; a file is rewritten only when its content changes.
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from apimodel import Model, ModelError, check_call_row, field_name, write_if_changed  # noqa: E402
from cppemit import Banner, Code  # noqa: E402
from gen_calls import Call  # noqa: E402

BANNER = Banner("the describer model", __file__)

# Nodes of one value: name, C type, then the value converted for the writer.
VALUE_NODES = {
    "U": "d::Unsigned(w, %s, %s, d::AsUnsigned(%s));",
    "S": "d::Signed(w, %s, %s, static_cast<int64_t>(%s));",
    "F": "d::Float(w, %s, %s, static_cast<float>(%s));",
    "enum": "d::Signed(w, %s, %s, vastel::text::WrapperValue(%s));",
    "subresource": "d::Subresource(w, %s, %s, static_cast<uint32_t>(%s));",
}


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def element_type(ctype):
    """The bare element type of an array: no const, no pointer marks."""
    t = re.sub(r"\bconst\b", "", ctype).replace("*", "")
    return " ".join(t.split())


class Describers:
    def __init__(self, model, describe_dir):
        self.split = {}  # folder -> number of sources it is written into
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
        entries = {c[3]: c for c in model.calls()}
        calls = {token: Call(model, *c) for token, c in entries.items()}
        self.rows = {}  # folder -> [(row, Call)]
        for folder, data in self.folders.items():
            for row in data.get("calls", []):
                token = int(row["token"], 16)
                if token not in calls:
                    raise ModelError("%s: token %s is not a call of the API model" % (folder, row["token"]))
                if calls[token].folder != folder:
                    raise ModelError("%s: token %s belongs to %s" % (folder, row["token"], calls[token].folder))
                check_call_row(entries[token][2], entries[token][1], row)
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

    def node_code(self, code, n, access, ctx="ctx"):
        """C++ statements writing one node whose value is the expression `access` (a field or an element)."""
        name, ctype, term = c_string(n["name"]), c_string(n.get("ctype", "")), n["term"]
        field = n.get("field")
        if field is None and access is None and term not in ("none", "raw", "union", "select") and \
                not term.startswith("hand:"):
            raise ModelError("node %s has no field" % n["name"])
        has = None
        if access is None:
            access, has = "m.%s()" % field, "m.has_%s()" % field
        if term.startswith("fixed:"):
            return self.fixed_array_code(code, n, access)
        if term.startswith("array:"):
            elem = dict(n, name="*" + n["name"], ctype=element_type(n["ctype"]), term=term.split(":", 1)[1])
            per = 2 if elem["ctype"] == "ID3D12Resource" else 1
            code.line("d::Array(w, %s, %s, %s, %d, [&]([[maybe_unused]] const auto& e) {" % (name, ctype, access, per))
            with code.indented():
                self.node_code(code, elem, "e")
                if per == 2:
                    self.node_code(code, dict(elem, name=n["name"] + " (Name)", ctype="ID3D12Resource*",
                                              term="name_row"), "e")
            return code.line("});")
        if term.startswith("chain:") or (term.startswith("hand:") and "args" not in n):
            return self.hand_term_code(code, n)
        if term in VALUE_NODES:
            return code.line(VALUE_NODES[term] % (name, ctype, access))
        if term == "none":
            return code.line("d::Empty(w, %s, %s);" % (name, ctype))
        if term == "raw":
            return code.line("d::Raw(w, %s, %s);" % (name, ctype))
        if term in ("T", "W"):
            fn = "Text" if term == "T" else "WideText"
            return code.line("d::%s(w, %s, %s, %s, %s);" % (fn, name, ctype, has or "true", access))
        if term.startswith("text:"):
            parts = term.split(":")
            size = parts[2] if len(parts) > 2 else "d::kTextBuffer"
            return code.line("d::ValueText(w, %s, %s, &::%s, %s, %s);" % (name, ctype, parts[1], access, size))
        if term == "select":
            return self.select_code(code, n)
        if term == "union":
            return self.union_code(code, n)
        if term == "name_row":
            return code.line("d::NameRow(w, %s, %s, static_cast<uint64_t>(%s), %s);" % (name, ctype, access, ctx))
        if term == "guid" or term.startswith("struct:"):
            describer = "DescribeGUID" if term == "guid" else term.split(":", 1)[1]
            if describer not in self.structures and describer not in self.hand:
                return code.line("d::Empty(w, %s, %s); // %s is pending" % (name, ctype, describer))
            with code.block(""):
                code.lines("d::Node node(w, %s, %s);" % (name, ctype), "%s(%s, w, %s);" % (describer, access, ctx))
            return
        if term.startswith("hand:"):
            return self.hand_node_code(code, n, ctx)
        raise ModelError("node %s: unknown term %s" % (n["name"], term))

    def fixed_array_code(self, code, n, access):
        """A fixed array: one element node per captured element, typed by the member's own type; no "NULL"."""
        elem = dict(n, name="*" + n["name"], term=n["term"].split(":", 1)[1])
        code.line("d::FixedArray(w, %s, %s, %s, [&]([[maybe_unused]] const auto& e) {"
                  % (c_string(n["name"]), c_string(n["ctype"]), access))
        with code.indented():
            self.node_code(code, elem, "e")
        code.line("});")

    @staticmethod
    def hand_term_code(code, n):
        """A rendering written by a hand template (describe/hand/): `chain:<members describer>` writes a linked
        list from this message, `hand:<function>` calls the function on the message."""
        kind, fn = n["term"].split(":", 1)
        if kind == "chain":
            code.line("d::Chain(m, w, ctx, &%s, %s, %s);" % (fn, c_string(n["name"]), c_string(n["ctype"])))
        else:
            code.line("d::%s(m, w, ctx);" % fn)

    def switch_code(self, code, selector, cases, default):
        """A switch over the selector's value: (values, nodes) cases, each ending in a break, then the default."""
        with code.block("switch (vastel::text::WrapperValue(m.%s()))" % selector, indent=False):
            for values, nodes in cases + [(None, default)]:
                code.lines(*(["case %d:" % v for v in values] if values is not None else ["default:"]))
                with code.indented():
                    for member in nodes:
                        self.node_code(code, member, None)
                    code.line("break;")

    def select_code(self, code, n):
        """A selector table whose cases write lists of nodes, several values sharing one list, and a default list."""
        self.switch_code(code, n["selector"], [(case["values"], case["nodes"]) for case in n["cases"]],
                         n.get("default", []))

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

    def union_code(self, code, n):
        """Only the member the selector's value chooses: a value without a described member writes none, a value
        outside every case the default member's node."""
        rule, nodes = self.union_rule(n)
        cases = [(values, [nodes[member["name"]]]) for values, member in rule.groups() if member["name"] in nodes]
        default = [nodes[rule.default["name"]]] if rule.default and rule.default["name"] in nodes else []
        self.switch_code(code, field_name(rule.selector["name"]), cases, default)

    def siblings(self, n):
        """The most siblings a node writes: one, a union's chosen member (none only for a value without a
        member), or a selector list's longest case."""
        if n["term"] == "union":
            return 1 if self.union_rule(n)[1] else 0
        if n["term"] == "select":
            lists = [case["nodes"] for case in n["cases"]] + [n.get("default", [])]
            return max(sum(self.siblings(m) for m in nodes) for nodes in lists)
        return 1

    def hand_node_code(self, code, n, ctx):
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
        code.line("d::%s(%s);" % (n["term"].split(":", 1)[1],
                                  ", ".join(["w", c_string(n["name"]), c_string(n["ctype"])] + args + [ctx])))

    def reserve(self, code, nodes):
        """The node count is known: one allocation for the siblings instead of a growing vector, sized for the
        most the nodes write so that a union's member never moves its siblings."""
        code.line("d::Reserve(w, %d);" % sum(self.siblings(n) for n in nodes))

    @staticmethod
    def variants(row):
        """The row once per message it serves: its own, then those of `serves` (same fields, own classes)."""
        return [row] + [dict(row, message=m) for m in row.get("serves", [])]

    def structures_header(self):
        code = Code(BANNER.format(what="The structure describers of the describer model"))
        code.lines("#pragma once", "", '#include "describe/DescribeContext.h"', '#include "vastel/CallParam.h"', "")
        decls = []
        for describer, (folder, row) in sorted(self.structures.items()):
            for variant in self.variants(row):
                cls = self.structure_class(folder, variant)
                ns, _, base = cls[2:].rpartition("::")
                with code.block("namespace " + ns, indent=False):
                    code.line("class %s;" % base)
                decls.append("void %s(const %s& m, CallParamWriter& w, DescribeContext& ctx);" % (describer, cls))
        code.line("")
        with code.namespace("vastel::describe", padded=True):
            code.lines(*decls)
        return code.text()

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
        return ['#include "%s.pb.h"' % f for f in sorted(set(files))]

    def parts(self, folder, count):
        """The folder's call rows and structure rows cut into `count` parts of about equal size, each part
        whole interfaces in model order and a run of the sorted structures; the last part also carries the
        hand-written structure describers."""
        rows = self.rows.get(folder, [])
        structs = [(d, r) for d, (f, r) in sorted(self.structures.items()) if f == folder]
        groups = {}  # interface -> its rows, interfaces in the order they first appear
        for row, call in rows:
            groups.setdefault(call.iface, []).append((row, call))
        parts = [([], []) for _ in range(count)]
        total = len(rows)
        at = 0
        for group in groups.values():
            parts[min(count - 1, at * count // max(total, 1))][0].extend(group)
            at += len(group)
        for i, struct in enumerate(structs):
            parts[i * count // max(len(structs), 1)][1].append(struct)
        return parts

    def split_folder_sources(self, folder, count):
        """Describe_<folder>.cpp dispatching to Describe_<folder>_part<k>.cpp, each with its share of the calls
        and structures and only the schema headers those need."""
        files = {}
        parts = self.parts(folder, count)
        for k, (rows, structs) in enumerate(parts, 1):
            files["Describe_%s_part%d.cpp" % (folder, k)] = self.folder_source(
                folder, part=("%s_part%d" % (folder, k), rows, structs, k == count))
        code = Code(BANNER.format(what="Dispatch of the %s calls to the sources that describe them" % folder))
        code.lines('#include "describe/DescribeContext.h"', '#include "vastel/CallParam.h"', "",
                   "#include <google/protobuf/message.h>", "", "#include <cstdint>", "")
        with code.namespace("vastel::describe", padded=True):
            code.lines(*("int DescribeIn_%s_part%d(uint64_t, const google::protobuf::Message&, CallParamWriter&, "
                         "DescribeContext&);" % (folder, k) for k in range(1, count + 1)))
            code.line("")
            with code.block("int DescribeIn_%s(uint64_t token, const google::protobuf::Message& message, "
                            "CallParamWriter& w, DescribeContext& ctx)" % folder):
                with code.block("switch (token)", indent=False):
                    calls = sorted(((call, k) for k, (rows, _) in enumerate(parts, 1) for _, call in rows),
                                   key=lambda ck: ck[0].token)
                    for call, k in calls:
                        code.line("case 0x%XULL: // %s" % (call.token, call.display))
                        with code.indented():
                            code.line("return DescribeIn_%s_part%d(token, message, w, ctx);" % (folder, k))
                    code.line("default:")
                    with code.indented():
                        code.line("return -1;")
        files["Describe_%s.cpp" % folder] = code.text()
        return files

    def folder_source(self, folder, part=None):
        rows = self.rows.get(folder, [])
        structs = [(d, r) for d, (f, r) in sorted(self.structures.items()) if f == folder]
        name, with_hand = folder, True
        if part:
            name, rows, structs, with_hand = part
        if not rows and not structs and not (part and with_hand and self.hand_structures(folder)):
            code = Code(BANNER.format(what="The %s calls, not described yet" % folder))
            code.lines('#include "describe/DescribeContext.h"', '#include "vastel/CallParam.h"', "", "#include <cstdint>", "")
            with code.block("namespace google::protobuf", indent=False):
                code.line("class Message;")
            code.line("")
            with code.namespace("vastel::describe", padded=True):
                with code.block("int DescribeIn_%s(uint64_t, const google::protobuf::Message&, CallParamWriter&, "
                                "DescribeContext&)" % name):
                    code.line("return -1;")
            return code.text()
        code = Code(BANNER.format(what="Describers of the %s calls and structures" % folder))
        code.lines('#include "describe/Conventions.h"', '#include "describe/hand/HandWritten.h"',
                   '#include "describe/ValueText.h"', '#include "describe/StructureDescribers.h"', "")
        code.lines(*self.includes(folder, [c for _, c in rows], structs))
        code.lines("", "#include <google/protobuf/message.h>", "", "#include <cstdint>", "")
        with code.namespace("vastel::describe", padded=True):
            code.lines("namespace d = vastel::describe;", "")
            for describer, row in structs:
                for variant in self.variants(row):
                    self.structure = row["name"]
                    with code.block("void %s(const %s& m, CallParamWriter& w, DescribeContext& ctx)" % (
                            describer, self.structure_class(folder, variant))):
                        code.line("(void)ctx;")
                        self.reserve(code, row["members"])
                        for n in row["members"]:
                            self.node_code(code, n, None)
                    code.line("")
            if rows:
                with code.namespace(padded=True):
                    self.call_describers(code, rows)
                code.line("")
            with code.block("int DescribeIn_%s(uint64_t token, const google::protobuf::Message& message, CallParamWriter& w, "
                            "DescribeContext& ctx)" % name):
                if rows:
                    with code.block("switch (token)", indent=False):
                        for row, call in sorted(rows, key=lambda rc: rc[1].token):
                            code.line("case 0x%XULL: // %s" % (call.token, call.display))
                            with code.indented():
                                code.line("return Run<%s, %s<%s>>(message, w, ctx);" % (
                                    call.cpp_class, row["describer"], call.cpp_class))
                        code.line("default:")
                        with code.indented():
                            code.line("return -1;")
                else:
                    code.lines("(void)token;", "(void)message;", "(void)w;", "(void)ctx;", "return -1;")
        if structs or (part and with_hand and self.hand_structures(folder)):
            code.line("")
            self.structure_table(code, folder, structs, name, with_hand)
        return code.text()

    def call_describers(self, code, rows):
        """One template per describer: calls that share it are instances over their own message classes."""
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
            code.line("template <class M>")
            with code.block("int %s(const M& m, CallParamWriter& w, DescribeContext& ctx)" % row["describer"]):
                code.lines("(void)m;", "(void)ctx;")
                self.reserve(code, row["nodes"])
                for n in row["nodes"]:
                    self.node_code(code, n, None)
                code.line("return 0;")
            code.line("")
        code.lines("// The message must be of the call's own class: any other is refused, never cast.",
                   "template <class M, int (*Describer)(const M&, CallParamWriter&, DescribeContext&)>")
        with code.block("int Run(const google::protobuf::Message& message, CallParamWriter& w, DescribeContext& ctx)"):
            code.line("if (message.GetDescriptor() != M::descriptor())")
            with code.indented():
                code.line("return -1;")
            code.line("return Describer(static_cast<const M&>(message), w, ctx);")

    def dispatch_source(self, folders):
        api_of = {f: self.model.folders[f]["api"]["id"] for f in folders if self.model.folders.get(f, {}).get("api")}
        code = Code(BANNER.format(what="The describe dispatcher and what the describer model covers"))
        code.lines('#include "describe/Describe.h"', '#include "describe/DescribeModel.h"', "",
                   "#include <google/protobuf/message.h>", "")
        with code.namespace("vastel::describe", padded=True):
            code.lines(*("int DescribeIn_%s(uint64_t, const google::protobuf::Message&, CallParamWriter&, "
                         "DescribeContext&);" % f for f in folders))
        code.line("")
        with code.block("int DescribeCallByToken(const uint64_t& token, const google::protobuf::Message& message, "
                        "CallParamWriter& writer, vastel::DescribeContext& context)"):
            code.lines("// Record kinds and every other value above the 48 bits of a call token are no call.",
                       "if ((token >> 48) != 0)")
            with code.indented():
                code.line("return -1;")
            with code.block("switch (token & 0xFFFF)", indent=False):
                for f in folders:
                    if f in api_of and self.rows.get(f):
                        code.line("case 0x%X:" % api_of[f])
                        with code.indented():
                            code.line("return vastel::describe::DescribeIn_%s(token, message, writer, context);" % f)
                code.line("default:")
                with code.indented():
                    code.line("return -1;")
        code.line("")
        rows = sorted((c.token, r, c) for f in folders for r, c in self.rows.get(f, []))
        with code.namespace("vastel::describe", padded=True):
            entries = []
            for token, row, call in rows:
                fields = sorted({n["field"] for n in row["nodes"] if n.get("field")})
                entries.append("{0x%XULL, %s, %s}" % (token, c_string(row["describer"]), c_string(",".join(fields))))
            code.initializer("const DescribedCall kDescribedCalls[kDescribedCallCount] = {", entries)
            code.lines("", "const char* const kPendingFolders[kPendingFolderCount] = {%s};" % ", ".join(
                c_string(f) for f in self.pending["folders"]), "")
            code.line("const uint16_t kPendingApis[kPendingFolderCount] = {%s};" % ", ".join(
                str(self.model.folders[f]["api"]["id"]) for f in self.pending["folders"]))
        self.structure_tables(code, folders)
        return code.text(), len(rows)

    def table_folders(self, folders):
        """The sources that write structure tables: a folder's own, or each part of a split folder that has
        structures (the last part with the hand-written ones)."""
        names = []
        for f in folders:
            if not any(sf == f for sf, _ in self.structures.values()):
                continue
            count = self.split.get(f, 1)
            if count == 1:
                names.append(f)
                continue
            for k, (_, structs) in enumerate(self.parts(f, count), 1):
                if structs or (k == count and self.hand_structures(f)):
                    names.append("%s_part%d" % (f, k))
        return names

    def structure_tables(self, code, folders):
        """kDescribedStructureTables: the table of each folder source that writes structure describers."""
        names = ["kDescribedStructuresIn_%s" % f for f in self.table_folders(folders)]
        code.lines("", '#include "describe/DescribedStructures.h"', "")
        with code.namespace("vastel::describe", padded=True):
            for n in names:
                code.lines("extern const DescribedStructure %s[];" % n, "extern const size_t %sCount;" % n)
            code.lines("", "const DescribedStructureTable kDescribedStructureTables[] = {%s};" % ", ".join(
                "{%s, %sCount}" % (n, n) for n in names), "const size_t kDescribedStructureTableCount = %d;" % len(names))

    def hand_structures(self, folder):
        return [(describer, h) for describer, (f, h) in sorted(self.hand.items()) if f == folder]

    def structure_table(self, code, folder, structs, name=None, with_hand=True):
        """The folder's structure describers once per message class, generated and hand-written alike."""
        name = name or folder
        entries = []
        for describer, row in structs:
            entries.extend((describer, self.structure_class(folder, v)) for v in self.variants(row))
        if with_hand:
            for describer, h in self.hand_structures(folder):
                entries.append((describer, self.structure_class(folder, {"name": h["structure"]})))
        code.lines('#include "describe/DescribedStructures.h"', "")
        with code.namespace("vastel::describe", padded=True):
            with code.namespace(padded=True):
                code.line("template <class M, void (*Describer)(const M&, CallParamWriter&, DescribeContext&)>")
                with code.block("void Structure(const google::protobuf::Message& m, CallParamWriter& w, "
                                "DescribeContext& ctx)"):
                    code.line("if (m.GetDescriptor() == M::descriptor())")
                    with code.indented():
                        code.line("Describer(static_cast<const M&>(m), w, ctx);")
                code.line("")
                with code.block("template <class M> const google::protobuf::Message& Instance()"):
                    code.line("return M::default_instance();")
            code.lines("", "extern const DescribedStructure kDescribedStructuresIn_%s[];" % name)
            code.initializer("const DescribedStructure kDescribedStructuresIn_%s[] = {" % name, (
                "{%s, &Instance<%s>, &Structure<%s, &%s>}" % (c_string(describer), cls, cls, describer)
                for describer, cls in entries))
            code.lines("extern const size_t kDescribedStructuresIn_%sCount;" % name,
                       "const size_t kDescribedStructuresIn_%sCount = %d;" % (name, len(entries)))

    def model_header(self, count):
        code = Code(BANNER.format(what="What the describer model covers"))
        code.lines("#pragma once", "", "#include <cstddef>", "#include <cstdint>", "")
        with code.namespace("vastel::describe", padded=True):
            code.line("// Every described call: its token, describer and the message fields its rows read (comma-separated).")
            with code.block("struct DescribedCall", close="};"):
                code.lines("uint64_t token;", "const char* describer;", "const char* fields;")
            code.lines("", "inline constexpr size_t kDescribedCallCount = %d;" % count,
                       "extern const DescribedCall kDescribedCalls[kDescribedCallCount];", "",
                       "// The folders, and their API ids, whose calls are not described yet.",
                       "inline constexpr size_t kPendingFolderCount = %d;" % len(self.pending["folders"]),
                       "extern const char* const kPendingFolders[kPendingFolderCount];",
                       "extern const uint16_t kPendingApis[kPendingFolderCount];")
        return code.text()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folders", nargs="*", default=[])
    parser.add_argument("--split", nargs="*", default=[],
                        help="FOLDER=N: write the folder's describers into N sources (the slowest to compile)")
    args = parser.parse_args()
    try:
        model = Model(args.model, args.schema)
        gen = Describers(model, os.path.join(args.model, "describe"))
        gen.schema_dir = args.schema
        gen.split = {f: int(n) for f, _, n in (a.partition("=") for a in args.split)}
        folders = sorted(set(args.folders) | set(gen.rows) | {f for f, _ in gen.structures.values()})
        files = {"StructureDescribers.h": gen.structures_header()}
        for f in folders:
            if gen.split.get(f, 1) > 1:
                files.update(gen.split_folder_sources(f, gen.split[f]))
            else:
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
