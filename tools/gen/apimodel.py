"""Loads the checked-in API model (apimodel/*.json), its hand-written overlays (apimodel/overlay/calls.json,
apimodel/overlay/unions.json; categories.json, dispatch.json and converters.json on demand) and the hand-written schema files,
and resolves the names they use; the one model loader of the generators."""
import glob
import json
import os
import re
import sys

FOLDER_ORDER = [
    "windows", "d3dcommon", "dxgiformat", "dxgicommon", "dxgitype", "dxgi", "dxgi1_2", "dxgi1_3", "dxgi1_4",
    "dxgi1_5", "dxgi1_6", "dxgidebug", "d3d11", "d3d11_1", "d3d11_2", "d3d11_3", "d3d11_4", "d3d11on12",
    "d3d11shader", "d3d12", "d3d12sdklayers", "d3d12shader", "d3dcompiler", "vrx12ext", "plb",
]


class ModelError(Exception):
    pass


def check_keys(path, data, keys):
    """Refuses a hand-written rule with a key the loader does not know (a misspelt rule would be lost)."""
    unknown = set(data) - keys
    if unknown:
        raise ModelError("%s: unknown keys %s" % (path, ", ".join(sorted(unknown))))


class HandWritten:
    """A committed hand-written schema file: its package, messages and the file it completes."""

    def __init__(self, root, path):
        self.name = os.path.relpath(path, root)[:-len(".proto")].replace(os.sep, "/")
        with open(path) as f:
            text = f.read()
        text = re.sub(r"//[^\n]*", "", text)
        package = re.search(r"^\s*package\s+([\w.]+)\s*;", text, re.M)
        self.package = package.group(1) if package else ""
        # Top-level messages only: track brace depth.
        self.messages = []
        depth = 0
        for token in re.finditer(r"\bmessage\s+(\w+)|[{}]", text):
            if token.group(0) == "{":
                depth += 1
            elif token.group(0) == "}":
                depth -= 1
            elif depth == 0:
                self.messages.append(token.group(1))
        base = re.sub(r"_manual1?$", "", self.name)
        self.partner = base if self.name.endswith("_manual") else None


class Overlay:
    """The hand-written rules of apimodel/overlay/calls.json, checked against the model they refer to."""

    KEYS = {"about", "split_methods", "shared_import", "converted_calls", "code_size"}

    def __init__(self, path, model):
        with open(path) as f:
            data = json.load(f)
        check_keys(path, data, self.KEYS)
        methods = {m["name"] for d in model.folders.values() for i in d["interfaces"] for m in i["methods"]}
        # method name -> (message names, the message the call table creates)
        self.split_methods = {}
        for rule in data.get("split_methods", []):
            if rule["method"] not in methods:
                raise ModelError("%s: split method %s is no method of the model" % (path, rule["method"]))
            if rule["created_as"] not in rule["messages"]:
                raise ModelError("%s: %s is created as %s, which is none of its messages"
                                 % (path, rule["method"], rule["created_as"]))
            self.split_methods[rule["method"]] = (list(rule["messages"]), rule["created_as"])
        packages = {d["package"] for d in model.folders.values()}
        shared = data.get("shared_import")
        self.shared_import = None
        if shared:
            for key in ("call_packages", "structure_packages"):
                for package in shared[key]:
                    if package not in packages:
                        raise ModelError("%s: shared import names unknown package %s" % (path, package))
            self.shared_import = (shared["file"], set(shared["call_packages"]), set(shared["structure_packages"]))
        self.code_size_folders = set(data.get("code_size", {}).get("folders", []))
        for folder in sorted(self.code_size_folders - set(model.folders)):
            raise ModelError("%s: code-size folder %s is not in the model" % (path, folder))
        # (folder, interface or None, [call, ...]) in file order; every call is looked up now.
        self.converted_calls = []
        for group in data.get("converted_calls", []):
            folder, interface = group["folder"], group["interface"]
            if folder not in model.folders:
                raise ModelError("%s: converted calls name unknown folder %s" % (path, folder))
            found = [model.find_call(folder, interface, m) for m in group["methods"]]
            self.converted_calls.append((folder, interface, found))


