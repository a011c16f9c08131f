#!/usr/bin/env python3
"""Writes the generated .proto files of the capture schema from the API model.

Usage: gen_schema.py --model apimodel --schema src/schema --out DIR
(--schema is where the hand-written and the committed generated files live; --out receives the generated
files, one folder per API).

The committed files lock the wire numbers: every (message, field) keeps its committed number and type, a
field new to a committed message gets a number none of its fields ever had, and a field the model lost
leaves its number reserved. A field whose committed type or label would change is refused, because every
capture ever written reads it by that number.
"""
import argparse
import os
import re
import sys

from apimodel import Model, ModelError, field_name, flatten_members, write_if_changed

HEADER = "// {what}; generated from the API model by tools/gen/gen_schema.py, do not edit.\n\n"


FIELD = re.compile(r"^  (optional|repeated) (\S+) (\w+) = (\d+);$", re.M)
RESERVED = re.compile(r"^  reserved ([\d, ]+);$", re.M)
MESSAGE = re.compile(r"^message (\w+) \{\n(.*?)^\}$", re.M | re.S)
# Call messages number their parameters below the fixed numbers of the called object and the result.
SELF_NUMBER = 50
RESULT_NUMBER = 100


class Lock:
    """The wire numbers of the committed generated files: message -> (field -> (number, declaration),
    reserved numbers), read per file on first use."""

    def __init__(self, schema_dir):
        self.schema_dir = schema_dir
        self.files = {}

    def message(self, file_name, message):
        if file_name not in self.files:
            self.files[file_name] = {}
            path = os.path.join(self.schema_dir, file_name + ".proto") if self.schema_dir else None
            if path and os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                for m in MESSAGE.finditer(text):
                    fields = {name: (int(number), "%s %s" % (label, ftype))
                              for label, ftype, name, number in FIELD.findall(m.group(2))}
                    reserved = {int(n) for group in RESERVED.findall(m.group(2)) for n in group.split(",")}
                    self.files[file_name][m.group(1)] = (fields, reserved)
        return self.files[file_name].get(message)


def number_fields(lock, file_name, message, fields, limit=None):
    """[(name, declaration, fixed number or None)] -> ([(name, declaration, number)], reserved numbers).
    Without a committed message the fields are numbered by position; with one, its numbers hold."""
    locked = lock.message(file_name, message) if lock else None
    where = "%s.proto: %s" % (file_name, message)
    if locked is None:
        out, position = [], 0
        for name, decl, fixed in fields:
            if fixed is None:
                position += 1
            out.append((name, decl, fixed if fixed is not None else position))
        return out, []
    committed, reserved = locked
    used = {n for n, _ in committed.values()} | reserved
    out = []
    for name, decl, fixed in fields:
        if name in committed:
            number, was = committed[name]
            if was != decl:
                raise ModelError("%s: field %s = %d was '%s', the model makes it '%s'; a committed field keeps "
                                 "its type" % (where, name, number, was, decl))
            if fixed is not None and fixed != number:
                raise ModelError("%s: field %s is committed as %d, not %d" % (where, name, number, fixed))
            out.append((name, decl, number))
        elif fixed is not None:
            if fixed in used:
                raise ModelError("%s: field %s needs number %d, which the message used before" % (where, name, fixed))
            used.add(fixed)
            out.append((name, decl, fixed))
        else:
            out.append((name, decl, None))
    for i, (name, decl, number) in enumerate(out):
        if number is None:
            below = [n for n in used if limit is None or n < limit]
            number = max(below, default=0) + 1
            if limit is not None and number >= limit:
                number = max(used | {RESULT_NUMBER}) + 1
            used.add(number)
            out[i] = (name, decl, number)
    names = {name for name, _, _ in out}
    gone = sorted(reserved | {n for name, (n, _) in committed.items() if name not in names})
    return out, gone


def message_text(name, numbered, reserved):
    lines = ["  %s %s = %d;\n" % (decl, field, number) for field, decl, number in numbered]
    if reserved:
        lines.append("  reserved %s;\n" % ", ".join(str(n) for n in reserved))
    return "message %s {\n%s}\n" % (name, "".join(lines))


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
    def __init__(self, model, lock=None):
        self.model = model
        self.lock = lock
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

    def declaration(self, value, pf, referrer):
        label = "repeated" if value.get("repeated") else "optional"
        return "%s %s" % (label, self.field_type(value, pf, referrer))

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
            referrer = "%s.%s" % (folder, s["name"])
            fields = [(field_name(m["name"]), self.declaration(m, pf, referrer), None)
                      for m in flatten_members(s["members"])]
            message = "PROTO_" + s["name"]
            pf.body.append(message_text(message, *number_fields(self.lock, name, message, fields)))

    def call_messages(self, call, is_method, pf, referrer):
        names = self.model.split_messages(call) if is_method else [call["name"]]
        out = []
        for name in names:
            if (pf.package, name) in self.model.replaced:
                continue
            where = referrer + "." + call["name"]
            fields = [(field_name(p["name"]), self.declaration(p, pf, where), None) for p in call["params"]]
            if is_method:
                fields.append(("_self", "optional fixed64", SELF_NUMBER))
            ret = call["return"]
            if ret["kind"] != "none":
                fields.append(("_return_value", self.declaration(dict(ret, repeated=False), pf, where),
                               RESULT_NUMBER))
            out.append(message_text(name, *number_fields(self.lock, pf.name, name, fields, SELF_NUMBER)))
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
        files = Generator(Model(args.model, args.schema), Lock(args.schema)).run()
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
