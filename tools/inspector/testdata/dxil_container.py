"""Writes a minimal DXBC container whose one part is DXIL, for the shader view's refusal."""
import struct
import sys

part = b"DXIL" + struct.pack("<I", 8) + bytes(8)
head = b"DXBC" + bytes(16) + struct.pack("<III", 1, 36 + len(part), 1) + struct.pack("<I", 36)
with open(sys.argv[1], "wb") as out:
    out.write(head + part)
