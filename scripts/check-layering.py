#!/usr/bin/env python3
"""Checks that every component includes only its own headers and those of the components it declares."""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".cpp", ".cc")

# Generated folders (under the build's generated/) that belong to a component other than the one named like them.
GENERATED_OWNERS = {"convert": "capture"}
# Include roots every component may use: the host-facing contract, and the union selection over native
# structures (generated from the model, it includes only the platform's headers).
SHARED_ROOTS = {"vastel", "unions"}


def read_uses(path):
    """Lines 'name=use,use,...' written by the build: each component and what it declares it uses."""
    uses = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, _, rest = line.partition("=")
            uses[name] = {u for u in rest.split(",") if u}
    return uses


def owner_of_root(root, components, schema_folders):
    if root in SHARED_ROOTS:
        return None
    if root in components:
        return root
    if root in GENERATED_OWNERS:
        return GENERATED_OWNERS[root]
    if root == "schema" or root in schema_folders:
        return "schema"
    return "?"


def sources_of(folder):
    for dirpath, dirs, files in os.walk(folder):
        dirs.sort()  # a stable order, so the report is the same on every machine
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def includes_by_owner(path, components, schema_folders):
    """The includes of one file written from a component's root, as {owner: [include, ...]} (its own
    component included); an include under no known root is listed under the owner '?'."""
    with open(path, errors="replace") as f:
        text = f.read()
    here = os.path.dirname(path)
    found = {}
    for include in INCLUDE.findall(text):
        if "/" not in include or os.path.exists(os.path.join(here, include)):
            continue  # beside the including file
        owner = owner_of_root(include.split("/", 1)[0], components, schema_folders)
        if owner is not None:
            found.setdefault(owner, []).append(include)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--uses", required=True, help="file of component=uses lines written by the build")
    parser.add_argument("--src", required=True, help="the source tree's src/ folder")
    parser.add_argument("--generated", help="the build's generated/ folder")
    parser.add_argument("--contract", help="the host contract's folder (include/vastel): it includes only itself")
    args = parser.parse_args()

    uses = read_uses(args.uses)
    components = set(uses)
    schema_root = os.path.join(args.src, "schema")
    schema_folders = {d for d in (os.listdir(schema_root) if os.path.isdir(schema_root) else [])
                      if os.path.isdir(os.path.join(schema_root, d))}

    trees = [(os.path.join(args.src, c), c) for c in sorted(components) if c != "schema"]
    if args.generated and os.path.isdir(args.generated):
        for folder in sorted(os.listdir(args.generated)):
            owner = GENERATED_OWNERS.get(folder, folder)
            if owner in components and owner != "schema":
                trees.append((os.path.join(args.generated, folder), owner))

    problems = []
    used = {c: set() for c in components}
    for tree, component in trees:
        for path in sources_of(tree):
            where = os.path.relpath(path)
            for owner, includes in includes_by_owner(path, components, schema_folders).items():
                more = f" (and {len(includes) - 1} more)" if len(includes) > 1 else ""
                if owner == "?":
                    problems.append(f"{where}: #include \"{includes[0]}\"{more} is under no component's root")
                elif owner == component:
                    continue
                elif owner in uses[component]:
                    used[component].add(owner)
                else:
                    problems.append(f"{where}: #include \"{includes[0]}\"{more} is of component '{owner}', "
                                    f"which '{component}' does not list in USES")
    if args.contract:
        for path in sources_of(args.contract):
            for owner, includes in includes_by_owner(path, components, schema_folders).items():
                problems.append(f"{os.path.relpath(path)}: #include \"{includes[0]}\" takes the host contract "
                                f"outside itself (into {'no component' if owner == '?' else owner})")
    for component in sorted(components - {"schema"}):
        for unused in sorted(uses[component] - used[component]):
            problems.append(f"component '{component}' lists USES {unused}, but none of its files includes it")

    if problems:
        print("layering check failed:")
        for p in problems:
            print("  " + p)
        print("Declare the component in USES of vastel_component() in the component's CMakeLists.txt, "
              "or drop the include (or the unused USES entry).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
