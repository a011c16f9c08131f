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

from apimodel import Model, ModelError, call_symbol, field_name, write_if_changed
from cppemit import Banner, Code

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
        self.symbol = call_symbol(model, folder, iface, call)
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
    code = Code(BANNER.format(what="Call tokens of every recorded call"))
    code.lines("#pragma once", "", "#include <cstddef>", "#include <cstdint>", "")
    with code.namespace("vastel::tokens"):
        code.lines("", "// A token is method index << 32 | interface index << 16 | API id.")
        with code.block("constexpr uint64_t MakeToken(uint64_t api, uint64_t group, uint64_t method)"):
            code.line("return (method << 32) | (group << 16) | api;")
        code.lines("constexpr uint16_t ApiOf(uint64_t token) { return static_cast<uint16_t>(token); }",
                   "constexpr uint16_t GroupOf(uint64_t token) { return static_cast<uint16_t>(token >> 16); }",
                   "constexpr uint16_t MethodOf(uint64_t token) { return static_cast<uint16_t>(token >> 32); }", "",
                   "inline constexpr size_t kCallCount = %d;" % len(calls), "")
        apis = {}
        for c in calls:
            apis.setdefault(c.api, c.token & 0xFFFF)
        for api, api_id in sorted(apis.items(), key=lambda kv: kv[1]):
            code.line("inline constexpr uint16_t kApi_%s = %d;" % (api, api_id))
        code.line("")
        by_token = sorted(calls, key=lambda c: c.token)
        for c in by_token:
            code.line("inline constexpr uint64_t %s = 0x%X;" % (c.symbol, c.token))
        code.lines("", "// Every call token, ascending.")
        code.initializer("inline constexpr uint64_t kAllCallTokens[kCallCount] = {", (c.symbol for c in by_token))
        code.line("")
    return code.text()


def folder_source(folder, calls):
    code = Code(BANNER.format(what="Self readers and message creators of the %s calls" % folder))
    code.lines('#include "capture/calls/CallFunctions.h"', "")
    for f in sorted({c.proto_file for c in calls}):
        code.line('#include "%s.pb.h"' % f)
    code.line("")
    with code.namespace("vastel::calls"):
        code.line("")
        for c in calls:
            if c.self_field:
                with code.block("uint64_t SelfOf_%s(const google::protobuf::Message& message)" % c.symbol):
                    code.line("return ReadSelf<%s>(message, [](const %s& m) { return static_cast<uint64_t>(m.%s()); });"
                              % (c.cpp_class, c.cpp_class, c.self_field))
                code.line("")
            with code.block("google::protobuf::Message* Create_%s(google::protobuf::Arena* arena)" % c.symbol):
                code.line("return google::protobuf::Arena::CreateMessage<%s>(arena);" % c.cpp_class)
            code.line("")
    return code.text()


def table_source(calls):
    calls = sorted(calls, key=lambda c: c.token)
    code = Code(BANNER.format(what="The call catalogue and the message factory table"))
    code.lines('#include "capture/CallInfo.h"', '#include "capture/MessageFactory.h"',
               '#include "capture/calls/CallFunctions.h"', "", "#include <algorithm>", "#include <array>",
               "#include <cstddef>", "")
    with code.namespace("vastel::calls"):
        code.line("")
        for c in calls:
            if c.self_field:
                code.line("uint64_t SelfOf_%s(const google::protobuf::Message&);" % c.symbol)
            code.line("google::protobuf::Message* Create_%s(google::protobuf::Arena*);" % c.symbol)
        code.line("")
        with code.block("uint64_t SelfOfNothing(const google::protobuf::Message&)"):
            code.line("return 0;")
        code.line("")
    code.line("")
    with code.namespace("vastel"):
        with code.namespace():
            code.line("")
            for c in calls:
                if c.names:
                    code.lines("constexpr const char* kNames_%s[] = {%s};" % (c.symbol, ", ".join(c_string(n) for n in c.names)),
                               "constexpr const char* kTypes_%s[] = {%s};" % (c.symbol, ", ".join(c_string(t) for t in c.types)))
            code.line("")
            code.initializer("constexpr std::array<uint64_t, %d> kTokens = {{" % len(calls),
                        ("0x%X" % c.token for c in calls), close="}};")
            code.line("")
            rows = []
            for c in calls:
                names = "kNames_" + c.symbol if c.names else "nullptr"
                types = "kTypes_" + c.symbol if c.names else "nullptr"
                self_of = ("calls::SelfOf_" + c.symbol) if c.self_field else "calls::SelfOfNothing"
                rows.append("{%s, %s, %s, %s, %s, %d, %s, %s, %d, %d, %s}" % (
                    c_string(c.api), c_string(c.iface) if c.iface else "nullptr", c_string(c.method), c_string(c.display),
                    c_string(c.call["return"]["ctype"]), len(c.names), names, types, c.object_arrays, c.returned, self_of))
            code.initializer("constinit const CallInfo kCalls[%d] = {" % len(calls), rows)
            code.lines("", "using Creator = google::protobuf::Message* (*)(google::protobuf::Arena*);")
            code.initializer("constexpr Creator kCreators[%d] = {" % len(calls), ("calls::Create_" + c.symbol for c in calls))
            code.lines("", "constinit const CallInfo kUnknownCall = {};", "",
                       "// Index of the token in the sorted table, or the table size when it is not a call.")
            with code.block("size_t FindCall(uint64_t token)"):
                code.lines("const auto it = std::lower_bound(kTokens.begin(), kTokens.end(), token);",
                           "return (it != kTokens.end() && *it == token) ? static_cast<size_t>(it - kTokens.begin()) : kTokens.size();")
            code.lines("", "static_assert(std::is_sorted(kTokens.begin(), kTokens.end()));", "")
        code.line("")
        for head, table in (("const CallInfo& FindCallInfo(const uint64_t& token)", "kCalls[index] : kUnknownCall"),
                            ("google::protobuf::Message* CreateCallMessage(const uint64_t& token, google::protobuf::Arena* arena)",
                             "kCreators[index](arena) : nullptr")):
            with code.block(head):
                code.lines("const size_t index = FindCall(token);", "return index < kTokens.size() ? %s;" % table)
            code.line("")
    return code.text()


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
