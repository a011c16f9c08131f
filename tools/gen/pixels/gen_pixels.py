#!/usr/bin/env python3
"""Writes the pixel structures and the registration of every format row from the checked-in tables.

Outputs (into --out): PixelStructures.h (one structure and one PixelTraits specialisation per pixel
structure), FormatRows<family>.cpp (the format objects of every DXGI, OpenGL client, OpenGL
internal and Vulkan row, uncompressed or block-compressed, one translation unit per block codec family
and per pixel size, as `family` says) and
FormatTable.cpp (RegisterFormatTable, which constructs them all). A key that two rows claim, an
unknown flag name or an unknown structure or block type stops the generator.
"""
import argparse
import csv
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from apimodel import write_if_changed  # noqa: E402
from cppemit import Code, banner  # noqa: E402

CHANNEL_IDS = {'R': 1, 'G': 2, 'B': 3, 'A': 4, 'D': 5, 'S': 6, 'I': 7, 'L': 8}
FLOAT_KINDS = {'f16', 'f32', 'f64', 'uf11', 'uf10', 'se9', 'xr10'}
KINDS = {'uint', 'sint', 'exp5'} | FLOAT_KINDS
FLT_MAX = '3.4028234663852886e+38'
DBL_MAX = '1.7976931348623157e+308'


def fail(message):
    sys.exit('gen_pixels: ' + message)


def rows(path):
    with open(path, newline='') as f:
        for row in csv.reader(f):
            if row and not row[0].startswith('#'):
                yield [c.strip() for c in row]


class Field:
    def __init__(self, text, structure):
        m = re.fullmatch(r'(RB|[RGBADSILEX]) (\d+)(?:-(\d+))?(?: (\w+))?', text)
        if not m:
            fail(f'{structure}: cannot read field "{text}"')
        self.channel = m.group(1)
        self.first = int(m.group(2))
        self.width = int(m.group(3) or m.group(2)) - self.first + 1
        self.kind = m.group(4) or ''
        if self.channel == 'X':
            if self.kind:
                fail(f'{structure}: X bits have no kind')
        elif self.kind not in KINDS:
            fail(f'{structure}: unknown kind "{self.kind}"')
        if self.kind == 'exp5' and self.channel != 'E':
            fail(f'{structure}: exp5 is the shared exponent')

    def ids(self):
        if self.channel == 'RB':
            return [1, 3]
        if self.channel in CHANNEL_IDS:
            return [CHANNEL_IDS[self.channel]]
        return []

    def bits(self):
        return f'GetBits<{self.first}, {self.width}>(p)'

    def limits(self):
        k, w = self.kind, self.width
        if k == 'uint':
            return ('0.0', '18446744073709551616.0' if w == 64 else f'{float(2 ** w - 1)!r}')
        if k == 'sint':
            if w == 64:
                return ('-9223372036854775808.0', '9223372036854775808.0')
            return (f'{float(-(2 ** (w - 1)))!r}', f'{float(2 ** (w - 1) - 1)!r}')
        if k in ('f16', 'uf11', 'uf10', 'se9'):
            return ('-65504.0', '65504.0')
        if k == 'f32':
            return ('-' + FLT_MAX, FLT_MAX)
        return ('-' + DBL_MAX, DBL_MAX)

    # Range key: a value whose order is the channel's numeric order.
    def key(self, exponent):
        k, w = self.kind, self.width
        if k == 'uint':
            return 'uint64_t', self.bits()
        if k == 'sint':
            return 'int64_t', f'SignExtend<{w}>({self.bits()})'
        if k == 'f32':
            return 'float', f'std::bit_cast<float>(uint32_t({self.bits()}))'
        if k == 'f64':
            return 'double', f'std::bit_cast<double>({self.bits()})'
        if k == 'xr10':
            return 'uint64_t', self.bits()
        if k == 'f16':
            return 'FloatBitsKey', f'MakeFloatBitsKey<15, true>({self.bits()})'
        if k in ('uf11', 'uf10'):
            return 'FloatBitsKey', f'MakeFloatBitsKey<{w}, false>({self.bits()})'
        return 'double', self.decode(exponent)

    def key_to_double(self, expr):
        k, w = self.kind, self.width
        if k == 'xr10':
            return f'DecodeXr10({expr})'
        if k == 'f16':
            return f'HalfToDouble(uint16_t({expr}.m_bits))'
        if k in ('uf11', 'uf10'):
            return f'SmallFloatToDouble<{w - 5}>({expr}.m_bits)'
        if k == 'f32':
            return f'FloatToDouble({expr})'
        return f'double({expr})'

    def decode(self, exponent):
        k, w = self.kind, self.width
        if k == 'uint':
            return f'double({self.bits()})'
        if k == 'sint':
            return f'double(SignExtend<{w}>({self.bits()}))'
        # By bits: a conversion through float would quiet signalling NaNs.
        if k == 'f16':
            return f'HalfToDouble(uint16_t({self.bits()}))'
        if k == 'f32':
            return f'FloatBitsToDouble(uint32_t({self.bits()}))'
        if k == 'f64':
            return f'std::bit_cast<double>({self.bits()})'
        if k in ('uf11', 'uf10'):
            return f'SmallFloatToDouble<{w - 5}>({self.bits()})'
        if k == 'xr10':
            return f'DecodeXr10({self.bits()})'
        if k == 'se9':
            return f'DecodeSharedExponent({self.bits()}, {exponent.bits()})'
        fail('no decode for ' + k)

    def encode(self, value):
        k, w = self.kind, self.width
        if k in ('uint', 'sint'):
            return f'EncodeInteger<{w}, {"true" if k == "sint" else "false"}>({value})'
        if k == 'f16':
            return f'DoubleToHalf({value})'
        if k == 'f32':
            return f'std::bit_cast<uint32_t>(static_cast<float>({value}))'
        if k == 'f64':
            return f'std::bit_cast<uint64_t>(double({value}))'
        if k in ('uf11', 'uf10'):
            return f'EncodeSmallFloat<{w - 5}>({value})'
        if k == 'xr10':
            return f'EncodeXr10({value})'
        fail('no encode for ' + k)


