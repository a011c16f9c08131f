#!/usr/bin/env python3
"""Writes the generated .proto files of the capture schema from the API model.

Usage: gen_schema.py --model apimodel --schema src/schema --out DIR
(--schema is where the hand-written files live; --out receives the generated files, one folder per API).
"""
import argparse
import os
import sys

from apimodel import Model, ModelError, field_name, flatten_members, write_if_changed

HEADER = "// {what}; generated from the API model by tools/gen/gen_schema.py, do not edit.\n\n"


class ProtoFile:
    def __init__(self, name, package, what):
        self.name = name
        self.package = package
        self.what = what
        self.imports = set()
        self.public_imports = set()
        self.body = []
        self.code_size = False

    def text(self):
        out = [HEADER.format(what=self.what), "package %s;\n\n" % self.package,
               "option cc_enable_arenas = true;\n"]
        if self.code_size:
            out.append("option optimize_for = CODE_SIZE;\n")
        out.append("\n")
        public = sorted(self.public_imports)
        plain = sorted(i for i in self.imports if i not in self.public_imports and i != self.name)
        for i in public:
            out.append('import public "%s.proto";\n' % i)
        for i in plain:
            out.append('import "%s.proto";\n' % i)
        if public or plain:
            out.append("\n")
        out.append("\n".join(self.body))
        return "".join(out)


