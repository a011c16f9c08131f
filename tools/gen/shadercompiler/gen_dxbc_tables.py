#!/usr/bin/env python3
"""Writes the shader-model 4 and 5 opcode and operand-type tables of the stand-in compiler.

Reads tools/shadercompiler/tables/opcodes.csv and operands.csv; writes DxbcTables.h (into --out): two
arrays indexed by code, holes left empty.
"""
import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from apimodel import write_if_changed  # noqa: E402
from cppemit import banner  # noqa: E402

NUMBERS = {'f': 'Float', 'i': 'Int', 'u': 'Uint', 'h': 'Bits', 'x': 'Untyped', 'd': 'Double', '-': 'None'}
KINDS = {'op': 'Instruction', 'dcl': 'Declaration', 'phase': 'Phase'}


def rows(path):
    with open(path, newline='') as f:
        lines = [line for line in f if not line.startswith('#')]
    reader = csv.DictReader(lines)
    for row in reader:
        yield {k: (v or '').strip() for k, v in row.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tables', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    opcodes = {}
    for row in rows(os.path.join(args.tables, 'opcodes.csv')):
        code = int(row['code'])
        if code in opcodes:
            sys.exit(f'gen_dxbc_tables: opcode {code} twice')
        opcodes[code] = (row['name'], NUMBERS[row['numbers']], KINDS[row['kind']])
    operands = {}
    for row in rows(os.path.join(args.tables, 'operands.csv')):
        operands[int(row['code'])] = (row['prefix'], row['alone'] == '1', row['prefix51'])
    out = [banner('The shader-model 4 and 5 opcode and operand tables', 'tools/shadercompiler/tables', __file__).rstrip('\n'),
           '#pragma once', '', '#include "shadercompiler/DxbcTableTypes.h"', '', 'namespace vastel::dxbc', '{', '',
           f'inline constexpr OpcodeInfo kOpcodes[{max(opcodes) + 1}] = {{']
    for code in range(max(opcodes) + 1):
        if code in opcodes:
            name, numbers, kind = opcodes[code]
            out.append(f'    {{"{name}", NumberKind::{numbers}, OpcodeKind::{kind}}},')
        else:
            out.append('    {nullptr, NumberKind::None, OpcodeKind::Instruction},')
    out += ['};', '', f'inline constexpr OperandInfo kOperands[{max(operands) + 1}] = {{']
    for code in range(max(operands) + 1):
        prefix, alone, prefix51 = operands.get(code, ('', False, ''))
        out.append(f'    {{"{prefix}", {"true" if alone else "false"}, "{prefix51}"}},')
    out += ['};', '', '} // namespace vastel::dxbc', '']
    write_if_changed(os.path.join(args.out, 'DxbcTables.h'), '\n'.join(out))


if __name__ == '__main__':
    main()
