#!/usr/bin/python3
"""The region palette of 23 colours, written for the tests: the first colour, then each next one its
predecessor with the HSP hue (Finley's published model, Pr .299, Pg .587, Pb .114) turned by 54
degrees, bytes truncated at every step. Prints one decimal colour word (0xAABBGGRR) a line."""
import numpy as np

W = np.array([0.299, 0.587, 0.114])
# Sector table: bound, (largest, middle, smallest) channel indexes, and h as a function of H.
SECTORS = [
    (1 / 6, (0, 1, 2), lambda H: 6 * H),
    (2 / 6, (1, 0, 2), lambda H: 6 * (2 / 6 - H)),
    (3 / 6, (1, 2, 0), lambda H: 6 * (H - 2 / 6)),
    (4 / 6, (2, 1, 0), lambda H: 6 * (4 / 6 - H)),
    (5 / 6, (2, 0, 1), lambda H: 6 * (H - 4 / 6)),
    (np.inf, (0, 2, 1), lambda H: 6 * (1 - H)),
]


def to_hsp(rgb):
    r, g, b = rgb
    P = np.sqrt(np.dot(W, rgb * rgb))
    if r == g == b:
        return 0.0, 0.0, P
    if r >= g and r >= b:
        if b >= g:
            return 1 - (b - g) / (6 * (r - g)), 1 - g / r, P
        return (g - b) / (6 * (r - b)), 1 - b / r, P
    if r > g:
        return 4 / 6 + (r - g) / (6 * (b - g)), 1 - g / b, P
    if g >= b:
        if r >= b:
            return 2 / 6 - (r - b) / (6 * (g - b)), 1 - b / g, P
        return 2 / 6 + (b - r) / (6 * (g - r)), 1 - r / g, P
    return 4 / 6 - (g - r) / (6 * (b - r)), 1 - r / b, P


def to_rgb(H, S, P):
    for bound, (il, im, is_), hf in SECTORS:
        if H < bound:
            break
    h = hf(H)
    wl, wm, ws = W[il], W[im], W[is_]
    m = 1 - S
    out = np.zeros(3)
    if m > 0:
        part = 1 + h * (1 / m - 1)
        small = P / np.sqrt(wl / (m * m) + wm * part * part + ws)
        large = small / m
        out[il], out[im], out[is_] = large, small + h * (large - small), small
    else:
        large = np.sqrt(P * P / (wl + wm * h * h))
        out[il], out[im], out[is_] = large, large * h, 0.0
    return out


def word(rgb, alpha):
    b = [0 if v < 0 else 255 if v > 1 else int(v * 255) for v in rgb]
    return b[0] | b[1] << 8 | b[2] << 16 | alpha << 24


c = 0xcc84b020
for _ in range(23):
    print(c)
    rgb = np.array([(c >> s & 255) / 255.0 for s in (0, 8, 16)])
    H, S, P = to_hsp(rgb)
    c = word(to_rgb(np.fmod(54 / 360 + H, 1.0), S, P), c >> 24)
