"""The overlays that name calls by their token constants (the call categories, the state builder's handler
rows): what the loader makes of them and every rule it refuses."""
import copy
import json
import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "gen"))
from apimodel import Categories, Dispatch, Model, ModelError  # noqa: E402

MODEL = Model(os.path.join(ROOT, "apimodel"))

CATEGORIES = {
    "named": {"CommandList": 15},
    "command_list_interfaces": {"folder": "d3d12", "interfaces": ["ID3D12GraphicsCommandList"]},
    "primary": [["D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced", 1],
                ["D3D12_ID3D12GraphicsCommandList_DrawInstanced", 1]],
    "fallback": [["D3D12_ID3D12GraphicsCommandList_Close", 27]],
}
DISPATCH = {"handlers": [{"about": "resources", "rows": [
    ["D3D12_ID3D12Device_CreateReservedResource", "CreateReservedResource"],
    ["D3D12_ID3D12GraphicsCommandList_IASetIndexBuffer", "IASetIndexBuffer", "bundle"]]}]}


def load(kind, data):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "overlay.json")
        with open(path, "w") as f:
            json.dump(data, f)
        return kind(path, MODEL)


def edited(data, edit):
    data = copy.deepcopy(data)
    edit(data)
    return data


class CallOverlays(unittest.TestCase):
    def test_category_rows_are_sorted_by_token_and_interfaces_give_their_groups(self):
        categories = load(Categories, CATEGORIES)
        symbols = MODEL.call_symbols()
        self.assertEqual([(s, n) for s, _, n in categories.tables["primary"]], [
            ("D3D12_ID3D12GraphicsCommandList_DrawInstanced", 1),
            ("D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced", 1)])
        self.assertEqual(categories.tables["primary"][0][1], symbols["D3D12_ID3D12GraphicsCommandList_DrawInstanced"][3])
        self.assertEqual(categories.command_list_interfaces, [("ID3D12GraphicsCommandList", 15)])
        self.assertEqual(categories.named, [("CommandList", 15)])

    def test_dispatch_rows_keep_file_order_and_the_bundle_flag(self):
        self.assertEqual(load(Dispatch, DISPATCH).rows, [
            ("D3D12_ID3D12Device_CreateReservedResource", "CreateReservedResource", False),
            ("D3D12_ID3D12GraphicsCommandList_IASetIndexBuffer", "IASetIndexBuffer", True)])

    def test_refused_rules_name_what_is_wrong(self):
        cases = [
            (Categories, CATEGORIES, lambda d: d["primary"].append(["D3D12_ID3D12Nothing_Draw", 1]), "D3D12_ID3D12Nothing_Draw"),
            (Categories, CATEGORIES, lambda d: d["fallback"].append(["D3D12_ID3D12GraphicsCommandList_DrawInstanced", 3]),
             "primary table already"),
            (Categories, CATEGORIES, lambda d: d["fallback"].append(["D3D12_ID3D12GraphicsCommandList_Close", 3]),
             "fallback table already"),
            (Categories, CATEGORIES, lambda d: d["primary"].append(["D3D12_ID3D12GraphicsCommandList_Dispatch", 2**31]),
             "32-bit"),
            (Categories, CATEGORIES, lambda d: d["command_list_interfaces"]["interfaces"].append("ID3D12GraphicsCommandList9"),
             "ID3D12GraphicsCommandList9"),
            (Categories, CATEGORIES, lambda d: d["command_list_interfaces"].update(folder="d3d13"), "d3d13"),
            (Categories, CATEGORIES, lambda d: d["named"].update({"Not a name": 3}), "Not a name"),
            (Categories, CATEGORIES, lambda d: d.update(primery=[]), "primery"),
            (Dispatch, DISPATCH, lambda d: d["handlers"][0]["rows"].append(["D3D12_ID3D12Device9_Make", "Make"]),
             "D3D12_ID3D12Device9_Make"),
            (Dispatch, DISPATCH, lambda d: d["handlers"][0]["rows"].append(
                ["D3D12_ID3D12Device_CreateReservedResource", "Other"]), "has a row already"),
            (Dispatch, DISPATCH, lambda d: d["handlers"][0]["rows"][1].__setitem__(2, "bundles"), "bundles"),
            (Dispatch, DISPATCH, lambda d: d["handlers"][0]["rows"].append(["D3D12_ID3D12Device_CreateHeap"]),
             "D3D12_ID3D12Device_CreateHeap"),
            (Dispatch, DISPATCH, lambda d: d["handlers"][0].update(row=[]), "row"),
        ]
        for kind, data, edit, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(ModelError) as caught:
                    load(kind, edited(data, edit))
                self.assertIn(words, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