class UnionRule:
    """One structure's union selection: the selector member, (value, member) cases in file order and the
    member a value outside every case chooses (None: no member)."""

    def __init__(self, structure, selector, cases, default):
        self.structure = structure  # the model entry
        self.selector = selector
        self.cases = cases  # [(enumerator, value, member entry)]
        self.default = default  # member entry or None

    def groups(self):
        """The cases as (values, member entry) with the values of one member together, in first-seen order."""
        out = []
        for _, value, member in self.cases:
            found = next((g for g in out if g[1] is member), None)
            if found:
                found[0].append(value)
            else:
                out.append(([value], member))
        return out


class Unions:
    """The union selectors of apimodel/overlay/unions.json, every name checked against the model."""

    KEYS = {"about", "unions"}
    RULE_KEYS = {"folder", "structure", "selector", "cases", "default"}

    def __init__(self, path, model):
        with open(path) as f:
            data = json.load(f)
        check_keys(path, data, self.KEYS)
        self.rules = {}  # structure name -> UnionRule, in file order
        for rule in data.get("unions", []):
            check_keys(path, rule, self.RULE_KEYS)
            where = "%s: union of %s" % (path, rule.get("structure"))
            folder = rule["folder"]
            if folder not in model.folders:
                raise ModelError("%s names unknown folder %s" % (where, folder))
            structure = next((s for s in model.folders[folder]["structures"] if s["name"] == rule["structure"]), None)
            if structure is None:
                raise ModelError("%s: no such structure in %s" % (where, folder))
            if structure["name"] in self.rules:
                raise ModelError("%s: given twice" % where)
            members = [m for m in structure["members"] if not m.get("union") and m.get("name")]
            selector = next((m for m in members if m["name"] == rule["selector"]), None)
            if selector is None or selector.get("kind") != "enumeration":
                raise ModelError("%s: selector %s is no enumeration member outside the union"
                                 % (where, rule["selector"]))
            values = model.enumerators(selector["type"])
            if values is None:
                raise ModelError("%s: selector type %s is not in the model" % (where, selector["type"]))
            union = [m for u in structure["members"] if u.get("union") for m in u["members"] if m.get("name")]

            def member(name):
                found = next((m for m in union if m["name"] == name), None)
                if found is None:
                    raise ModelError("%s: %s is no member of its union" % (where, name))
                return found

            cases, seen = [], set()
            for enumerator, name in rule["cases"]:
                if enumerator not in values:
                    raise ModelError("%s: %s is no enumerator of %s" % (where, enumerator, selector["type"]))
                if values[enumerator] in seen:
                    raise ModelError("%s: value of %s chosen twice" % (where, enumerator))
                seen.add(values[enumerator])
                cases.append((enumerator, values[enumerator], member(name)))
            default = member(rule["default"]) if "default" in rule else None
            self.rules[structure["name"]] = UnionRule(structure, selector, cases, default)


IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def read_overlay(path, keys):
    with open(path) as f:
        data = json.load(f)
    check_keys(path, data, keys)
    return data


class Categories:
    """The call category tables of apimodel/overlay/categories.json: the erg calls (primary) and the other
    classified calls (fallback) with their category numbers, the named categories the code tests, and the
    command-list interfaces whose other calls share one category. Every call and interface is looked up."""

    KEYS = {"about", "named", "command_list_interfaces", "primary", "fallback"}

    def __init__(self, path, model):
        data = read_overlay(path, self.KEYS)
        symbols = model.call_symbols()
        self.named = []  # (name, number) in file order
        for name, number in data.get("named", {}).items():
            if not IDENTIFIER.match(name) or not isinstance(number, int):
                raise ModelError("%s: named category %r = %r is no identifier and number" % (path, name, number))
            self.named.append((name, number))
        lists = data.get("command_list_interfaces", {})
        folder = lists.get("folder")
        if folder not in model.folders:
            raise ModelError("%s: command-list interfaces name unknown folder %s" % (path, folder))
        interfaces = {i["name"]: i for i in model.folders[folder]["interfaces"]}
        self.api_id = model.folders[folder]["api"]["id"]
        self.command_list_interfaces = []  # (name, token group)
        for name in lists.get("interfaces", []):
            if name not in interfaces:
                raise ModelError("%s: command-list interface %s is not in the model of %s" % (path, name, folder))
            self.command_list_interfaces.append((name, interfaces[name]["index"]))
        self.tables = {}
        seen = {}
        for table in ("primary", "fallback"):
            rows = []
            for symbol, number in data.get(table, []):
                if symbol not in symbols:
                    raise ModelError("%s: %s row %s names no call of the model" % (path, table, symbol))
                if symbol in seen:
                    raise ModelError("%s: %s is in the %s table already" % (path, symbol, seen[symbol]))
                if not isinstance(number, int) or not -2**31 <= number < 2**31:
                    raise ModelError("%s: %s has category %r, not a 32-bit number" % (path, symbol, number))
                seen[symbol] = table
                rows.append((symbol, symbols[symbol][3], number))
            self.tables[table] = sorted(rows, key=lambda r: r[1])


