#!/usr/bin/env python3
"""Checks the DXGI, Direct3D 11 and compiler model files against the schema's message counts:
enumerations, structures and calls per folder, one token group per interface, and that every referenced
type is declared somewhere in the model."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import data_build  # noqa: E402

# folder: (enumeration wrappers, structures, call messages) of the schema.
EXPECTED = {
    "dxgitype": (3, 8, 0), "dxgi": (4, 10, 58), "dxgi1_2": (6, 10, 43), "dxgi1_3": (3, 3, 27),
    "dxgi1_4": (3, 1, 13), "dxgi1_5": (5, 0, 5), "dxgi1_6": (3, 2, 7), "dxgidebug": (3, 3, 43),
    "d3d11": (71, 132, 277), "d3d11_1": (6, 11, 51), "d3d11_2": (0, 5, 14), "d3d11_3": (4, 13, 26),
    "d3d11_4": (4, 3, 16), "d3d11on12": (0, 1, 5), "d3d11shader": (0, 9, 43), "d3dcompiler": (2, 1, 24),
}

# Methods that the schema holds as two messages (an A and a W variant).
SPLIT_CALLS = {("IDXGIInfoQueue", "GetMessage")}


def walk_values(model):
    for i in model["interfaces"]:
        for m in i["methods"]:
            yield "%s::%s" % (i["name"], m["name"]), m["return"]
            for p in m["params"]:
                yield "%s::%s %s" % (i["name"], m["name"], p["name"]), p
    for f in model["functions"]:
        yield f["name"], f["return"]
        for p in f["params"]:
            yield "%s %s" % (f["name"], p["name"]), p
    for s in model["structures"]:
        for m in data_build.flat_members(s["members"]):
            yield "%s.%s" % (s["name"], m["name"]), m


def main():
    verbose = "-v" in sys.argv[1:]  # every interface, not only the ones that disagree
    models, known = {}, {"enumeration": {}, "structure": {}}
    for name in sorted(os.listdir(data_build.MODEL_DIR)):
        if name.endswith(".json"):
            d = json.load(open(os.path.join(data_build.MODEL_DIR, name)))
            models[d["folder"]] = d
            for s in d["structures"]:
                known["structure"].setdefault(s["name"], []).append(d["folder"])
            for e in d["enumerations"]:
                known["enumeration"].setdefault(e["name"], []).append(d["folder"])
    failures = 0
    for folder, (ne, ns, nc) in EXPECTED.items():
        d = models.get(folder)
        if d is None:
            print("%-12s missing" % folder)
            failures += 1
            continue
        calls = sum(len(i["methods"]) for i in d["interfaces"]) + len(d["functions"])
        calls += sum(1 for i in d["interfaces"] for m in i["methods"] if (i["name"], m["name"]) in SPLIT_CALLS)
        got = (len(d["enumerations"]), len(d["structures"]), calls)
        ok = got == (ne, ns, nc)
        failures += not ok
        print("%-12s enums %3d/%3d  structs %3d/%3d  calls %3d/%3d  %s" %
              (folder, got[0], ne, got[1], ns, got[2], nc, "ok" if ok else "MISMATCH"))
        groups = {}
        for i in d["interfaces"]:
            if verbose:
                print("   %-40s index %2d methods %3d" % (i["name"], i["index"], len(i["methods"])))
            if i["index"] in groups:
                print("   interfaces %s and %s share token group %d" % (groups[i["index"]], i["name"], i["index"]))
                failures += 1
            groups[i["index"]] = i["name"]
        for where, v in walk_values(d):
            k = v.get("kind")
            if k in ("enumeration", "structure"):
                folders = known[k].get(v["type"], [])
                if not folders:
                    print("   %s: unknown %s %s" % (where, k, v["type"]))
                    failures += 1
                elif len(folders) > 1 and "windows" not in folders and "folder" not in v:
                    print("   %s: %s %s defined in %s" % (where, k, v["type"], folders))
                    failures += 1
            elif k not in ("scalar", "object", "bytes", "text", "wtext", "omit", "none"):
                print("   %s: kind %s" % (where, k))
                failures += 1
    print("failures:", failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
