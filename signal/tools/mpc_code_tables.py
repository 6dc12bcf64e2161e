#!/usr/bin/env python3
"""Writes the SV8 entropy-code tables of the Musepack stream writer
(codecformats/mpc_code_tables.inc).

The codes are canonical: each table is given as libmpcdec's decoder lists it, groups of
(first code left-aligned to 16 bits, code length, index base) from the longest prefix value down,
and the symbol order. A code word c of length L in a group with base V stands for the symbol at
position (V - c) & 0xFF of the symbol order. The script inverts that into one (code, length) pair
per symbol, indexed the way the writer looks symbols up, and checks that every symbol is reached
exactly once and that the code is complete (Kraft sum 1).

Source of the groups and symbol orders: libmpcdec (huffman.c), which carries this notice:

  Copyright (c) 2005-2009, The Musepack Development Team
  All rights reserved.

  Redistribution and use in source and binary forms, with or without
  modification, are permitted provided that the following conditions are
  met:

  * Redistributions of source code must retain the above copyright
  notice, this list of conditions and the following disclaimer.

  * Redistributions in binary form must reproduce the above
  copyright notice, this list of conditions and the following
  disclaimer in the documentation and/or other materials provided
  with the distribution.

  * Neither the name of the The Musepack Development Team nor the
  names of its contributors may be used to endorse or promote
  products derived from this software without specific prior
  written permission.

  THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS
  "AS IS" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT
  LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR
  A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT
  OWNER OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL,
  SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT
  LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,
  DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY
  THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT
  (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE
  OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.

Run: python3 signal/tools/mpc_code_tables.py > signal/codecformats/mpc_code_tables.inc
"""

import sys

