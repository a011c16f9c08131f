#!/usr/bin/env python3
"""Writes the shader-model 4 and 5 opcode and operand-type tables of the stand-in compiler.

Reads tools/shadercompiler/tables/opcodes.csv, operands.csv and features.csv; writes DxbcTables.h (into --out): the enums
Opcode and OperandType that name each code (an opcode by its listing name in camel case, an operand type by its
symbol), two arrays indexed by code, holes left empty, and the feature names indexed by bit.
"""
import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Code, banner  # noqa: E402

NUMBERS = {'f': 'Float', 'i': 'Int', 'u': 'Uint', 'h': 'Bits', 'x': 'Untyped', 'd': 'Double', '-': 'None'}
KINDS = {'op': 'Instruction', 'dcl': 'Declaration', 'phase': 'Phase'}


def rows(path):
    with open(path, newline='') as f:
        lines = [line for line in f if not line.startswith('#')]
    reader = csv.DictReader(lines)
    for row in reader:
        yield {k: (v or '').strip() for k, v in row.items()}


def camel(name):
    """dcl_constantbuffer -> DclConstantbuffer, emitThenCut_stream -> EmitThenCutStream."""
    return ''.join(part[:1].upper() + part[1:] for part in name.split('_'))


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
        code = int(row['code'])
        if code in operands:
            sys.exit(f'gen_dxbc_tables: operand type {code} twice')
        operands[code] = (row['prefix'], row['alone'] == '1', row['prefix51'], row['symbol'])
    for what, names in (('opcode', [camel(v[0]) for v in opcodes.values()]),
                        ('operand type', [v[3] for v in operands.values()])):
        if len(set(names)) != len(names) or not all(n.isidentifier() for n in names):
            sys.exit(f'gen_dxbc_tables: {what} names are not distinct identifiers')
    features = {}
    for row in rows(os.path.join(args.tables, 'features.csv')):
        bit = int(row['bit'])
        if bit in features or not 0 <= bit < 64 or '"' in row['name'] or '\\' in row['name']:
            sys.exit(f'gen_dxbc_tables: feature bit {bit} twice, out of range or with a quote')
        features[bit] = row['name']
    if sorted(features) != list(range(len(features))):
        sys.exit('gen_dxbc_tables: feature bits must run from 0 without holes')
    code = Code(banner('The shader-model 4 and 5 opcode and operand tables', 'tools/shadercompiler/tables', __file__))
    code.lines('#pragma once', '', '#include <cstdint>', '', '#include "shadercompiler/DxbcTableTypes.h"', '')
    with code.namespace('vastel::dxbc'):
        code.line('')
        with code.block('enum class Opcode : uint32_t', close='};'):
            for c in sorted(opcodes):
                code.line(f'{camel(opcodes[c][0])} = {c},')
        code.line('')
        with code.block('enum class OperandType : uint32_t', close='};'):
            for c in sorted(operands):
                code.line(f'{operands[c][3]} = {c},')
        code.line('')
        code.initializer(f'inline constexpr OpcodeInfo kOpcodes[{max(opcodes) + 1}] = {{', (
            '{{"{}", NumberKind::{}, OpcodeKind::{}}}'.format(*opcodes[c]) if c in opcodes
            else '{nullptr, NumberKind::None, OpcodeKind::Instruction}' for c in range(max(opcodes) + 1)))
        code.line('')
        operand_rows = (operands.get(c, ('', False, '', '')) for c in range(max(operands) + 1))
        code.initializer(f'inline constexpr OperandInfo kOperands[{max(operands) + 1}] = {{', (
            f'{{"{prefix}", {"true" if alone else "false"}, "{prefix51}"}}' for prefix, alone, prefix51, _ in operand_rows))
        code.line('')
        code.initializer(f'inline constexpr const char* kFeatureNames[{len(features)}] = {{',
                         (f'"{features[b]}"' for b in sorted(features)))
        code.line('')
    write_if_changed(os.path.join(args.out, 'DxbcTables.h'), code.text())


if __name__ == '__main__':
    main()
