#!/usr/bin/env python3
"""Checks that every component includes only its own headers and those of the components it declares, and
that the folders outside the components (tools, the library, tests) include only what their targets link."""

import argparse
import os
import re
import sys

# Both forms: (quote, path). A quoted include is looked for beside the file first, an angle-bracket one only
# in the include folders.
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".cpp", ".cc")

# Generated folders (under the build's generated/) that belong to a component other than the one named like them.
GENERATED_OWNERS = {"convert": "capture"}
# Include roots every component may use: the host-facing contract, and the union selection over native
# structures (generated from the model, it includes only the platform's headers).
SHARED_ROOTS = {"vastel", "unions"}
# Known reaches outside the rule, as (folder, what it includes from), each to be removed with the include it
# allows; one that allows nothing any more is reported, so that it is removed.
ALLOWED_REACHES = {
    # The inspector's tests craft shader containers with the shader tools' header-only test assembler.
    ("tests/inspector", "tests/shadertools"),
}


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


def quoted(quote, include):
    """The include as written: "path" or <path>."""
    return f'"{include}"' if quote == '"' else f"<{include}>"


def owner_of_path(path, roots, components, schema_folders):
    """The owner of a file found beside an including file, from where it lies after normalising any '../':
    the component of the source or generated folder holding it, None in the host contract, '?' elsewhere."""
    path = os.path.abspath(path)
    for root, kind in roots:
        if path.startswith(root + os.sep):
            if kind == "contract":
                return None
            parts = os.path.relpath(path, root).split(os.sep)
            return owner_of_root(parts[0], components, schema_folders) if len(parts) > 1 else "?"
    return "?"


def includes_by_owner(path, components, schema_folders, roots):
    """The includes of one file as {owner: [include, ...]} (its own component included): one beside the file
    is owned by where it lies, any other by its root; a quoted include under no known root is listed under
    the owner '?', an angle-bracket one is the system's or a dependency's."""
    with open(path, errors="replace") as f:
        text = f.read()
    here = os.path.dirname(path)
    found = {}
    for quote, include in INCLUDE.findall(text):
        beside = os.path.normpath(os.path.join(here, include))
        if quote == '"' and os.path.isfile(beside):
            owner = owner_of_path(beside, roots, components, schema_folders)
        elif "/" not in include:
            continue  # a system header, or one beside the file
        else:
            owner = owner_of_root(include.split("/", 1)[0], components, schema_folders)
            if owner == "?" and quote == "<":
                continue
        if owner is not None:
            found.setdefault(owner, []).append(quoted(quote, include))
    return found


FORWARD = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;", re.MULTILINE)
DEFINED = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?[:{]",
                     re.MULTILINE)


def private_types_named(contract, src):
    """A type the host contract declares without defining, where the library's private code defines it, is a
    private type leaking into the contract (types the host defines, its handles, stay declared only)."""
    declared, in_contract, private = {}, set(), set()
    for path in sources_of(contract):
        with open(path, errors="replace") as f:
            text = f.read()
        for name in FORWARD.findall(text):
            declared.setdefault(name, os.path.relpath(path))
        in_contract.update(DEFINED.findall(text))
    for path in sources_of(src):
        with open(path, errors="replace") as f:
            private.update(DEFINED.findall(f.read()))
    return [f"{where}: declares {name}, a private type of the library, which the host contract does not define"
            for name, where in sorted(declared.items()) if name not in in_contract and name in private]


def read_folders(path):
    """Lines 'folder<TAB>linked,...<TAB>include,...' written by the build, as {folder: (links, includes)}."""
    folders = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            folder, links, includes = (line.split("\t") + ["", ""])[:3]
            folders[folder] = ({x for x in links.split(",") if x}, [x for x in includes.split(",") if x])
    return folders


def owner_of_folder(rel, folders):
    """The deepest declared folder holding the relative path, or None."""
    best = None
    for folder in folders:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def test_component(folder, components):
    """The component a test or fuzz folder belongs to (tests/capture_convert: capture), or None."""
    parts = folder.split("/")
    if len(parts) < 2:
        return None
    name = parts[1]
    if name in components:
        return name
    head = name.split("_")[0]
    return head if head in components else None


