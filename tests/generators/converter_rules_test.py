"""The converters' overlay (apimodel/overlay/converters.json) and the converter generator over it: what the
loader refuses, that a hand-written converter is called and never generated, and that a member the generator
cannot copy is refused by name instead of being left out."""
import copy
import json
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "gen"))
sys.path.insert(0, os.path.join(ROOT, "tools", "gen", "convert"))
from apimodel import Converters, Model, ModelError  # noqa: E402
from gen_converters import Generator  # noqa: E402

MODEL = Model(os.path.join(ROOT, "apimodel"))
with open(os.path.join(ROOT, "apimodel", "overlay", "converters.json")) as f:
    RULES = json.load(f)


def load(data):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "converters.json")
        with open(path, "w") as f:
            json.dump(data, f)
        return Converters(path, MODEL)


def edited(edit):
    data = copy.deepcopy(RULES)
    edit(data)
    return data


class ConverterRules(unittest.TestCase):
    def test_refused_rules_name_what_is_wrong(self):
        cases = [
            (lambda d: d["byte_sizes"]["rules"][0].update(size="BytecodeLen"), "BytecodeLen"),
            (lambda d: d["capacity_counts"]["rules"][0].update(folder="d3d13"), "d3d13"),
            (lambda d: d["output_counts"]["rules"][0].update(call="ID3D12Device5::EnumerateMetaCommandz"),
             "EnumerateMetaCommandz"),
            (lambda d: d["native_arrays"]["rules"][0].pop("length"), "no length"),
            (lambda d: d["native_arrays"]["rules"][0].update(array="Ts"), "Ts"),
            (lambda d: d["hand_written"][0].update(structure="D3D12_NO_SUCH_DESC"), "D3D12_NO_SUCH_DESC"),
            (lambda d: d["hand_written"][0].update(call="ID3D12Device::CopyDescriptors"), "neither one structure"),
            (lambda d: d["hand_written"][2].update(takes=["message", "target"]), "target"),
            (lambda d: d["hand_written"][0].pop("why"), "no why"),
            (lambda d: d["names"]["rules"][0].update(reason="x"), "reason"),
            (lambda d: d.update(handwritten=[]), "handwritten"),
        ]
        for edit, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(ModelError) as caught:
                    load(edited(edit))
                self.assertIn(words, str(caught.exception))

    def test_hand_written_converters_are_called_and_never_generated(self):
        _, source = Generator(MODEL).generate()
        defined = set(re.findall(r"^int (\w+)\(", source, re.M))
        for owner, (function, _) in load(RULES).hand_written.items():
            with self.subTest(function=function):
                self.assertNotIn(function, defined)
                # A hand-written structure converter is what the generated ones call for its members.
                if owner[0] == "structure":
                    self.assertIn(function + "(", source)

    def test_a_member_without_a_copy_rule_is_refused_by_name(self):
        model = Model(os.path.join(ROOT, "apimodel"))
        box = next(s for s in model.folders["d3d12"]["structures"] if s["name"] == "D3D12_BOX")
        # An array that is neither fixed nor behind a pointer has no native form to copy into.
        box["members"].append({"name": "Corners", "ctype": "UINT", "kind": "scalar", "scalar": "uint32",
                               "repeated": True})
        with self.assertRaises(ModelError) as caught:
            Generator(model).generate()
        self.assertIn("D3D12_BOX Corners", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
