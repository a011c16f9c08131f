"""The committed schema files lock the wire numbers: a member gained in the middle of a structure or a
parameter gained by a call keeps every committed number and gets a fresh one, a lost member leaves its
number reserved, and a committed field whose type or label would change is refused."""
import copy
import json
import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "gen"))
from apimodel import Model, ModelError  # noqa: E402
from gen_schema import Generator, Lock  # noqa: E402


def uint(name):
    return {"name": name, "ctype": "UINT", "kind": "scalar", "scalar": "uint32"}


MODEL = {
    "folder": "d3d12", "package": "D3D12", "api": {"id": 19, "name": "D3D12"},
    "structures": [{"name": "BOX", "members": [uint("Left"), uint("Top"), uint("Right")]}],
    "enumerations": [], "functions": [],
    "interfaces": [{"name": "ID3D12Thing", "index": 1, "base": "IUnknown", "methods": [
        {"name": "Set", "return": {"ctype": "void", "kind": "none"}, "params": [uint("First"), uint("Second")]}]}],
}
STRUCTS = "d3d12/d3d12_structs"
METHODS = "d3d12/id3d12thing_args"


def generate(model, committed=None):
    """The generated files {name: text} of a model; `committed` ({name: text}) is the schema folder."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "model", "overlay"))
        with open(os.path.join(root, "model", "d3d12.json"), "w") as f:
            json.dump(model, f)
        for overlay in ("calls", "unions"):
            with open(os.path.join(root, "model", "overlay", overlay + ".json"), "w") as f:
                json.dump({}, f)
        schema = os.path.join(root, "schema")
        for name, text in (committed or {}).items():
            os.makedirs(os.path.dirname(os.path.join(schema, name)), exist_ok=True)
            with open(os.path.join(schema, name + ".proto"), "w") as f:
                f.write(text)
        files = Generator(Model(os.path.join(root, "model"), schema), Lock(schema)).run()
        return {name: pf.text() for name, pf in files.items()}


def fields(text):
    return [line.strip() for line in text.splitlines() if line.startswith("  ") and ("=" in line or "reserved" in line)]


def edited(edit):
    model = copy.deepcopy(MODEL)
    edit(model)
    return model


def structure(model):
    return model["structures"][0]["members"]


def method(model):
    return model["interfaces"][0]["methods"][0]["params"]


class SchemaLock(unittest.TestCase):
    def setUp(self):
        self.committed = generate(MODEL)

    def test_without_a_committed_file_fields_are_numbered_in_order(self):
        self.assertEqual(fields(self.committed[STRUCTS]), [
            "optional uint32 _left = 1;", "optional uint32 _top = 2;", "optional uint32 _right = 3;"])
        self.assertEqual(fields(self.committed[METHODS]), [
            "optional uint32 _first = 1;", "optional uint32 _second = 2;", "optional fixed64 _self = 50;"])

    def test_regenerating_the_committed_files_changes_nothing(self):
        self.assertEqual(generate(MODEL, self.committed), self.committed)

    def test_gained_and_lost_fields_keep_every_committed_number(self):
        cases = [
            # (what changed, model edit, file, fields written)
            ("member inserted in the middle", lambda m: structure(m).insert(1, uint("Middle")), STRUCTS,
             ["optional uint32 _left = 1;", "optional uint32 _middle = 4;", "optional uint32 _top = 2;",
              "optional uint32 _right = 3;"]),
            ("member removed", lambda m: structure(m).pop(1), STRUCTS,
             ["optional uint32 _left = 1;", "optional uint32 _right = 3;", "reserved 2;"]),
            ("parameter inserted first", lambda m: method(m).insert(0, uint("Zeroth")), METHODS,
             ["optional uint32 _zeroth = 3;", "optional uint32 _first = 1;", "optional uint32 _second = 2;",
              "optional fixed64 _self = 50;"]),
            # A renamed member is a new field: the old number is never given to another.
            ("member renamed", lambda m: structure(m)[0].update(name="Start"), STRUCTS,
             ["optional uint32 _start = 4;", "optional uint32 _top = 2;", "optional uint32 _right = 3;",
              "reserved 1;"]),
        ]
        for what, edit, name, expected in cases:
            with self.subTest(what):
                self.assertEqual(fields(generate(edited(edit), self.committed)[name]), expected)

    def test_a_reserved_number_stays_reserved_and_unused(self):
        removed = generate(edited(lambda m: structure(m).pop(1)), self.committed)
        regained = generate(edited(lambda m: (structure(m).pop(1), structure(m).append(uint("Bottom")))), removed)
        self.assertEqual(fields(regained[STRUCTS]), [
            "optional uint32 _left = 1;", "optional uint32 _right = 3;", "optional uint32 _bottom = 4;",
            "reserved 2;"])

    def test_a_committed_field_that_would_change_type_is_refused(self):
        cases = [
            ("scalar type", lambda m: structure(m)[1].update(scalar="uint64"), "_top"),
            ("label", lambda m: structure(m)[2].update(repeated=True), "_right"),
            ("parameter kind", lambda m: method(m)[1].update(kind="object"), "_second"),
        ]
        for what, edit, field in cases:
            with self.subTest(what):
                with self.assertRaises(ModelError) as caught:
                    generate(edited(edit), self.committed)
                self.assertIn(field, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