class Structure:
    def __init__(self, name, size, fields):
        self.name = name
        self.size = int(size)
        self.fields = [Field(t.strip(), name) for t in fields.split(';') if t.strip()]
        used = 0
        for f in self.fields:
            span = ((1 << f.width) - 1) << f.first
            if used & span:
                fail(f'{name}: fields overlap')
            used |= span
            if f.first + f.width > 8 * self.size:
                fail(f'{name}: field beyond the structure')
            if (f.first % 8 + f.width + 7) // 8 > 8:
                fail(f'{name}: field spans more than eight bytes')
        self.exponent = next((f for f in self.fields if f.kind == 'exp5'), None)
        self.channels = [f for f in self.fields if f.ids()]
        if any(f.kind == 'se9' for f in self.fields) and not self.exponent:
            fail(f'{name}: mantissas without an exponent')
        ids = sorted(i for f in self.channels for i in f.ids())
        if len(ids) != len(set(ids)):
            fail(f'{name}: a channel appears twice')
        self.ids = ids

    def masks(self):
        mask = sum(1 << i for i in self.ids)
        fmask = sum(1 << i for f in self.channels if f.kind in FLOAT_KINDS for i in f.ids())
        return mask, fmask

    def limit_arrays(self):
        lo, hi = ['0.0'] * 9, ['0.0'] * 9
        for f in self.channels:
            a, b = f.limits()
            for i in f.ids():
                lo[i], hi[i] = a, b
        return lo, hi

    def emit(self, code):
        n = self.name
        mask, fmask = self.masks()
        channels = self.ids + [0] * (9 - len(self.ids))
        lo, hi = self.limit_arrays()
        with code.block(f'struct {n}', close='};'):
            code.line(f'uint8_t m_bytes[{self.size}];')
        code.line()
        with code.block(f'template <> struct PixelTraits<{n}>', close='};'):
            self.emit_traits(code, mask, fmask, channels, lo, hi)
        code.line()

    def emit_traits(self, code, mask, fmask, channels, lo, hi):
        code.lines(f'static constexpr uint64_t kBytes = {self.size};',
                   f'static constexpr uint64_t kChannelMask = 0x{mask:X};',
                   f'static constexpr uint64_t kFloatChannelMask = 0x{fmask:X};',
                   f'static constexpr uint64_t kChannels[9] = {{{", ".join(map(str, channels))}}};',
                   f'static constexpr double kMinValues[9] = {{{", ".join(lo)}}};',
                   f'static constexpr double kMaxValues[9] = {{{", ".join(hi)}}};')
        # Every channel an unsigned byte: a channel's extremes are the extremes of its byte.
        lanes = self.size in (1, 2, 4, 8, 16) and bool(self.channels) and all(
            f.kind == 'uint' and f.width == 8 and f.first % 8 == 0 for f in self.channels)
        code.line(f'static constexpr bool kByteLanes = {"true" if lanes else "false"};')
        # Every channel a whole half: a channel's extremes are those of its 16-bit lane.
        halves = self.size in (2, 4, 8) and bool(self.channels) and all(
            f.kind == 'f16' and f.first % 16 == 0 for f in self.channels)
        code.line(f'static constexpr bool kHalfLanes = {"true" if halves else "false"};')

        def unused(*names):
            code.lines(*(f'(void){name};' for name in names))

        with code.block('static void Decode(double* v, const uint8_t* p)'):
            if not self.channels:
                unused('v', 'p')
            for f in self.channels:
                d = f.decode(self.exponent)
                code.line(f'v[1] = v[3] = {d};' if f.channel == 'RB' else f'v[{f.ids()[0]}] = {d};')
        with code.block('static void Encode(uint8_t* p, const double* v)'):
            if not self.channels:
                unused('v', 'p')
            if self.exponent:
                by = {f.channel: f for f in self.channels}
                code.line('const SharedExponentBits s = EncodeSharedExponent(v[1], v[2], v[3]);')
                for c, member in (('R', 'm_red'), ('G', 'm_green'), ('B', 'm_blue')):
                    f = by[c]
                    code.line(f'SetBits<{f.first}, {f.width}>(p, s.{member});')
                e = self.exponent
                code.line(f'SetBits<{e.first}, {e.width}>(p, s.m_exponent);')
            else:
                for f in self.channels:
                    # The shared R/B byte of a 4:2:2 half holds B when written alone.
                    src = 'v[3]' if f.channel == 'RB' else f'v[{f.ids()[0]}]'
                    code.line(f'SetBits<{f.first}, {f.width}>(p, {f.encode(src)});')
        # Range keys.
        keys = []
        with code.block('struct Keys', close='};'):
            for idx, f in enumerate(self.channels):
                t, expr = f.key(self.exponent)
                keys.append((idx, f, t, expr))
                code.line(f'{t} m_k{idx};')
            if not keys:
                code.line('uint8_t m_unused;')
        with code.block('static void Load(Keys& k, const uint8_t* p)'):
            if not keys:
                unused('k', 'p')
            for idx, f, t, expr in keys:
                code.line(f'k.m_k{idx} = {expr};')
        with code.block('static void Accumulate(Keys& lo, Keys& hi, const uint8_t* p)'):
            if not keys:
                unused('lo', 'hi', 'p')
            for idx, f, t, expr in keys:
                with code.block(''):
                    code.lines(f'const {t} k = {expr};', f'KeepLower(lo.m_k{idx}, k);', f'KeepHigher(hi.m_k{idx}, k);')
        with code.block('static void Store(PixelRange& r, const Keys& lo, const Keys& hi)'):
            if not keys:
                unused('r', 'lo', 'hi')
            for idx, f, t, expr in keys:
                for i in f.ids():
                    code.lines(f'r.m_min[{i}] = {f.key_to_double(f"lo.m_k{idx}")};',
                               f'r.m_max[{i}] = {f.key_to_double(f"hi.m_k{idx}")};')


