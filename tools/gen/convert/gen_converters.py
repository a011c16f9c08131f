#!/usr/bin/env python3
"""Writes the converters from call messages to native records: for every converted call
(apimodel/overlay/calls.json), every structure it reaches and every structure converted on its own, one
function that copies each member as the model describes it, the live union member chosen through the union
selection (apimodel/overlay/unions.json). What the model cannot say is in apimodel/overlay/converters.json:
the converters written by hand (called, never generated), the members sized or counted by another, names.

Usage: gen_converters.py --model apimodel --header ConvertFields.h --source ConvertFields.cpp
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import ModelError, field_name, run_model_generator  # noqa: E402
from cppemit import Code, banner  # noqa: E402

SOURCE = "the API model, apimodel/overlay/unions.json and apimodel/overlay/converters.json"
# The interface ids a call passes by reference are held by value.
BY_VALUE = {"REFIID": "GUID", "REFGUID": "GUID", "REFCLSID": "GUID"}


def package(model, folder):
    return model.folders[folder]["package"].replace(".", "::")


def pointee(ctype):
    """The element type of a pointer C type, None for a type that is no pointer."""
    text = ctype.strip()
    if not text.endswith("*"):
        return None
    text = re.sub(r"\bconst\b", "", text[:-1]).strip()
    return text


class Owner:
    """A structure or a call whose members are converted: its model key, entries, names and C++ types."""

    def __init__(self, key, entry, name, message, native, function):
        self.key, self.entry, self.name = key, entry, name
        self.message, self.native, self.function = message, native, function


class Generator:
    def __init__(self, model):
        self.model = model
        self.rules = model.converters()
        self.structures = []  # Owner of every generated structure converter, in dependency order
        self.seen = set()

    # ---- what converts a structure ------------------------------------------------------------

    def structure_key(self, member, referrer):
        folder = self.model.resolve("structure", member["type"], member.get("folder"), referrer)
        if folder is None:
            # A hand-written message the model only refers to.
            found = [k for k in self.rules.hand_written if k[0] == "structure" and k[2] == member["type"]]
            if not found:
                raise ModelError("structure %s is in no model folder and no hand-written converter" % member["type"])
            return found[0]
        return ("structure", folder, member["type"])

    def converter(self, key):
        """(function, takes) of a structure's converter."""
        if key in self.rules.hand_written:
            return self.rules.hand_written[key]
        return self.rules.names.get(key, ("Convert" + key[2], ["context", "arena", "message", "native"]))

    def reach(self, key):
        if key in self.seen or key in self.rules.hand_written:
            return
        self.seen.add(key)
        entry = self.rules.entry(key)
        for member in self.values(entry["members"]):
            if member.get("kind") == "structure" and member.get("type"):
                self.reach(self.structure_key(member, key[1]))
        for group in entry["members"]:
            for member in self.union_members(group):
                if member.get("type"):
                    self.reach(self.structure_key(member, key[1]))
        native = self.rules.natives.get(key, key[2])
        self.structures.append(Owner(key, entry, native, "::serializer::proto::%s::PROTO_%s"
                                     % (package(self.model, key[1]), key[2]), "::" + native,
                                     self.converter(key)[0]))

    @staticmethod
    def values(members):
        """The members outside the unions, anonymous structures flattened, in declaration order."""
        out = []
        for m in members:
            if m.get("union"):
                continue
            if m.get("struct"):
                out.extend(Generator.values(m["members"]))
            elif m.get("kind") != "omit":
                out.append(m)
        return out

    @staticmethod
    def union_members(group):
        """The named members of a union group, each an unnamed structure with the members it holds."""
        if not group.get("union"):
            return []
        out, held = [], []
        for m in group["members"]:
            if m.get("struct"):
                held = Generator.values(m["members"])
            elif m.get("name"):
                out.append(dict(m, held=held) if m.get("kind") == "structure" and not m.get("type") else m)
                held = []
        return out

    # ---- member copies --------------------------------------------------------------------------

    def call_converter(self, key, message, native):
        function, takes = self.converter(key)
        args = {"context": "context", "arena": "arena", "message": message, "native": native}
        return "%s(%s);" % (function, ", ".join(args[t] for t in takes))

    def lambda_of(self, key):
        function, takes = self.converter(key)
        names = {"context": "c", "arena": "a", "message": "x", "native": "y"}
        return "[](auto& c, auto& a, const auto& x, auto& y) { return %s(%s); }" % (
            function, ", ".join(names[t] for t in takes))

    def copy(self, code, owner, member, source, has, dest, counts):
        """The statements copying one member from its field value `source` (presence `has`) into `dest`."""
        kind, ctype, name = member.get("kind"), member.get("ctype", ""), member["name"]
        what = '"%s %s"' % (owner.name, name)
        element = pointee(ctype)
        referrer = owner.key[1]
        if (owner.key, name) in self.rules.byte_sizes:
            data = self.field(self.rules.byte_sizes[(owner.key, name)])
            code.line("CopySize(%s, %s, m.has_%s(), m.%s(), %s);" % (dest, source, data, data, what))
            return
        if (owner.key, name) in self.rules.capacity_counts:
            array = self.member_named(owner, self.rules.capacity_counts[(owner.key, name)])
            code.line("CopyCount(%s, %s, %d, %s);" % (dest, source, self.fixed_length(owner, array), what))
            return
        if (owner.key, name) in self.rules.output_counts:
            array = self.field(self.rules.output_counts[(owner.key, name)])
            code.line("%s = NewOutputCount(arena, %s, %s, m.%s_size(), %s);" % (dest, has, source, array, what))
            return
        if name in counts and not self.fixed_length(owner, self.member_named(owner, counts[name])):
            code.line("CopyCount(%s, %s, m.%s_size(), %s);" % (dest, source, self.field(counts[name]), what))
            return
        if member.get("repeated"):
            length = self.fixed_length(owner, member)
            if length and element is None:
                code.line("for (int i = 0, n = FixedCount(%s.size(), %d, %s); i < n; ++i)" % (source, length, what))
                with code.block(""):
                    self.copy_value(code, owner, member, "%s.Get(i)" % source, "%s[i]" % dest, referrer)
                return
            if element is None:
                raise ModelError("%s %s: an array without a fixed length or a pointer" % (owner.name, name))
            if kind == "structure":
                key = self.structure_key(member, referrer)
                code.line("%s = NewConvertedArray<::%s>(context, arena, %s, %s);"
                          % (dest, element, source, self.lambda_of(key)))
            elif kind == "scalar":
                code.line("%s = NewScalarArray<%s>(arena, %s);" % (dest, element, source))
            else:
                raise ModelError("%s %s: no array form for kind %s" % (owner.name, name, kind))
            return
        if kind == "scalar" and element is not None:
            code.line("%s = NewScalar<%s>(arena, %s, %s);" % (dest, element, has, source))
        elif kind == "structure" and element is not None and ctype not in BY_VALUE:
            key = self.structure_key(member, referrer)
            code.line("%s = NewConverted<::%s>(context, arena, %s, %s, %s);"
                      % (dest, element, has, source, self.lambda_of(key)))
        elif kind in ("bytes", "text"):
            code.line("%s = InPlace(%s, %s);" % (dest, has, source))
        elif kind == "wtext":
            code.line("%s = ConvertWideText(arena, %s, %s);" % (dest, has, source))
        elif kind == "object":
            if member.get("returns_object"):
                if ctype.replace(" ", "") != "void**":
                    raise ModelError("%s %s: an object output other than void**" % (owner.name, name))
                code.line("%s = NewOutputSlot(arena, %s);" % (dest, has))
            elif element is not None:
                code.line("%s = FindObject<::%s>(context, %s);" % (dest, element, source))
            else:
                raise ModelError("%s %s: an object that is no interface pointer" % (owner.name, name))
        else:
            self.copy_value(code, owner, member, source, dest, referrer)

    def copy_value(self, code, owner, member, source, dest, referrer):
        """A value held in place: a scalar, an enumeration or a structure."""
        kind = member.get("kind")
        if kind == "scalar":
            code.line("CopyScalar(%s, %s);" % (dest, source))
        elif kind == "enumeration":
            code.line("GetEnumValue(%s, %s);" % (source, dest))
        elif kind == "structure":
            code.line(self.call_converter(self.structure_key(member, referrer), source, dest))
        else:
            raise ModelError("%s %s: kind %s has no form held in place" % (owner.name, member["name"], kind))

    def fixed_length(self, owner, member):
        """The length of a fixed native array member, None for any other member."""
        length = self.rules.native_arrays.get((owner.key, member["name"]))
        return length or (member["array"][0] if "array" in member else None)

    @staticmethod
    def field(name):
        return field_name(name)

    def member_named(self, owner, name):
        return next(m for m in self.values(owner.entry.get("members", owner.entry.get("params", [])))
                    if m["name"] == name)

    def members(self, code, owner, entries, message, native):
        """The copies of entries (the members outside unions), each from its field of `message`."""
        counts = {m["count"]: m["name"] for m in entries if m.get("count")}
        for member in entries:
            f = self.field(member["name"])
            self.copy(code, owner, member, "%s.%s()" % (message, f), "%s.has_%s()" % (message, f),
                      "%s.%s" % (native, member["name"]), counts)

    def union(self, code, owner):
        rule = self.model.unions.get(owner.key[2])
        groups = [g for g in owner.entry["members"] if g.get("union")]
        if not groups:
            return
        if rule is None:
            raise ModelError("%s has a union no selection chooses from (apimodel/overlay/unions.json)" % owner.name)
        live = [member for _, member in rule.groups()] + ([rule.default] if rule.default else [])
        members = {m["name"]: m for g in groups for m in self.union_members(g)}
        code.line("// Only the member the selector chooses: writing another would overwrite it from an absent field.")
        code.line("SelectMember(m, d, [&](const auto& from, auto& to)")
        code.line("{")
        with code.indented():
            code.line("using Member = std::remove_cvref_t<decltype(to)>;")
            first = True
            done = set()
            for member in live:
                if member["name"] in done:
                    continue
                done.add(member["name"])
                member = members[member["name"]]
                code.line("%sif constexpr (std::is_same_v<Member, std::remove_cvref_t<decltype(%s::%s)>>)"
                          % ("" if first else "else ", owner.native, member["name"]))
                first = False
                with code.block(""):
                    if member.get("kind") == "structure" and not member.get("type"):
                        # An unnamed structure: its members are fields of the message itself.
                        sub = Owner(owner.key, {"members": member["held"]}, owner.name, None, None, None)
                        counts = {}
                        for held in member["held"]:
                            f = self.field(held["name"])
                            self.copy(code, sub, held, "from.%s()" % f, "from.has_%s()" % f,
                                      "to.%s" % held["name"], counts)
                    else:
                        self.copy(code, owner, member, "from", "true", "to", {})
        code.line("});")

    # ---- functions ------------------------------------------------------------------------------

    def calls(self):
        out = []
        for folder, interface, calls in self.model.overlay.converted_calls:
            for call in calls:
                key = ("call", folder, interface, call["name"])
                if key in self.rules.hand_written:
                    continue
                pkg = package(self.model, folder)
                scope = pkg + ("::" + interface if interface else "")
                out.append(Owner(key, call, call["name"], "::serializer::proto::%s::%s" % (scope, call["name"]),
                                 "%s::%sArgs" % (scope, call["name"]),
                                 self.rules.names.get(key, ("Convert%sArgs" % call["name"], None))[0]))
                for p in call["params"]:
                    if p.get("kind") == "structure" and p.get("type") and p["ctype"] not in BY_VALUE:
                        self.reach(self.structure_key(p, folder))
        return out

    def generate(self):
        calls = self.calls()
        for key in self.rules.structures:
            self.reach(key)
        owners = self.structures + calls
        header = Code(banner("The converters generated from the model", SOURCE, __file__))
        header.lines("#pragma once", "", '#include "capture/convert/NativeArgs.h"', "")
        header.lines(*('#include "%s"' % h for h in self.includes(owners)))
        header.line("")
        source = Code(banner("The converters generated from the model", SOURCE, __file__))
        source.lines('#include "capture/convert/ConvertHelpers.h"', "", "#include <type_traits>", "")
        with header.namespace("serializer"):
            for o in owners:
                header.lines("", self.signature(o, False) + ";")
            header.line("")
        with source.namespace("serializer"):
            source.lines("", "using namespace convert_detail;")
            for o in owners:
                source.line("")
                with source.block(self.signature(o, True)):
                    entries = self.values(o.entry["members"]) if o.key[0] == "structure" else o.entry["params"]
                    self.members(source, o, entries, "m", "d")
                    if o.key[0] == "structure":
                        self.union(source, o)
                    else:
                        self.self_and_result(source, o)
                    source.line("return 0;")
            source.line("")
        return header.text(), source.text()

    def signature(self, o, definition):
        """The converter's declaration, or the head of its definition (short names, unused ones allowed), with
        the parameters its name rule gives (all four by default)."""
        takes = self.converter(o.key)[1] if o.key[0] == "structure" else ["context", "arena", "message", "native"]
        unused = "[[maybe_unused]] " if definition else ""
        params = {"context": unused + "vastel::ObjectMap& context", "arena": unused + "NativeArgsArena& arena",
                  "message": "const %s& %s" % (o.message, "m" if definition else "message"),
                  "native": "%s& %s" % (o.native, "d" if definition else
                                        "args" if o.key[0] == "call" else "destination")}
        return "int %s(%s)" % (o.function, ", ".join(params[t] for t in takes))

    def includes(self, owners):
        """The schema headers declaring the messages of the converters."""
        out = set()
        for o in owners:
            folder = o.key[1]
            if o.key[0] == "structure":
                out.add("%s/%s_structs.pb.h" % (folder, folder))
            elif o.key[2]:
                out.add("%s/%s_args.pb.h" % (folder, o.key[2].lower()))
            else:
                out.add("%s/%s_functions_args.pb.h" % (folder, folder))
        return sorted(out)

    def self_and_result(self, code, o):
        interface = o.key[2]
        if interface:
            code.line("d.self = FindObject<::%s>(context, m._self());" % interface)
        result = o.entry.get("return") or {}
        if result.get("kind", "none") != "none" and result.get("ctype", "void") != "void":
            if result.get("kind") != "enumeration":
                raise ModelError("%s: a result of kind %s" % (o.name, result.get("kind")))
            code.line("GetEnumValue(m._return_value(), d.return_value);")


def main():
    run_model_generator("gen_converters.py", ("header", "source"), lambda model: Generator(model).generate(),
                        __doc__)


if __name__ == "__main__":
    main()