# name: (groups, symbol order)
TABLES = {
    "SCFI_1": ([(0x8000, 1, 1), (0x4000, 2, 2), (0x0, 3, 3)], [2, 3, 1, 0]),
    "SCFI_2": ([(0x8000, 2, 3), (0x4000, 3, 5), (0x1800, 5, 11), (0x400, 6, 14), (0x0, 7, 15)],
               [15, 10, 14, 11, 13, 9, 7, 6, 5, 12, 8, 3, 2, 0, 4, 1]),
    "DSCF_1": ([(0xa000, 3, 7), (0x4000, 4, 12), (0x2800, 5, 16), (0x1800, 6, 21), (0xe00, 7, 27), (0x700, 8, 34),
                (0x380, 9, 41), (0x140, 10, 48), (0x80, 11, 53), (0x30, 12, 57), (0x18, 13, 60), (0x0, 14, 63)],
               [35, 34, 33, 36, 32, 30, 29, 27, 26, 37, 28, 25, 39, 38, 24, 23, 40, 22, 21, 20, 19, 43, 42, 41, 18,
                17, 16, 15, 46, 45, 44, 14, 13, 12, 11, 49, 48, 47, 31, 10, 9, 8, 7, 6, 52, 51, 50, 5, 4, 3, 54, 53,
                2, 1, 0, 57, 56, 55, 63, 62, 61, 60, 59, 58]),
    "DSCF_2": ([(0x6000, 3, 7), (0x3000, 4, 10), (0x1800, 5, 13), (0x1000, 6, 16), (0xa00, 7, 20), (0x600, 8, 25),
                (0x380, 9, 31), (0x1c0, 10, 38), (0xe0, 11, 45), (0x50, 12, 52), (0x20, 13, 57), (0xc, 14, 61),
                (0x0, 15, 64)],
               [33, 32, 31, 30, 29, 34, 28, 27, 36, 35, 26, 37, 25, 38, 24, 23, 40, 39, 22, 21, 42, 41, 20, 19, 18,
                45, 44, 43, 17, 16, 15, 14, 48, 47, 46, 13, 12, 11, 10, 64, 52, 51, 50, 49, 9, 8, 7, 6, 55, 54, 53,
                5, 4, 3, 58, 57, 56, 2, 1, 63, 62, 61, 60, 59, 0]),
    "Bands": ([(0x8000, 1, 1), (0x4000, 2, 2), (0x2000, 3, 3), (0x1000, 5, 6), (0x800, 6, 8), (0x600, 7, 10),
               (0x300, 8, 13), (0x200, 9, 16), (0x140, 10, 20), (0xc0, 11, 25), (0x10, 12, 31), (0x0, 13, 32)],
              [0, 32, 1, 31, 2, 30, 3, 4, 29, 6, 5, 28, 7, 27, 26, 8, 25, 24, 23, 9, 22, 21, 20, 18, 17, 16, 15, 14,
               12, 11, 10, 19, 13]),
    "Res_1": ([(0x8000, 1, 1), (0x4000, 2, 2), (0x2000, 3, 3), (0x1000, 4, 4), (0x800, 5, 5), (0x400, 6, 6),
               (0x200, 7, 7), (0x100, 8, 8), (0x80, 9, 9), (0x40, 10, 10), (0x20, 11, 11), (0x10, 12, 12),
               (0x8, 13, 13), (0x4, 14, 14), (0x2, 15, 15), (0x0, 16, 16)],
              [0, 1, 16, 2, 3, 4, 5, 15, 6, 7, 8, 9, 10, 11, 12, 14, 13]),
    "Res_2": ([(0x4000, 2, 3), (0x2000, 3, 4), (0x1000, 4, 5), (0x800, 5, 6), (0x400, 6, 7), (0x200, 7, 8),
               (0x100, 8, 9), (0x80, 9, 10), (0x40, 10, 11), (0x20, 11, 12), (0x10, 12, 13), (0x0, 14, 16)],
              [16, 1, 0, 2, 15, 3, 14, 4, 5, 13, 6, 12, 7, 11, 10, 9, 8]),
    "Q1": ([(0x6000, 3, 7), (0x1000, 4, 10), (0x800, 5, 11), (0x400, 6, 12), (0x200, 7, 13), (0x100, 8, 14),
            (0x80, 9, 15), (0x40, 10, 16), (0x20, 11, 17), (0x0, 12, 18)],
           [7, 6, 5, 4, 3, 10, 9, 8, 2, 1, 11, 0, 12, 13, 14, 15, 16, 18, 17]),
    "Q2_1": ([(0xe000, 3, 7), (0x8000, 4, 14), (0x3c00, 6, 38), (0x2a00, 7, 53), (0x1200, 8, 74), (0x600, 9, 92),
              (0x3c0, 10, 104), (0x60, 11, 119), (0x20, 12, 122), (0x0, 13, 124)],
             [62, 87, 67, 63, 61, 57, 37, 93, 92, 88, 86, 83, 82, 81, 68, 66, 58, 56, 42, 41, 38, 36, 32, 31, 112, 91,
              72, 64, 60, 52, 43, 33, 12, 117, 113, 111, 107, 97, 89, 85, 77, 73, 71, 69, 65, 59, 55, 53, 51, 47, 39,
              35, 27, 17, 13, 11, 7, 118, 116, 108, 106, 98, 96, 94, 90, 84, 80, 78, 76, 48, 46, 44, 40, 34, 30, 28,
              26, 18, 16, 8, 6, 122, 110, 102, 74, 70, 54, 50, 22, 2, 123, 121, 119, 115, 114, 109, 105, 103, 101,
              99, 95, 79, 75, 49, 45, 29, 25, 23, 21, 19, 15, 14, 10, 9, 5, 3, 1, 124, 104, 20, 0, 120, 100, 24, 4]),
    "Q2_2": ([(0xf000, 4, 15), (0x7000, 5, 30), (0x4800, 6, 44), (0x3c00, 7, 62), (0xc00, 8, 92), (0x780, 9, 104),
              (0xc0, 10, 119), (0x40, 11, 122), (0x0, 12, 124)],
             [62, 92, 87, 86, 82, 68, 67, 66, 63, 61, 58, 57, 56, 42, 38, 37, 32, 93, 91, 88, 83, 81, 43, 41, 36, 33,
              31, 112, 72, 64, 60, 52, 12, 118, 117, 116, 113, 111, 108, 107, 106, 98, 97, 96, 94, 90, 89, 85, 84, 80,
              78, 77, 76, 73, 71, 69, 65, 59, 55, 53, 51, 48, 47, 46, 44, 40, 39, 35, 34, 30, 28, 27, 26, 18, 17, 16,
              13, 11, 8, 7, 6, 122, 110, 74, 70, 54, 50, 22, 14, 2, 123, 121, 119, 115, 114, 109, 105, 103, 102, 101,
              99, 95, 79, 75, 49, 45, 29, 25, 23, 21, 19, 15, 10, 9, 5, 3, 1, 124, 104, 20, 0, 120, 100, 24, 4]),
    "Q3": ([(0xe000, 3, 7), (0x8000, 4, 14), (0x5000, 5, 22), (0x2400, 6, 32), (0xa00, 7, 41), (0x200, 8, 46),
            (0x0, 9, 48)],
           [0, 17, 16, 1, 15, -16, -1, 32, 31, 2, 14, -15, -32, 34, 33, 47, 46, 18, 30, -14, -2, -31, -17, -18, 49,
            48, 63, 19, 29, 3, 13, -13, -3, -30, -47, -48, -33, 50, 62, 35, 45, -29, -19, -46, -34, 51, 61, -45,
            -35]),
    "Q4": ([(0xf000, 4, 15), (0x9000, 5, 30), (0x3400, 6, 48), (0x1800, 7, 61), (0x500, 8, 73), (0x100, 9, 78),
            (0x0, 10, 80)],
           [0, 32, 17, 16, 31, 2, 1, 15, 14, -15, -16, -1, -32, 49, 48, 34, 33, 47, 46, 19, 18, 30, 29, 3, 13, -13,
            -14, -2, -3, -30, -31, -17, -18, -47, -48, -33, 64, 50, 63, 62, 35, 45, 4, 12, -29, -19, -46, -34, -64,
            -49, 66, 65, 79, 78, 51, 61, 36, 44, 20, 28, -12, -4, -28, -20, -45, -35, -62, -63, -50, 67, 77, 52, 60,
            -44, -36, -61, -51, 68, 76, -60, -52]),
    "Q5_1": ([(0xc000, 2, 3), (0x4000, 3, 6), (0x2000, 4, 8), (0x1000, 5, 10), (0x800, 6, 12), (0x0, 7, 14)],
             [0, 2, 1, -1, -2, 3, -3, 4, -4, 5, -5, 7, 6, -6, -7]),
    "Q5_2": ([(0x6000, 3, 7), (0x2000, 4, 10), (0x1000, 5, 12), (0x0, 6, 14)],
             [2, 1, 0, -1, -2, 4, 3, -3, -4, 5, -5, 7, 6, -6, -7]),
    "Q6_1": ([(0xc000, 2, 3), (0x8000, 3, 6), (0x4000, 4, 10), (0x2800, 5, 14), (0xc00, 6, 19), (0x800, 7, 22),
              (0x400, 8, 26), (0x0, 9, 30)],
             [0, 1, -1, 3, 2, -2, -3, 4, -4, -5, 8, 7, 6, 5, -6, -7, -8, 9, -9, 11, 10, -10, -11, 15, 14, 13, 12, -12,
              -13, -14, -15]),
    "Q6_2": ([(0x5000, 4, 15), (0x2000, 5, 20), (0x1000, 6, 24), (0x400, 7, 28), (0x0, 8, 30)],
             [5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, 8, 7, 6, -6, -7, -8, 10, 9, -9, -10, 13, 12, 11, -11, -12, -13,
              15, 14, -14, -15]),
    "Q7_1": ([(0xc000, 2, 3), (0x8000, 3, 6), (0x6000, 4, 10), (0x4000, 5, 16), (0x2800, 6, 24), (0x1400, 7, 34),
              (0xa00, 8, 44), (0x400, 9, 54), (0x0, 10, 62)],
             [0, 1, -1, 2, -2, 4, 3, -3, -4, 7, 6, 5, -5, -6, -7, 13, 11, 10, 9, 8, -8, -9, -10, -11, -12, 17, 16,
              15, 14, 12, -13, -14, -15, -16, -17, 28, 27, 21, 20, 19, 18, -18, -19, -20, -21, -27, -28, 31, 30, 29,
              26, 25, 24, 23, 22, -22, -23, -24, -25, -26, -29, -30, -31]),
    "Q7_2": ([(0x6000, 5, 31), (0x2400, 6, 43), (0x1000, 7, 52), (0x200, 8, 60), (0x0, 9, 62)],
             [10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9, 17, 16, 15, 14, 13, 12, 11, -10,
              -11, -12, -13, -14, -15, -16, -17, 22, 21, 20, 19, 18, -18, -19, -20, -21, -22, 29, 28, 27, 26, 25, 24,
              23, -23, -24, -25, -26, -27, -28, -29, 31, 30, -30, -31]),
    "Q8_1": ([(0xc000, 2, 3), (0x8000, 3, 6), (0x7000, 4, 10), (0x5800, 5, 17), (0x3800, 6, 28), (0x2800, 7, 42),
              (0x1900, 8, 62), (0xd00, 9, 87), (0x280, 10, 113), (0x60, 11, 123), (0x0, 12, 126)],
             [0, 1, -1, -2, 3, 2, -3, 7, 6, 5, 4, -4, -5, -6, -7, 11, 10, 9, 8, -8, -9, -10, -11, 19, 18, 17, 16, 15,
              14, 13, 12, -12, -13, -14, -15, -16, -17, -19, 56, 55, 31, 28, 27, 26, 25, 24, 23, 22, 21, 20, -18,
              -20, -21, -22, -23, -24, -25, -26, -27, -33, -54, -56, 63, 62, 61, 60, 59, 58, 57, 54, 53, 43, 40, 39,
              38, 37, 36, 35, 34, 33, 32, 30, 29, -28, -29, -30, -31, -32, -34, -35, -36, -37, -38, -39, -40, -41,
              -43, -53, -55, -57, -58, -59, -60, -61, 49, 47, 46, 45, 44, 42, 41, -42, -44, -45, -46, -47, -48, -49,
              -50, -62, -63, 52, 51, 50, 48, -51, -52]),
    "Q8_2": ([(0x9800, 6, 63), (0x2a00, 7, 101), (0x400, 8, 122), (0x0, 9, 126)],
             [13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, 39,
              38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 12,
              -14, -15, -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32, -33, -34,
              -35, -36, -37, -38, -39, -40, -41, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
              42, 41, 40, -42, -43, -44, -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -57, -58, -59,
              63, 62, 61, 60, -60, -61, -62, -63]),
    "Q9up": ([(0xf800, 6, 63), (0xac00, 7, 125), (0x2600, 8, -45), (0x280, 9, -7), (0x40, 10, -2), (0x0, 11, -1)],
             [-128, 127, -108, -110, -111, -112, -113, -114, -115, -116, -117, -118, -119, -120, -121, -122, -123,
              -124, -125, -126, -127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112, 111,
              110, 109, 108, -44, -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -57, -58, -59, -60, -61,
              -62, -63, -64, -65, -66, -67, -68, -69, -70, -71, -72, -73, -74, -75, -76, -77, -78, -79, -80, -81, -82,
              -83, -84, -85, -86, -87, -88, -89, -90, -91, -92, -93, -94, -95, -96, -97, -98, -99, -100, -101, -102,
              -103, -104, -105, -106, -107, -109, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98, 97, 96, 95, 94, 93,
              92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67,
              66, 65, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 40,
              20, 19, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26,
              -27, -28, -29, -30, -31, -32, -33, -34, -35, -36, -37, -38, -39, -40, -41, -42, -43, 41, 39, 38, 37, 36,
              35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7,
              6, 5, -3, -4, -5, -6, 4, 3, 2, 1, 0, -1, -2]),
}