def load_structures(tables):
    structures = {}
    for name, size, fields in rows(os.path.join(tables, 'pixel_structures.csv')):
        if name in structures:
            fail('structure listed twice: ' + name)
        structures[name] = Structure(name, size, fields)
    return structures


# Format flags by their table names.
FLAGS = {'none': 'kFormatFlagsNone', 'srgb': 'kFormatFlagsSrgb', 'integer': 'kFormatFlagsInteger',
         'typeless': 'kFormatFlagsTypeless', 'scaled': 'kFormatFlagsScaled'}


def load_block_types(tables):
    types = {}
    for name, header in rows(os.path.join(tables, 'block_types.csv')):
        if name in types:
            fail('block type listed twice: ' + name)
        types[name] = header
    return types


class Row:
    """One format: its key and name, the C++ class that implements it and the headers that class needs."""

    def __init__(self, key, name, cls, unit, headers):
        self.key, self.name, self.cls, self.unit, self.headers = key, name, cls, unit, headers


class Table:
    def __init__(self, structures, block_types):
        self.structures, self.block_types = structures, block_types
        self.rows = []
        self.owners = {}

    def add(self, key, name, structure, flags, cls=''):
        if flags not in FLAGS:
            fail(f'{name}: unknown flags "{flags}" (one of {", ".join(FLAGS)})')
        if key in self.owners:
            fail(f'key 0x{key:016X} claimed by both {self.owners[key]} and {name}')
        self.owners[key] = name
        f = FLAGS[flags]
        if cls:
            row = Row(key, name, cls, cls, ['pixels/PackedFormats.h'])
        elif structure == 'multiplane':
            row = Row(key, name, f'PixelFormatCommon<0x{key:016X}ull, {f}, DepthStencilPlanesFormat>', structure,
                      ['pixels/MultiplePlanePixelFormat.h'])
        elif structure in self.structures:
            row = Row(key, name, f'PixelFormatCommon<0x{key:016X}ull, {f}, SimplePixelFormatBase<{structure}>>',
                      structure, ['pixels/PackedFormats.h'])
        elif structure in self.block_types:
            row = Row(key, name, f'BlockCompressedPixelFormat<0x{key:016X}ull, {f}, {structure}>', structure,
                      ['pixels/bc/' + self.block_types[structure]])
        else:
            fail(f'{name}: unknown pixel structure or block type {structure}')
        self.rows.append(row)