class Dispatch:
    """The state builder's handler rows of apimodel/overlay/dispatch.json (groups of rows, each with a note)
    in file order: (call symbol, handler, whether a bundle may hold the call). Every call is looked up."""

    KEYS = {"about", "handlers"}
    GROUP_KEYS = {"about", "rows"}

    def __init__(self, path, model):
        data = read_overlay(path, self.KEYS)
        symbols = model.call_symbols()
        self.rows = []
        seen = set()
        rows = []
        for group in data.get("handlers", []):
            check_keys(path, group, self.GROUP_KEYS)
            rows.extend(group.get("rows", []))
        for row in rows:
            if len(row) not in (2, 3) or not all(isinstance(x, str) and IDENTIFIER.match(x) for x in row[:2]):
                raise ModelError("%s: %r is no [call, handler] or [call, handler, \"bundle\"]" % (path, row))
            if len(row) == 3 and row[2] != "bundle":
                raise ModelError("%s: %s has unknown flag %r" % (path, row[0], row[2]))
            if row[0] not in symbols:
                raise ModelError("%s: handler row %s names no call of the model" % (path, row[0]))
            if row[0] in seen:
                raise ModelError("%s: %s has a row already" % (path, row[0]))
            seen.add(row[0])
            self.rows.append((row[0], row[1], len(row) == 3))


