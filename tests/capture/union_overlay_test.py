"""The model loader's union selections: what it makes of a rule, and every rule it refuses."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen"))
from apimodel import Model, ModelError  # noqa: E402

MODEL = {
    "folder": "d3d12", "package": "D3D12", "api": None, "interfaces": [], "functions": [],
    "enumerations": [{"name": "KIND", "enumerators": [["KIND_A", 0], ["KIND_B", 1], ["KIND_C", 2], ["KIND_ALIAS", 2]]}],
    "structures": [{"name": "PICK", "members": [
        {"name": "Kind", "ctype": "KIND", "kind": "enumeration", "type": "KIND"},
        {"name": "Count", "ctype": "UINT", "kind": "scalar", "scalar": "uint32"},
        {"union": True, "name": None, "members": [
            {"name": "First", "ctype": "UINT", "kind": "scalar", "scalar": "uint32"},
            {"name": "Second", "ctype": "UINT", "kind": "scalar", "scalar": "uint32"}]}]}],
}
GOOD = {"folder": "d3d12", "structure": "PICK", "selector": "Kind", "default": "Second",
        "cases": [["KIND_A", "First"], ["KIND_C", "First"], ["KIND_B", "Second"]]}


def load(rule, top=None):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "overlay"))
        with open(os.path.join(root, "d3d12.json"), "w") as f:
            json.dump(MODEL, f)
        with open(os.path.join(root, "overlay", "calls.json"), "w") as f:
            json.dump({}, f)
        with open(os.path.join(root, "overlay", "unions.json"), "w") as f:
            json.dump(dict({"unions": [rule]}, **(top or {})), f)
        return Model(root)


class UnionOverlay(unittest.TestCase):
    def test_a_rule_groups_its_values_by_member(self):
        rule = load(GOOD).unions["PICK"]
        self.assertEqual(rule.selector["name"], "Kind")
        self.assertEqual([(values, m["name"]) for values, m in rule.groups()], [([0, 2], "First"), ([1], "Second")])
        self.assertEqual(rule.default["name"], "Second")

    def test_refusals(self):
        cases = [
            ("unknown top-level key", GOOD, {"unionz": []}, "unknown keys unionz"),
            ("unknown rule key", dict(GOOD, selecter="Kind"), None, "unknown keys selecter"),
            ("unknown folder", dict(GOOD, folder="d3d13"), None, "unknown folder d3d13"),
            ("unknown structure", dict(GOOD, structure="PICKED"), None, "no such structure"),
            ("selector not an enumeration", dict(GOOD, selector="Count"), None, "selector Count is no enumeration"),
            ("selector inside the union", dict(GOOD, selector="First"), None, "selector First is no enumeration"),
            ("unknown enumerator", dict(GOOD, cases=[["KIND_D", "First"]]), None, "KIND_D is no enumerator of KIND"),
            ("value chosen twice", dict(GOOD, cases=[["KIND_C", "First"], ["KIND_ALIAS", "Second"]]), None,
             "value of KIND_ALIAS chosen twice"),
            ("unknown member", dict(GOOD, cases=[["KIND_A", "Third"]]), None, "Third is no member of its union"),
            ("unknown default", dict(GOOD, default="Count"), None, "Count is no member of its union"),
        ]
        for name, rule, top, message in cases:
            with self.subTest(name):
                with self.assertRaises(ModelError) as raised:
                    load(rule, top)
                self.assertIn(message, str(raised.exception))

    def test_a_structure_given_twice_is_refused(self):
        with self.assertRaisesRegex(ModelError, "given twice"):
            load(GOOD, {"unions": [GOOD, GOOD]})


if __name__ == "__main__":
    unittest.main()
