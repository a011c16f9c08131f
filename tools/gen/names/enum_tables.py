"""The enumerator-name tables as data: the API model's enumerations filtered to the list in
apimodel/overlay/enum_names.json, with that file's rules applied; shared by the name-table and
value-text generators."""
import json
import os

from apimodel import Model, ModelError


class TableError(Exception):
    pass


def table_symbol(enum):
    return "k" + enum + "_Names"


def formatter_name(enum):
    """Format + the words in mixed case: D3D12 stays, a leading D3D_ is dropped."""
    words = enum.split("_")
    if words[0] == "D3D":
        words = words[1:]
    out = []
    for w in words:
        out.append(w if w == "D3D12" else w[:1].upper() + w[1:].lower())
    return "Format" + "".join(out)


def load(model_dir):
    with open(os.path.join(model_dir, "overlay", "enum_names.json")) as f:
        overlay = json.load(f)
    try:
        folders = Model(model_dir).folders
    except ModelError as error:
        raise TableError(str(error))
    tables = []
    for row in overlay["tables"]:
        folder = row["folder"]
        if folder not in folders:
            raise TableError("%s is no folder of the model" % folder)
        data = folders[folder]
        enum = next((e for e in data["enumerations"] if e["name"] == row["enumeration"]), None)
        if enum is None:
            raise TableError("%s is not an enumeration of %s" % (row["enumeration"], folder))
        prefix = overlay.get("name_prefix", {}).get(enum["name"], "")
        entries = []
        seen = set()
        for name, value in enum["enumerators"]:
            value = overlay.get("value_of", {}).get(name, value)
            if not name.startswith(prefix) or value in seen:
                continue
            seen.add(value)
            entries.append((value, name))
        if enum["name"] not in overlay.get("declaration_order", []):
            entries.sort(key=lambda e: e[0] & 0xFFFFFFFF)
        if len(entries) != row["entries"]:
            raise TableError("%s: %d entries, the list says %d" % (enum["name"], len(entries), row["entries"]))
        tables.append({"enum": enum["name"], "folder": folder, "package": data["package"], "entries": entries,
                       "flags": bool(row.get("flags")), "prefix": prefix,
                       "enumerators": [name for name, _ in enum["enumerators"]]})
    hresult = [(int(code, 16), name) for code, name in overlay["hresult"]]
    return tables, hresult


def entry_lines(entries):
    """The `{value, "name"}` rows of an EnumName array, each value as the signed 32-bit number it is."""
    return ['{%d, "%s"}' % (value if value < 0x80000000 else value - (1 << 32), name) for value, name in entries]