class Converters:
    """The converters' hand-written rules of apimodel/overlay/converters.json, every structure, call and member
    looked up: the converters written by hand (replacing a generated one, or beside it), the members sized or
    counted by another, the converters named otherwise and the structures converted on their own. A rule is
    keyed by its owner: ("structure", folder, name) or ("call", folder, interface or None, name)."""

    KEYS = {"about", "structures", "hand_written", "beside", "byte_sizes", "capacity_counts", "output_counts",
            "native_arrays", "names"}
    GROUP_KEYS = {"about", "rules"}
    RULE_KEYS = {"folder", "structure", "call", "function", "takes", "why", "bytes", "size", "count", "array",
                 "reference", "length", "native"}
    TAKES = ("context", "arena", "message", "native")

    def __init__(self, path, model):
        data = read_overlay(path, self.KEYS)
        self.model = model
        self.path = path
        self.structures = [self.owner({"folder": f, "structure": s}) for f, s in data["structures"]["names"]]
        self.hand_written = {}  # owner -> (function, takes)
        for rule in data.get("hand_written", []):
            owner, _ = self.rule(rule, ("function", "why"))
            self.hand_written[owner] = (rule["function"], self.takes(rule))
        # Structures whose message is a capture reference (an object id with an offset), not the members.
        self.references = {r["structure"] for r in data.get("hand_written", []) if r.get("reference")}
        self.beside = [self.rule(r, ("function", "why"))[0] for r in data.get("beside", [])]
        self.byte_sizes = self.pairs(data, "byte_sizes", "size", "bytes")
        self.capacity_counts = self.pairs(data, "capacity_counts", "count", "array")
        self.output_counts = self.pairs(data, "output_counts", "count", "array")
        self.native_arrays = {}  # (owner, member) -> the length of the fixed native array
        for rule in self.group(data, "native_arrays"):
            owner, entry = self.rule(rule, ("array",))
            if rule["array"] not in {m.get("name") for m in flatten_members(entry.get("members", []))}:
                raise ModelError("%s: native array %s is no member of %s" % (path, rule["array"], owner[-1]))
            if not isinstance(rule.get("length"), int) or rule["length"] <= 0:
                raise ModelError("%s: native array %s has no length" % (path, rule["array"]))
            self.native_arrays[(owner, rule["array"])] = rule["length"]
        self.names = {}  # owner -> (function, takes)
        self.natives = {}  # structure owner -> its native type when the model's name is not it
        for rule in self.group(data, "names"):
            owner, _ = self.rule(rule, ("function", "why"))
            self.names[owner] = (rule["function"], self.takes(rule))
            if "native" in rule:
                self.natives[owner] = rule["native"]

    def takes(self, rule):
        """The parameters a converter takes, in order: all four unless the rule names fewer."""
        takes = rule.get("takes", list(self.TAKES))
        if not takes or any(t not in self.TAKES for t in takes) or sorted(takes, key=self.TAKES.index) != takes:
            raise ModelError("%s: %s takes %r, not some of %s in order" % (self.path, rule["function"], takes,
                                                                           self.TAKES))
        return takes

    @staticmethod
    def group(data, key):
        group = data.get(key, {})
        return group.get("rules", [])

    def rule(self, rule, required):
        check_keys(self.path, rule, self.RULE_KEYS)
        for key in required:
            if not isinstance(rule.get(key), str) or not rule[key]:
                raise ModelError("%s: rule %r has no %s" % (self.path, rule, key))
        owner = self.owner(rule)
        return owner, self.entry(owner)

    def owner(self, rule):
        folder = rule.get("folder")
        if folder not in self.model.folders:
            raise ModelError("%s: rule %r names unknown folder %s" % (self.path, rule, folder))
        if ("structure" in rule) == ("call" in rule):
            raise ModelError("%s: rule %r names neither one structure nor one call" % (self.path, rule))
        if "structure" in rule:
            owner = ("structure", folder, rule["structure"])
        else:
            interface, _, name = rule["call"].rpartition("::")
            owner = ("call", folder, interface or None, name)
        self.entry(owner)
        return owner

    def entry(self, owner):
        """The model entry of an owner: a structure, or a call."""
        if owner[0] == "structure":
            found = next((s for s in self.model.folders[owner[1]]["structures"] if s["name"] == owner[2]), None)
            if found is None and owner[2] not in self.referenced():
                raise ModelError("%s: no structure %s in %s" % (self.path, owner[2], owner[1]))
            # A hand-written message the model only refers to (the capture references) has no members.
            return found or {"name": owner[2], "members": []}
        return self.model.find_call(owner[1], owner[2], owner[3])

    def referenced(self):
        """The structure types some member or parameter of the model refers to."""
        if not hasattr(self, "_referenced"):
            values = []
            for data in self.model.folders.values():
                for s in data["structures"]:
                    values.extend(flatten_members(s["members"]))
                for calls in [data["functions"]] + [i["methods"] for i in data["interfaces"]]:
                    for call in calls:
                        values.extend(call["params"])
            self._referenced = {v.get("type") for v in values if v.get("kind") == "structure"}
        return self._referenced

    def pairs(self, data, key, member, partner):
        """{(owner, member): partner} of a group of rules naming two members of their owner."""
        out = {}
        for rule in self.group(data, key):
            owner, entry = self.rule(rule, (member, partner))
            names = {m.get("name") for m in flatten_members(entry.get("members", entry.get("params", [])))}
            for name in (rule[member], rule[partner]):
                if name not in names:
                    raise ModelError("%s: %s rule: %s is no member of %s" % (self.path, key, name, owner[-1]))
            out[(owner, rule[member])] = rule[partner]
        return out