def check_folders(args, uses, components, schema_folders):
    """Problems of the tools, the library and the tests: every include resolved as the compiler would (beside
    the file, then the folder's include folders) must land in what the folder may use."""
    folders = read_folders(args.folders)
    root = os.path.abspath(args.root)
    generated = os.path.abspath(args.generated) if args.generated else None
    build = os.path.dirname(generated) if generated else None
    src = os.path.abspath(args.src)
    problems = []
    reaches_used = set()

    def where(path):
        """(kind, name) of an included file: ('component', c), ('contract', ''), ('folder', f) or None."""
        path = os.path.abspath(path)
        if generated and path.startswith(generated + os.sep):
            top = os.path.relpath(path, generated).split(os.sep)[0]
            return ("component", owner_of_root(top, components, schema_folders))
        if build and path.startswith(build + os.sep):
            # Written by the build for a folder (its protobuf classes, its tables): the folder's own.
            return ("folder", owner_of_folder(os.path.relpath(path, build).replace(os.sep, "/"), folders))
        if not path.startswith(root + os.sep):
            return None  # the system's or a dependency's header
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        if rel.startswith("include/vastel/"):
            return ("contract", "")
        if path.startswith(src + os.sep):
            top = os.path.relpath(path, src).split(os.sep)[0]
            if top in components or top == "schema":
                return ("component", top)
        owner = owner_of_folder(rel, folders)
        if owner:
            return ("folder", owner)
        return ("folder", "/".join(rel.split("/")[:2]))

    for folder in sorted(folders):
        links, includes = folders[folder]
        allowed_components, allowed_folders = set(), {folder}
        for link in links:
            parts = link.split("/")
            if parts[0] == "src" and len(parts) == 2 and parts[1] in components:
                allowed_components.add(parts[1])
                allowed_components |= uses[parts[1]]
            else:
                allowed_folders.add(link)
        if folder == "src/library":
            allowed_components |= components
        if folder.startswith("tests/"):
            allowed_folders.add("tests/support")
            own = test_component(folder, components)
            if own:
                allowed_components.add(own)
                allowed_components |= uses[own]
            for other in folders:
                if other.startswith(("tests/", "fuzz/")) and test_component(other, components) in allowed_components:
                    allowed_folders.add(other)
        base = os.path.join(root, folder)
        paths = [p for p in sources_of(base) if owner_of_folder(os.path.relpath(p, root).replace(os.sep, "/"),
                                                                  folders) == folder]
        for path in paths:
            with open(path, errors="replace") as f:
                text = f.read()
            reported = set()
            for quote, include in INCLUDE.findall(text):
                beside = [os.path.join(os.path.dirname(path), include)] if quote == '"' else []
                candidates = beside + [os.path.join(d, include) for d in includes]
                found = next((c for c in candidates if os.path.isfile(c)), None)
                if found is None:
                    continue  # a system header, or one the build writes elsewhere
                kind = where(found)
                if kind is None or kind[0] == "contract":
                    continue
                if kind[0] == "component":
                    name = kind[1]
                    if name == "?" or name in allowed_components:
                        continue
                    what = f"of component '{name}'"
                else:
                    name = kind[1]
                    if name in allowed_folders:
                        continue
                    if folder.startswith("tests/") and name.startswith("fuzz/") and \
                            test_component(name, components) in allowed_components:
                        continue  # a fuzz target's input decoding, replayed by its component's tests
                    if (folder, name) in ALLOWED_REACHES:
                        reaches_used.add((folder, name))
                        continue
                    what = f"from {name}/"
                if name in reported:
                    continue
                reported.add(name)
                problems.append(f"{os.path.relpath(path, root)}: #include {quoted(quote, include)} is {what}, "
                                f"which the targets of {folder}/ do not link")
    for folder, name in sorted(ALLOWED_REACHES - reaches_used):
        if folder in folders:
            problems.append(f"{folder}/ no longer includes from {name}/: remove its entry in ALLOWED_REACHES")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--uses", required=True, help="file of component=uses lines written by the build")
    parser.add_argument("--src", required=True, help="the source tree's src/ folder")
    parser.add_argument("--generated", help="the build's generated/ folder")
    parser.add_argument("--contract", help="the host contract's folder (include/vastel): it includes only itself")
    parser.add_argument("--folders", help="file of folder, linked folders and include folders lines written by "
                        "the build, for the tools, the library and the tests")
    parser.add_argument("--root", default=".", help="the source tree's root, which --folders is relative to")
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

    roots = [(os.path.abspath(args.src), "src")]
    if args.generated:
        roots.append((os.path.abspath(args.generated), "generated"))
    if args.contract:
        roots.append((os.path.abspath(args.contract), "contract"))
    problems = []
    used = {c: set() for c in components}
    for tree, component in trees:
        for path in sources_of(tree):
            where = os.path.relpath(path)
            for owner, includes in includes_by_owner(path, components, schema_folders, roots).items():
                more = f" (and {len(includes) - 1} more)" if len(includes) > 1 else ""
                if owner == "?":
                    problems.append(f"{where}: #include {includes[0]}{more} is under no component's root")
                elif owner == component:
                    continue
                elif owner in uses[component]:
                    used[component].add(owner)
                else:
                    problems.append(f"{where}: #include {includes[0]}{more} is of component '{owner}', "
                                    f"which '{component}' does not list in USES")
    if args.contract:
        problems += private_types_named(args.contract, args.src)
        for path in sources_of(args.contract):
            for owner, includes in includes_by_owner(path, components, schema_folders, roots).items():
                problems.append(f"{os.path.relpath(path)}: #include {includes[0]} takes the host contract "
                                f"outside itself (into {'no component' if owner == '?' else owner})")
    for component in sorted(components - {"schema"}):
        for unused in sorted(uses[component] - used[component]):
            problems.append(f"component '{component}' lists USES {unused}, but none of its files includes it")

    if args.folders:
        problems += check_folders(args, uses, components, schema_folders)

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