class Generator:
    def __init__(self, model):
        self.model = model
        self.files = {}

    def file(self, name, package, what):
        if name not in self.files:
            self.files[name] = ProtoFile(name, package, what)
        return self.files[name]

    def type_file(self, kind, name, folder_hint, referrer):
        """(schema file, full message name) of a structure or enumeration wrapper."""
        folder = self.model.resolve(kind, name, folder_hint, referrer)
        if folder is None:
            # Types that only a hand-written file declares (the GPU address and descriptor handles).
            for (package, message), hw in self.model.replaced.items():
                if message == "PROTO_" + name:
                    return hw.name, "." + package + "." + message
            raise ModelError("%s %s (used in %s) is defined nowhere" % (kind, name, referrer))
        package = self.model.package(folder)
        message = "PROTO_" + name
        hw = self.model.replaced.get((package, message))
        if hw is not None:
            return hw.name, "." + package + "." + message
        suffix = "_structs" if kind == "structure" else "_enums"
        return "%s/%s%s" % (folder, folder, suffix), "." + package + "." + message

    def field_type(self, value, pf, referrer):
        kind = value["kind"]
        if kind == "scalar":
            return value["scalar"]
        if kind == "object":
            return "fixed64"
        if kind == "bytes":
            return "bytes"
        if kind in ("text", "wtext"):
            return "string"
        if kind in ("structure", "enumeration"):
            path, full = self.type_file(kind, value["type"], value.get("folder"), referrer)
            pf.imports.add(path)
            return full
        raise ModelError("%s: value %s has no field kind (%s)" % (referrer, value.get("name"), kind))

    def field(self, value, name, number, pf, referrer):
        label = "repeated" if value.get("repeated") else "optional"
        return "  %s %s %s = %d;\n" % (label, self.field_type(value, pf, referrer), name, number)

    def enumerations(self, folder):
        data = self.model.folders[folder]
        if not data["enumerations"]:
            return
        pf = self.file("%s/%s_enums" % (folder, folder), self.model.package(folder), "Enumerations of " + folder)
        for e in data["enumerations"]:
            pf.body.append("message PROTO_%s {\n  oneof union {\n    PROTO_%s_ENUM safe = 1;\n    int32 cast = 2;\n"
                           "  }\n}\n" % (e["name"], e["name"]))
        for e in data["enumerations"]:
            seen = set()
            values = []
            for _, (name, value) in sorted(enumerate(e["enumerators"]), key=lambda iv: (iv[1][1], iv[0])):
                if value in seen:
                    continue
                seen.add(value)
                values.append("  %s = %d;\n" % (name, value))
            if not values:
                raise ModelError("enumeration %s has no enumerators" % e["name"])
            pf.body.append("enum PROTO_%s_ENUM {\n%s}\n" % (e["name"], "".join(values)))

    def shared_import(self, folder, pf, kind):
        """Publicly imports the overlay's shared hand-written file into the files of its packages."""
        if not self.model.overlay.shared_import:
            return
        name, call_packages, structure_packages = self.model.overlay.shared_import
        packages = call_packages if kind == "calls" else structure_packages
        if self.model.folders[folder]["package"] in packages:
            pf.public_imports.add(name)
            pf.imports.add(name)

    def structures(self, folder):
        data = self.model.folders[folder]
        package = self.model.package(folder)
        name = "%s/%s_structs" % (folder, folder)
        kept = [s for s in data["structures"] if (package, "PROTO_" + s["name"]) not in self.model.replaced]
        partner = [hw for hw in self.model.hand_written if hw.partner == name]
        if not kept and not partner:
            return
        pf = self.file(name, package, "Structures of " + folder)
        for hw in partner:
            pf.public_imports.add(hw.name)
            pf.imports.add(hw.name)
        self.shared_import(folder, pf, "structures")
        for s in kept:
            fields = []
            for number, m in enumerate(flatten_members(s["members"]), 1):
                fields.append(self.field(m, field_name(m["name"]), number, pf, "%s.%s" % (folder, s["name"])))
            pf.body.append("message PROTO_%s {\n%s}\n" % (s["name"], "".join(fields)))

    def call_messages(self, call, is_method, pf, referrer):
        names = self.model.split_messages(call) if is_method else [call["name"]]
        out = []
        for name in names:
            if (pf.package, name) in self.model.replaced:
                continue
            fields = []
            for number, p in enumerate(call["params"], 1):
                fields.append(self.field(p, field_name(p["name"]), number, pf, referrer + "." + call["name"]))
            if is_method:
                fields.append("  optional fixed64 _self = 50;\n")
            ret = call["return"]
            if ret["kind"] != "none":
                fields.append(self.field(dict(ret, repeated=False), "_return_value", 100, pf,
                                         referrer + "." + call["name"]))
            out.append("message %s {\n%s}\n" % (name, "".join(fields)))
        return out

    def calls(self, folder):
        data = self.model.folders[folder]
        package = self.model.package(folder)
        units = []
        if data["functions"]:
            units.append(("%s/%s_functions_args" % (folder, folder), package, data["functions"], False,
                          "Free functions of " + folder))
        for iface in data["interfaces"]:
            if iface["methods"]:
                units.append(("%s/%s_args" % (folder, iface["name"].lower()), package + "." + iface["name"],
                              iface["methods"], True, "Methods of " + iface["name"]))
        for name, pkg, calls, is_method, what in units:
            pf = ProtoFile(name, pkg, what)
            for hw in self.model.hand_written:
                if hw.partner == name:
                    pf.public_imports.add(hw.name)
                    pf.imports.add(hw.name)
            self.shared_import(folder, pf, "calls")
            for call in calls:
                pf.body.extend(self.call_messages(call, is_method, pf, folder))
            self.files[name] = pf

    def run(self):
        for folder in self.model.order:
            self.enumerations(folder)
            self.structures(folder)
            self.calls(folder)
        for name, pf in self.files.items():
            pf.code_size = name.split("/")[0] in self.model.overlay.code_size_folders
        return self.files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--schema", required=True, help="folder of the hand-written files")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        files = Generator(Model(args.model, args.schema)).run()
    except ModelError as e:
        print("gen_schema: " + str(e), file=sys.stderr)
        return 1
    changed = 0
    for name, pf in sorted(files.items()):
        changed += write_if_changed(os.path.join(args.out, name + ".proto"), pf.text())
    print("gen_schema: %d files, %d written" % (len(files), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
