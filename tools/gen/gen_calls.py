#!/usr/bin/env python3
"""Writes the call tables from the API model: the call token constants, the call catalogue
(FindCallInfo over one sorted constant array) and the message factory (CreateCallMessage).

Usage: gen_calls.py --model apimodel --schema src/schema --out DIR
Writes DIR/CallTokens.h, DIR/CallTable.cpp and one DIR/Calls_<folder>.cpp per model folder; a file is
rewritten only when its content changes, so an unchanged model never recompiles anything.
"""
import argparse
import os
import sys

from apimodel import Model, ModelError, field_name, write_if_changed
from cppemit import Banner

BANNER = Banner("the API model", __file__)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Call:
    def __init__(self, model, folder, iface, call, token):
        data = model.folders[folder]
        self.folder = folder
        self.api = data["api"]["name"]
        self.package = model.package(folder)
        self.iface = iface["name"] if iface else None
        self.call = call
        self.token = token
        self.method = call["name"]
        # A method the overlay splits into several messages is created as the one it names.
        message = model.created_message(self.method) if self.iface else self.method
        pkg = self.package + ("." + self.iface if self.iface else "")
        self.cpp_class = "::" + pkg.replace(".", "::") + "::" + message
        self.proto_file = "%s/%s" % (folder, (self.iface.lower() + "_args") if self.iface
                                     else folder + "_functions_args")
        self.symbol = "_".join(x for x in (self.api, self.iface, self.method) if x)
        self.display = (self.iface + "::" + self.method) if self.iface else self.method
        params = call["params"]
        names = [p["name"] for p in params]
        types = [p["ctype"] for p in params]
        if self.iface:
            names = ["this"] + names
            types = [self.iface + "*"] + types
        self.names = names
        self.types = types
        self.object_arrays = sum(1 for p in params if p.get("object_array"))
        self.returned = sum(1 for p in params if p.get("returns_object")) + (
            1 if call["return"].get("returns_object") else 0)
        # The field self_of reads: _self for methods, the named parameter for some free functions.
        if self.iface:
            self.self_field = "_self"
        elif call.get("self_param"):
            if call["self_param"] not in [p["name"] for p in params]:
                raise ModelError("%s: self_param %s is not a parameter" % (self.display, call["self_param"]))
            self.self_field = field_name(call["self_param"])
        else:
            self.self_field = None


def tokens_header(calls):
    out = [BANNER.format(what="Call tokens of every recorded call"), "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n",
           "namespace vastel::tokens\n{\n\n",
           "// A token is method index << 32 | interface index << 16 | API id.\n",
           "constexpr uint64_t MakeToken(uint64_t api, uint64_t group, uint64_t method)\n{\n"
           "    return (method << 32) | (group << 16) | api;\n}\n",
           "constexpr uint16_t ApiOf(uint64_t token) { return static_cast<uint16_t>(token); }\n",
           "constexpr uint16_t GroupOf(uint64_t token) { return static_cast<uint16_t>(token >> 16); }\n",
           "constexpr uint16_t MethodOf(uint64_t token) { return static_cast<uint16_t>(token >> 32); }\n\n",
           "inline constexpr size_t kCallCount = %d;\n\n" % len(calls)]
    apis = {}
    for c in calls:
        apis.setdefault(c.api, c.token & 0xFFFF)
    for api, api_id in sorted(apis.items(), key=lambda kv: kv[1]):
        out.append("inline constexpr uint16_t kApi_%s = %d;\n" % (api, api_id))
    out.append("\n")
    for c in sorted(calls, key=lambda c: c.token):
        out.append("inline constexpr uint64_t %s = 0x%X;\n" % (c.symbol, c.token))
    out.append("\n// Every call token, ascending.\ninline constexpr uint64_t kAllCallTokens[kCallCount] = {\n")
    for c in sorted(calls, key=lambda c: c.token):
        out.append("    %s,\n" % c.symbol)
    out.append("};\n\n} // namespace vastel::tokens\n")
    return "".join(out)


def folder_source(folder, calls):
    out = [BANNER.format(what="Self readers and message creators of the %s calls" % folder)]
    files = sorted({c.proto_file for c in calls})
    out.append('#include "capture/calls/CallFunctions.h"\n\n')
    for f in files:
        out.append('#include "%s.pb.h"\n' % f)
    out.append("\nnamespace vastel::calls\n{\n\n")
    for c in calls:
        if c.self_field:
            out.append("uint64_t SelfOf_%s(const google::protobuf::Message& message)\n{\n"
                       "    return ReadSelf<%s>(message, [](const %s& m) { return static_cast<uint64_t>(m.%s()); });\n}\n\n"
                       % (c.symbol, c.cpp_class, c.cpp_class, c.self_field))
        out.append("google::protobuf::Message* Create_%s(google::protobuf::Arena* arena)\n{\n"
                   "    return google::protobuf::Arena::CreateMessage<%s>(arena);\n}\n\n" % (c.symbol, c.cpp_class))
    out.append("} // namespace vastel::calls\n")
    return "".join(out)