def codes(name):
    """Symbol -> (code, length) of one table."""
    groups, order = TABLES[name]
    out = {}
    kraft = 0.0
    upper = 0x10000
    for first, length, base in groups:
        lo = first >> (16 - length)
        hi = (upper >> (16 - length)) - 1
        for c in range(lo, hi + 1):
            pos = (base - c) & 0xFF
            if pos >= len(order):
                sys.exit(f"{name}: code {c:0{length}b} points past the symbol order")
            sym = order[pos]
            if sym in out:
                sys.exit(f"{name}: symbol {sym} reached twice")
            out[sym] = (c, length)
            kraft += 2.0 ** -length
        upper = first
    if len(out) != len(order) or abs(kraft - 1.0) > 1e-12:
        sys.exit(f"{name}: {len(out)} of {len(order)} symbols, Kraft sum {kraft}")
    return out


def emit(cname, entries):
    """entries: list of (code, length) in the writer's index order."""
    print(f"inline constexpr MpcCode {cname}[{len(entries)}] = {{")
    line = "   "
    for code, length in entries:
        item = f" {{0x{code:x}, {length}}},"
        if len(line) + len(item) > 116:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")


def direct(name, count):
    c = codes(name)
    return [c[i] for i in range(count)]


def signed(name, half):
    c = codes(name)
    return [c[v - half] for v in range(2 * half + 1)]


