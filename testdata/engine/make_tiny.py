#!/usr/bin/env python3
"""Writes the handmade base in tiny/: 257 fixed nodes and two contexts of
depth 2, laid out byte by byte without the engine's own code. The text mask is
0x5A, so the prepared text "ab" is the bytes 0x3B 0x38."""
import os
import struct

MASK = 0x5A
A = ord('a') ^ MASK
B = ord('b') ^ MASK
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tiny')


def node(parent=0, suffix=0, first=0, nxt=0, depth=0, symbol=0, flags=0, total=0,
         shead=0, snext=0, spam=0, prev=0):
    return struct.pack('<IIIIHBBIIIII', parent, suffix, first, nxt, depth, symbol, flags,
                       total, shead, snext, spam, prev)


nodes = [node(first=1, shead=256, nxt=0, snext=259, total=10, spam=4)]
for b in range(256):
    kw = dict(depth=1, symbol=b, nxt=b + 2 if b < 255 else 0, snext=b)
    if b == A:
        kw.update(first=257, shead=258, total=6, spam=3, prev=6)
    if b == B:
        kw.update(first=258, shead=257, total=4, spam=1, prev=4)
    nodes.append(node(**kw))
# context "ab": parent a, suffix b; context "ba": parent b, suffix a
nodes.append(node(parent=A + 1, suffix=B + 1, depth=2, symbol=B, total=3, spam=2, prev=3))
nodes.append(node(parent=B + 1, suffix=A + 1, depth=2, symbol=A, total=2, spam=0, prev=2))

header = struct.pack('<IIIII', 2, 5, 0, 0, len(nodes)) + bytes(120)
header += struct.pack('<B3xIIHHB3x', 1, 20, 1, 4, 4, 1)
assert len(header) == 160

hist = bytearray(3000)
struct.pack_into('<III', hist, 12 * 1, 10, 4, 256)
struct.pack_into('<III', hist, 12 * 2, 5, 2, 2)

os.makedirs(here, exist_ok=True)
with open(os.path.join(here, 'filterdb.kzd'), 'wb') as f:
    f.write(header)
with open(os.path.join(here, 'filterdb.kzn'), 'wb') as f:
    f.write(b''.join(nodes))
with open(os.path.join(here, 'filterdb.kzs'), 'wb') as f:
    f.write(bytes(hist))