def table_source(calls):
    calls = sorted(calls, key=lambda c: c.token)
    out = [BANNER.format(what="The call catalogue and the message factory table"),
           '#include "capture/CallInfo.h"\n#include "capture/MessageFactory.h"\n'
           '#include "capture/calls/CallFunctions.h"\n\n#include <algorithm>\n#include <array>\n#include <cstddef>\n\n'
           "namespace vastel::calls\n{\n\n"]
    for c in calls:
        if c.self_field:
            out.append("uint64_t SelfOf_%s(const google::protobuf::Message&);\n" % c.symbol)
        out.append("google::protobuf::Message* Create_%s(google::protobuf::Arena*);\n" % c.symbol)
    out.append("\nuint64_t SelfOfNothing(const google::protobuf::Message&)\n{\n    return 0;\n}\n")
    out.append("\n} // namespace vastel::calls\n\nnamespace vastel\n{\nnamespace\n{\n\n")
    for c in calls:
        if c.names:
            out.append("constexpr const char* kNames_%s[] = {%s};\n" % (c.symbol, ", ".join(c_string(n) for n in c.names)))
            out.append("constexpr const char* kTypes_%s[] = {%s};\n" % (c.symbol, ", ".join(c_string(t) for t in c.types)))
    out.append("\nconstexpr std::array<uint64_t, %d> kTokens = {{\n" % len(calls))
    for c in calls:
        out.append("    0x%X,\n" % c.token)
    out.append("}};\n\n")
    out.append("constinit const CallInfo kCalls[%d] = {\n" % len(calls))
    for c in calls:
        names = "kNames_" + c.symbol if c.names else "nullptr"
        types = "kTypes_" + c.symbol if c.names else "nullptr"
        self_of = ("calls::SelfOf_" + c.symbol) if c.self_field else "calls::SelfOfNothing"
        out.append("    {%s, %s, %s, %s, %s, %d, %s, %s, %d, %d, %s},\n" % (
            c_string(c.api), c_string(c.iface) if c.iface else "nullptr", c_string(c.method), c_string(c.display),
            c_string(c.call["return"]["ctype"]), len(c.names), names, types, c.object_arrays, c.returned, self_of))
    out.append("};\n\n")
    out.append("using Creator = google::protobuf::Message* (*)(google::protobuf::Arena*);\n")
    out.append("constexpr Creator kCreators[%d] = {\n" % len(calls))
    for c in calls:
        out.append("    calls::Create_%s,\n" % c.symbol)
    out.append("};\n\n")
    out.append("constinit const CallInfo kUnknownCall = {};\n\n"
               "// Index of the token in the sorted table, or the table size when it is not a call.\n"
               "size_t FindCall(uint64_t token)\n{\n"
               "    const auto it = std::lower_bound(kTokens.begin(), kTokens.end(), token);\n"
               "    return (it != kTokens.end() && *it == token) ? static_cast<size_t>(it - kTokens.begin()) : kTokens.size();\n"
               "}\n\n"
               "static_assert(std::is_sorted(kTokens.begin(), kTokens.end()));\n\n"
               "} // namespace\n\n"
               "const CallInfo& FindCallInfo(const uint64_t& token)\n{\n"
               "    const size_t index = FindCall(token);\n"
               "    return index < kTokens.size() ? kCalls[index] : kUnknownCall;\n}\n\n"
               "google::protobuf::Message* CreateCallMessage(const uint64_t& token, google::protobuf::Arena* arena)\n{\n"
               "    const size_t index = FindCall(token);\n"
               "    return index < kTokens.size() ? kCreators[index](arena) : nullptr;\n}\n\n"
               "} // namespace vastel\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folders", nargs="*", help="write a (possibly empty) source for each of these folders")
    args = parser.parse_args()
    try:
        model = Model(args.model, args.schema)
        calls = [Call(model, *c) for c in model.calls()]
    except ModelError as e:
        print("gen_calls: " + str(e), file=sys.stderr)
        return 1
    seen = {}
    for c in calls:
        if c.token in seen:
            print("gen_calls: %s and %s share token 0x%X" % (seen[c.token].display, c.display, c.token), file=sys.stderr)
            return 1
        seen[c.token] = c
    files = {"CallTokens.h": tokens_header(calls), "CallTable.cpp": table_source(calls)}
    folders = set(args.folders or []) | {c.folder for c in calls}
    for folder in sorted(folders):
        files["Calls_%s.cpp" % folder] = folder_source(folder, [c for c in calls if c.folder == folder])
    changed = sum(write_if_changed(os.path.join(args.out, name), text) for name, text in files.items())
    print("gen_calls: %d calls, %d files written" % (len(calls), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