def load_table(tables, structures, block_types):
    table = Table(structures, block_types)
    for value, name, structure, flags, cls in rows(os.path.join(tables, 'dxgi.csv')):
        table.add((3 << 56) | int(value), name, structure, flags, cls)
    for tval, tname, fval, fname, structure, flags in rows(os.path.join(tables, 'opengl_client.csv')):
        table.add((1 << 56) | (int(tval, 16) << 16) | int(fval, 16), tname, structure, flags)
    for value, name, structure, flags in rows(os.path.join(tables, 'opengl_internal.csv')):
        table.add((2 << 56) | int(value, 16), name, structure, flags)
    for value, name, structure, flags in rows(os.path.join(tables, 'vulkan.csv')):
        table.add((4 << 56) | int(value), name, structure, flags)
    return table


def family(row, structures):
    """The translation unit a row goes to, by what it instantiates: a block type by the header of its codec
    family (Astc, Bptc, Etc, R1, S3tc), a pixel structure by its size (1Byte, 2Bytes, 4Bytes, 8Bytes, the
    rest OtherSizes), a format class of its own or the multi-plane format as Special. A type's templates
    are compiled once per unit that uses it, so a type stays in one unit."""
    if row.unit in structures:
        size = structures[row.unit].size
        return {1: '1Byte', 2: '2Bytes', 4: '4Bytes', 8: '8Bytes'}.get(size, 'OtherSizes')
    header = os.path.basename(row.headers[0])
    if row.headers[0].startswith('pixels/bc/'):
        return re.sub(r'Blocks?\.h$', '', header)
    return 'Special'


def split(table, structures, families):
    """The rows of each family, in the order the families are listed; a family without rows, or rows of a
    family not listed, stop the generator (the build lists the files it compiles)."""
    out = {name: [] for name in families}
    for row in table.rows:
        name = family(row, structures)
        if name not in out:
            fail(f'{row.name}: its rows go to FormatRows{name}.cpp, which the build does not list (--families)')
        out[name].append(row)
    for name, rows_of in out.items():
        if not rows_of:
            fail(f'FormatRows{name}.cpp would hold no row: remove it from --families')
    return out


def emit_family(name, family_rows):
    code = Code(banner('Format rows', 'the format tables', __file__))
    code.lines(*(f'#include "{h}"' for h in sorted({h for row in family_rows for h in row.headers})))
    code.line()
    with code.namespace('Qor'):
        code.line()
        with code.block(f'void RegisterFormatRows{name}()'):
            for n, row in enumerate(family_rows, 1):
                code.line(f'static const {row.cls} f{n}("{row.name}");')
        code.line()
    return code.text()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tables', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--families', nargs='*', default=[],
                    help='the translation units of the format rows, FormatRows<family>.cpp, by what they hold')
    args = ap.parse_args()
    structures = load_structures(args.tables)
    block_types = load_block_types(args.tables)
    os.makedirs(args.out, exist_ok=True)

    header = Code(banner('Pixel structures', 'the pixel-structure table', __file__))
    header.lines('#pragma once', '', '#include <bit>', '#include <cstdint>', '', '#include "pixels/PixelCoding.h"',
                 '#include "vastel/PixelFormat.h"', '')
    with header.namespace('Qor'):
        header.lines('', '// Per-structure layout, channels, limits, coding and range keys.',
                     'template <typename P> struct PixelTraits;', '')
        for name in sorted(structures):
            if name == 'empty_pixel':
                continue  # lives in an unnamed namespace beside the internal formats
            structures[name].emit(header)
    write_if_changed(os.path.join(args.out, 'PixelStructures.h'), header.text())

    table = load_table(args.tables, structures, block_types)
    families = split(table, structures, args.families)
    for name, family_rows in families.items():
        write_if_changed(os.path.join(args.out, f'FormatRows{name}.cpp'), emit_family(name, family_rows))
    code = Code(banner('The format table registration', 'the format tables', __file__))
    code.lines('#include "pixels/PixelFormatRegistry.h"', '')
    with code.namespace('Qor'):
        code.line()
        code.lines(*(f'void RegisterFormatRows{name}();' for name in families))
        code.lines('', f'// {len(table.rows)} rows: DXGI, OpenGL client, OpenGL internal, Vulkan.')
        with code.block('void RegisterFormatTable()'):
            code.lines(*(f'RegisterFormatRows{name}();' for name in families))
        code.line()
    write_if_changed(os.path.join(args.out, 'FormatTable.cpp'), code.text())


if __name__ == '__main__':
    main()