class Model:
    def __init__(self, model_dir, schema_dir=None):
        self.model_dir = model_dir
        self.folders = {}
        for path in sorted(glob.glob(os.path.join(model_dir, "*.json"))):
            with open(path) as f:
                data = json.load(f)
            folder = data.get("folder")
            if folder != os.path.basename(path)[:-len(".json")]:
                raise ModelError("%s: folder %r does not match the file name" % (path, folder))
            for key in ("interfaces", "functions", "structures", "enumerations"):
                data.setdefault(key, [])
            self.folders[folder] = data
        self.order = [f for f in FOLDER_ORDER if f in self.folders] + sorted(
            f for f in self.folders if f not in FOLDER_ORDER)
        # Without a schema folder (the record generator needs none) no hand-written file is known.
        self.hand_written = []
        if schema_dir:
            for path in sorted(glob.glob(os.path.join(schema_dir, "**", "*_manual*.proto"), recursive=True)):
                self.hand_written.append(HandWritten(schema_dir, path))
        # (package, message) -> hand-written file that declares it.
        self.replaced = {}
        for hw in self.hand_written:
            for m in hw.messages:
                self.replaced[(hw.package, m)] = hw
        self.types = {}
        for folder in self.order:
            data = self.folders[folder]
            for kind, key in (("structure", "structures"), ("enumeration", "enumerations")):
                for item in data[key]:
                    self.types.setdefault((kind, item["name"]), []).append(folder)

        self.overlay = Overlay(os.path.join(model_dir, "overlay", "calls.json"), self)
        self.unions = Unions(os.path.join(model_dir, "overlay", "unions.json"), self).rules
        if schema_dir and self.overlay.shared_import:
            if not any(hw.name == self.overlay.shared_import[0] for hw in self.hand_written):
                raise ModelError("shared import %s is no hand-written schema file" % self.overlay.shared_import[0])

    def call_symbols(self):
        """Token constant name -> (folder, interface or None, call, token) of every call of the model."""
        if not hasattr(self, "_symbols"):
            self._symbols = {call_symbol(self, c[0], c[1], c[2]): c for c in self.calls()}
        return self._symbols

    def categories(self):
        return Categories(os.path.join(self.model_dir, "overlay", "categories.json"), self)

    def dispatch(self):
        return Dispatch(os.path.join(self.model_dir, "overlay", "dispatch.json"), self)

    def converters(self):
        return Converters(os.path.join(self.model_dir, "overlay", "converters.json"), self)

    def enumerators(self, name):
        """Enumerator name -> value of the enumeration `name`, None when no model folder defines it."""
        for folder in self.types.get(("enumeration", name), []):
            for e in self.folders[folder]["enumerations"]:
                if e["name"] == name:
                    return {n: v for n, v in e["enumerators"]}
        return None

    def find_call(self, folder, interface, name):
        """The model entry of call `name` of interface (None: the folder's free functions)."""
        data = self.folders[folder]
        if interface is None:
            calls = data["functions"]
        else:
            calls = next((i["methods"] for i in data["interfaces"] if i["name"] == interface), None)
            if calls is None:
                raise ModelError("interface %s is not in the model of %s" % (interface, folder))
        for call in calls:
            if call["name"] == name:
                return call
        raise ModelError("call %s::%s is not in the model of %s" % (interface, name, folder))

    def split_messages(self, call):
        """The messages of a method: its own name, or the forms the overlay splits it into."""
        rule = self.overlay.split_methods.get(call["name"])
        return rule[0] if rule else [call["name"]]

    def created_message(self, name):
        """The message the call table creates for method `name`."""
        rule = self.overlay.split_methods.get(name)
        return rule[1] if rule else name

    def package(self, folder):
        return "serializer.proto." + self.folders[folder]["package"]

    def resolve(self, kind, name, folder_hint, referrer):
        """The folder that defines the structure or enumeration `name`, or None when no model file does."""
        found = self.types.get((kind, name))
        if folder_hint:
            return folder_hint if found and folder_hint in found else None
        if not found:
            return None
        if "windows" in found:
            return "windows"
        if len(found) == 1:
            return found[0]
        if referrer in found:
            return referrer
        raise ModelError("%s %s is defined in %s; name the folder" % (kind, name, ", ".join(found)))

    def calls(self):
        """Every call of the model as (folder, interface or None, call, token), in model order."""
        out = []
        for folder in self.order:
            data = self.folders[folder]
            api = data.get("api")
            if not api:
                continue
            for f in data["functions"]:
                token = (f["index"] << 32) | (f.get("group", 0) << 16) | api["id"]
                out.append((folder, None, f, token))
            for iface in data["interfaces"]:
                for i, m in enumerate(iface["methods"]):
                    token = (i << 32) | (iface["index"] << 16) | api["id"]
                    out.append((folder, iface, m, token))
        return out


