"""The describer rows show every call as its header declares it: every parameter in order with its C type,
the object a method is called on and the result; a row that drops, reorders or retypes one is refused."""
import copy
import glob
import json
import os
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "gen"))
from apimodel import Model, ModelError, check_call_row  # noqa: E402

MODEL = Model(os.path.join(ROOT, "apimodel"), os.path.join(ROOT, "src", "schema"))
CALLS = {token: (interface, call) for _, interface, call, token in MODEL.calls()}


def committed_rows():
    for path in sorted(glob.glob(os.path.join(ROOT, "apimodel", "describe", "*.json"))):
        with open(path) as f:
            yield from json.load(f).get("calls", [])


def row_of(name):
    return next(r for r in committed_rows() if r["call"] == name)


def check(row):
    interface, call = CALLS[int(row["token"], 16)]
    check_call_row(call, interface, row)


def without(nodes, name):
    return [n for n in nodes if n["name"] != name]


def swapped(nodes, a, b):
    out = list(nodes)
    i = next(k for k, n in enumerate(out) if n["name"] == a)
    j = next(k for k, n in enumerate(out) if n["name"] == b)
    out[i], out[j] = out[j], out[i]
    return out


def retyped(nodes, name, ctype):
    return [dict(n, ctype=ctype) if n["name"] == name else n for n in nodes]


class DescribeRows(unittest.TestCase):
    def test_every_committed_row_shows_its_call(self):
        rows = list(committed_rows())
        self.assertTrue(rows)
        for row in rows:
            with self.subTest(call=row["call"]):
                check(row)

    def test_a_faulty_row_is_refused_with_its_call_and_parameter_named(self):
        cases = [
            # (call, edit of its nodes, words the refusal names)
            ("ID3D12Resource::Map", lambda n: without(n, "ppData"), ["ID3D12Resource::Map", "ppData"]),
            ("ID3D12Resource::Map", lambda n: swapped(n, "Subresource", "pReadRange"), ["Subresource"]),
            ("ID3D12Resource::Map", lambda n: retyped(n, "pReadRange", "D3D12_RANGE*"),
             ["pReadRange", "const D3D12_RANGE*"]),
            ("ID3D12Resource::Map", lambda n: n + [{"name": "Extra", "ctype": "UINT", "field": "_extra", "term": "U"}],
             ["Extra"]),
            ("ID3D12Resource::Map", lambda n: without(n, "self"), ["self", "ID3D12Resource*"]),
            ("ID3D12Resource::Map", lambda n: without(n, "return_value"), ["return_value", "HRESULT"]),
            # An interface id is shown as the GUID it refers to, never as another type.
            ("ID3D12Object::GetPrivateData", lambda n: retyped(n, "guid", "REFIID"), ["guid", "GUID"]),
        ]
        for name, edit, words in cases:
            row = copy.deepcopy(row_of(name))
            row["nodes"] = edit(row["nodes"])
            with self.subTest(call=name, words=words):
                with self.assertRaises(ModelError) as caught:
                    check(row)
                for word in words:
                    self.assertIn(word, str(caught.exception))

    def test_name_rows_and_fieldless_nodes_are_the_rows_own(self):
        row = copy.deepcopy(row_of("ID3D12GraphicsCommandList::CopyResource"))
        self.assertTrue(any(n.get("term") == "name_row" for n in row["nodes"]))
        row["nodes"].insert(0, {"name": "note", "ctype": "UINT", "term": "none"})
        check(row)


if __name__ == "__main__":
    unittest.main()
