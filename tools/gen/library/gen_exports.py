#!/usr/bin/env python3
"""The exports of libvastel.so, read from the host contract (include/vastel): what it declares VASTEL_API.

Usage:
  gen_exports.py --contract include/vastel --version-script OUT   writes the linker version script
  gen_exports.py --contract include/vastel --check LIBRARY        compares the library's dynamic symbols

The version script exports the C functions, the members, type information, virtual tables and thunks of
each VASTEL_API class, and each VASTEL_API function; everything else (the standard library's and Boost's
instantiations among them) stays local. The check lists every defined dynamic symbol (nm -D -C) that no
contract declaration owns, and every declared function that the library does not define.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from apimodel import write_if_changed  # noqa: E402

MARK = "VASTEL_API"
# Symbols the compiler makes for a class besides its members, each named "<prefix><class>...".
CLASS_PREFIXES = ("typeinfo for ", "typeinfo name for ", "vtable for ", "VTT for ", "construction vtable for ",
                  "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
                  "guard variable for ")
HEAD = re.compile(r"(?:template\s*<[^{;]*>\s*)?\b(class|struct|union)\s+(?:(%s)\s+)?(\w+)[^{;]*$" % MARK)
NAMESPACE = re.compile(r"\bnamespace\s+([\w:]+)\s*$")
FUNCTION = re.compile(r"\b%s\b[^(]*?([~\w]+)\s*\(" % MARK)


def strip(text):
    """The text without comments, preprocessor lines and string or character literals (extern "C" kept as
    one word)."""
    text = re.sub(r'extern\s+"C"', "extern_C", text)
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    return re.sub(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', '""', text)


class Contract:
    """The contract's exported declarations: C functions, classes and other functions, by qualified name."""

    def __init__(self, folder):
        self.c_functions, self.classes, self.functions = set(), set(), set()
        for name in sorted(os.listdir(folder)):
            if name.endswith(".h"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    self._scan(strip(f.read()))

    def _scan(self, text):
        # Each block as (kind, name): namespaces and classes qualify what they hold, extern "C" unqualifies.
        stack = []
        start = 0
        for match in re.finditer(r"[{};]", text):
            head = text[start:match.start()].strip()
            start = match.end()
            token = match.group()
            if token == "}":
                if stack:
                    stack.pop()
                continue
            inside_body = any(kind == "other" for kind, _ in stack)
            klass = HEAD.search(head) if token == "{" else None
            if token == "{":
                namespace = NAMESPACE.search(head)
                if namespace:
                    stack.append(("namespace", namespace.group(1)))
                elif head.endswith("extern_C"):
                    stack.append(("extern_C", None))
                elif klass and not inside_body and "(" not in head:
                    stack.append(("class", klass.group(3)))
                    if klass.group(2):
                        self.classes.add(self._qualified(stack, None))
                    continue
                else:
                    stack.append(("other", None))
            if inside_body or MARK not in head or klass:
                continue
            function = FUNCTION.search(head)
            if function and token == ";":
                if any(kind == "extern_C" for kind, _ in stack):
                    self.c_functions.add(function.group(1))
                else:
                    self.functions.add(self._qualified(stack, function.group(1)))

    @staticmethod
    def _qualified(stack, name):
        parts = [n for kind, n in stack if kind in ("namespace", "class")]
        return "::".join(parts + ([name] if name else []))

    def version_script(self):
        lines = ["/* The exports of libvastel.so: what include/vastel declares VASTEL_API; written by",
                 "   tools/gen/library/gen_exports.py, do not edit. */", "{", "  global:"]
        lines += ["    %s;" % name for name in sorted(self.c_functions)]
        lines.append('    extern "C++" {')
        for klass in sorted(self.classes):
            lines.append("      %s::*;" % klass)
            # A glob may not hold a space; '?' stands for each.
            lines += ["      %s%s%s;" % (prefix.replace(" ", "?"), klass, "::*" if "thunk" in prefix else "")
                      for prefix in CLASS_PREFIXES if prefix != "guard variable for "]
            lines.append("      guard?variable?for?%s::*;" % klass)
        lines += ["      %s?*;" % function for function in sorted(self.functions)]
        lines += ["    };", "  local:", "    *;", "};", ""]
        return "\n".join(lines)

    def owns(self, symbol):
        if symbol in self.c_functions:
            return True
        rest = symbol
        for prefix in CLASS_PREFIXES:
            if symbol.startswith(prefix):
                rest = symbol[len(prefix):]
                break
        if any(rest == k or rest.startswith(k + "::") for k in self.classes):
            return True
        return any(re.match(re.escape(f) + r"(\[abi:\w+\])*\(", rest) for f in self.functions)


def dynamic_symbols(library):
    """The defined dynamic symbols of the library, demangled."""
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True, capture_output=True,
                         text=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] not in ("A",):  # the linker's absolute marks (_end and kin)
            symbols.append(parts[2])
    return symbols


def check(contract, library):
    symbols = dynamic_symbols(library)
    problems = ["exported outside the contract: " + s for s in sorted(set(symbols)) if not contract.owns(s)]
    defined = set(symbols)
    for name in sorted(contract.c_functions):
        if name not in defined:
            problems.append("declared VASTEL_API but not exported: " + name)
    for function in sorted(contract.functions):
        if not any(re.match(re.escape(function) + r"(\[abi:\w+\])*\(", s) for s in defined):
            problems.append("declared VASTEL_API but not exported: " + function)
    for klass in sorted(contract.classes):
        if not any(contract.owns(s) and (klass in s) for s in defined):
            problems.append("declared VASTEL_API but nothing of it is exported: " + klass)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--contract", required=True, help="the host contract's folder (include/vastel)")
    parser.add_argument("--version-script", help="the linker version script to write")
    parser.add_argument("--check", metavar="LIBRARY", help="the library whose dynamic symbols to compare")
    args = parser.parse_args()
    contract = Contract(args.contract)
    if not contract.c_functions:
        print("no extern \"C\" VASTEL_API function found under %s" % args.contract)
        return 1
    if args.version_script:
        write_if_changed(args.version_script, contract.version_script())
    if args.check:
        problems = check(contract, args.check)
        if problems:
            print("%s exports other than its contract:" % os.path.basename(args.check))
            for p in problems:
                print("  " + p)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