def call_symbol(model, folder, interface, call):
    """The name of a call's token constant: API, interface (none for a free function) and call."""
    api = model.folders[folder]["api"]["name"]
    return "_".join(x for x in (api, interface["name"] if interface else None, call["name"]) if x)


# The interface-id references a describer shows as the GUID they point to.
SHOWN_CTYPES = {"REFIID": "GUID", "REFGUID": "GUID"}


def check_call_row(call, interface, row):
    """Refuses a describer row that does not show its call as the header declares it: every parameter,
    in order, under its own name and C type, then the object a method is called on and the result. Name
    rows and nodes without a message field are the row's own additions and are passed over."""
    where = "describer row %s" % row.get("call")
    shown = []
    for node in row.get("nodes", []):
        if node.get("term") == "name_row" or "field" not in node:
            continue
        if node["field"] == "_return_value" or (interface and node["field"] == "_self"):
            continue
        shown.append((node.get("name"), node.get("ctype")))
    declared = [(p["name"], SHOWN_CTYPES.get(p["ctype"], p["ctype"])) for p in call["params"]]
    for index in range(max(len(shown), len(declared))):
        want = declared[index] if index < len(declared) else None
        got = shown[index] if index < len(shown) else None
        if want == got:
            continue
        if want is None:
            raise ModelError("%s: node %s %s is no parameter of the call" % (where, got[1], got[0]))
        if got is None or got[0] != want[0]:
            raise ModelError("%s: parameter %d is %s %s, the row shows %s" % (
                where, index + 1, want[1], want[0], "nothing" if got is None else got[0]))
        raise ModelError("%s: parameter %s is %s, the row shows %s" % (where, want[0], want[1], got[1]))
    nodes = {n.get("field"): n for n in row.get("nodes", []) if n.get("term") != "name_row"}
    if interface:
        self_node = nodes.get("_self")
        if self_node is None or self_node.get("ctype") != interface["name"] + "*":
            raise ModelError("%s: no self node of type %s*" % (where, interface["name"]))
    if call["return"]["kind"] != "none":
        result = nodes.get("_return_value")
        if result is None or result.get("ctype") != call["return"]["ctype"]:
            raise ModelError("%s: no return_value node of type %s" % (where, call["return"]["ctype"]))


def flatten_members(members):
    """Structure members in field order: union members after all other members."""
    regular, unions = [], []

    def walk(items, in_union):
        for m in items:
            if "members" in m:
                walk(m["members"], in_union or bool(m.get("union")))
            elif m.get("kind") == "omit":
                continue
            elif in_union:
                unions.append(m)
            else:
                regular.append(m)

    walk(members, False)
    return regular + unions


def field_name(name):
    return "_" + name.lower()


def run_overlay_generator(name, read, render):
    """The main of a generator over one overlay of the model: `--model DIR --out DIR`; `read(model)` loads
    the overlay's rules and `render(rules)` gives {file name: text}, each written only when it changes. A
    refused rule is reported under the generator's name and exits 1."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        files = render(read(Model(args.model)))
    except ModelError as e:
        print("%s: %s" % (name, e), file=sys.stderr)
        return 1
    for file_name, text in files.items():
        write_if_changed(os.path.join(args.out, file_name), text)
    return 0


def run_model_generator(name, outputs, render, description=None):
    """The main of a generator over the model: `--model DIR` and one `--<output> FILE` per name of outputs;
    `render(model)` gives the texts in that order, each written only when it changes. A refused rule is
    reported under the generator's name and exits."""
    import argparse
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--model", required=True)
    for output in outputs:
        parser.add_argument("--" + output, required=True)
    args = parser.parse_args()
    try:
        texts = render(Model(args.model))
    except ModelError as error:
        sys.exit("%s: %s" % (name, error))
    for output, text in zip(outputs, texts):
        write_if_changed(getattr(args, output), text)


def write_if_changed(path, text):
    """Writes text to path only when it differs, so unchanged outputs never trigger rebuilds."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return False
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)
    return True
