#!/usr/bin/env python3
"""Runs protoc over the schema into a staging folder and copies only the outputs whose content changed."""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--protoc", required=True)
    parser.add_argument("--root", required=True, help="import root of the schema")
    parser.add_argument("--out", required=True)
    parser.add_argument("protos", nargs="+", help="schema files relative to the root")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=args.out, prefix=".stage-") as stage:
        result = subprocess.run(
            [args.protoc, "--cpp_out=" + stage, "-I", args.root] + args.protos,
            stderr=subprocess.PIPE, text=True)
        # The schema deliberately has no syntax statement (proto2 by default); drop that notice.
        for line in result.stderr.splitlines():
            if "No syntax specified" not in line:
                print(line, file=sys.stderr)
        if result.returncode != 0:
            return result.returncode
        for proto in args.protos:
            base = proto[:-len(".proto")]
            for ext in (".pb.h", ".pb.cc"):
                staged = os.path.join(stage, base + ext)
                target = os.path.join(args.out, base + ext)
                if os.path.exists(target) and filecmp.cmp(staged, target, shallow=False):
                    continue
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(staged, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