def nibbles(name, half):
    # Pairs q0, q1 (stored as value + half) at index q0 + (2 half + 1) q1; the decoder's symbol
    # holds q0 in its low and q1 in its high four bits (signed).
    c = codes(name)
    k = 2 * half + 1
    out = []
    for idx in range(k * k):
        q0, q1 = idx % k - half, idx // k - half
        sym = ((q1 & 15) << 4) | (q0 & 15)
        if sym >= 128:
            sym -= 256
        out.append(c[sym])
    return out


def unsigned_bytes(name):
    c = codes(name)
    return [c[v - 256 if v >= 128 else v] for v in range(256)]


def main():
    print("// Generated by signal/tools/mpc_code_tables.py from libmpcdec's decoder tables; do not edit.")
    print("// The code lengths and symbol orders come from libmpcdec (Copyright (c) 2005-2009, The Musepack")
    print("// Development Team; BSD licence, full notice in the generator).")
    print("// Each entry: code word (right-aligned) and its length in bits.")
    emit("kHuffBands", direct("Bands", 33))
    emit("kHuffRes0", direct("Res_1", 17))
    emit("kHuffRes1", direct("Res_2", 17))
    emit("kHuffScfi1", direct("SCFI_1", 4))
    emit("kHuffScfi2", direct("SCFI_2", 16))
    emit("kHuffDscf1", direct("DSCF_1", 64))
    emit("kHuffDscf2", direct("DSCF_2", 65))
    emit("kHuffQ1", direct("Q1", 19))
    emit("kHuffQ2a", direct("Q2_1", 125))
    emit("kHuffQ2b", direct("Q2_2", 125))
    emit("kHuffQ3", nibbles("Q3", 3))
    emit("kHuffQ4", nibbles("Q4", 4))
    emit("kHuffQ5a", signed("Q5_1", 7))
    emit("kHuffQ5b", signed("Q5_2", 7))
    emit("kHuffQ6a", signed("Q6_1", 15))
    emit("kHuffQ6b", signed("Q6_2", 15))
    emit("kHuffQ7a", signed("Q7_1", 31))
    emit("kHuffQ7b", signed("Q7_2", 31))
    emit("kHuffQ8a", signed("Q8_1", 63))
    emit("kHuffQ8b", signed("Q8_2", 63))
    emit("kHuffQ9up", unsigned_bytes("Q9up"))


if __name__ == "__main__":
    main()
