#!/usr/bin/env python3
"""Writes the shader-model 4 and 5 opcode and operand-type tables of the stand-in compiler.

Reads tools/shadercompiler/tables/opcodes.csv, operands.csv, features.csv and bind_types.csv; writes DxbcTables.h (into
--out): the enums Opcode and OperandType that name each code (an opcode by its listing name in camel case, an operand
type by its symbol), two arrays indexed by code, holes left empty, the features part's bits with the shader models each
meaning holds for, and the resource binding types indexed by code.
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


def quotable(text):
    return '"' not in text and '\\' not in text


def symbol(text):
    return text == '' or text.replace('_', 'a').isalnum()


def text_or_null(text):
    return f'"{text}"' if text else 'nullptr'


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
    features = []
    for row in rows(os.path.join(args.tables, 'features.csv')):
        bit = int(row['bit'])
        first = int(row['first']) if row['first'] else 0
        last = int(row['last']) if row['last'] else 0xFFFFFFFF
        if not 0 <= bit < 64 or first > last or not quotable(row['name']) or not symbol(row['requires']):
            sys.exit(f'gen_dxbc_tables: feature bit {bit} out of range, with empty models, a quote or a bad flag')
        for other in features:
            if other[0] == bit and other[1] <= last and first <= other[2]:
                sys.exit(f'gen_dxbc_tables: feature bit {bit} has two meanings for one shader model')
        features.append((bit, first, last, row['requires'], row['name']))
    bind_types = {}
    for row in rows(os.path.join(args.tables, 'bind_types.csv')):
        code = int(row['code'])
        texts = [row[k] for k in ('name', 'format', 'dimension', 'register')]
        if code in bind_types or not symbol(row['symbol']) or not all(quotable(t) for t in texts) or not texts[3]:
            sys.exit(f'gen_dxbc_tables: binding type {code} twice, without a register or with a quote')
        bind_types[code] = texts + [row['symbol']]
    if sorted(bind_types) != list(range(len(bind_types))):
        sys.exit('gen_dxbc_tables: binding types must run from 0 without holes')
    code = Code(banner('The shader-model 4 and 5 opcode and operand tables', 'tools/shadercompiler/tables', __file__))
    code.lines('#pragma once', '', '#include <cstdint>', '', '#ifndef _WIN32', '#include <winadapter.h>', '#endif',
               '#include <d3d12shader.h>', '', '#include "shadercompiler/DxbcTableTypes.h"', '')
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
        code.initializer(f'inline constexpr FeatureInfo kFeatures[{len(features)}] = {{', (
            f'{{{bit}, {first}, {last if last != 0xFFFFFFFF else "0xFFFFFFFF"}, '
            f'{"D3D_SHADER_REQUIRES_" + flag if flag else "0"}, {text_or_null(name)}}}'
            for bit, first, last, flag, name in sorted(features)))
        code.line('')
        for c in sorted(bind_types):
            code.line(f'static_assert(D3D_SIT_{bind_types[c][4]} == {c});')
        code.line('')
        code.initializer(f'inline constexpr BindTypeInfo kBindTypes[{len(bind_types)}] = {{', (
            '{{"{}", {}, {}, "{}", "{}"}}'.format(name, text_or_null(fmt), text_or_null(dim), reg, reg.upper())
            for name, fmt, dim, reg, _ in (bind_types[c] for c in sorted(bind_types))))
        code.line('')
    write_if_changed(os.path.join(args.out, 'DxbcTables.h'), code.text())


if __name__ == '__main__':
    main()
