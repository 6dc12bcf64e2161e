#!/usr/bin/python3
"""Robert Penner's easing equations with Qt's default parameters (amplitude 1, period 0.3,
overshoot 1.70158), written for the tests, in Qt's forms: exponential curves are lifted by 0.001 so
they meet 0 and 1 continuously, and the out-in halves of elastic and bounce keep the full amplitude. Prints, for shapes 1..10 and movements in, out,
in-out and out-in (types 4..43 in that order), the values at 101 progress points 0, 0.01 .. 1.
"""
import numpy as np

A, P, S = 1.0, 0.3, 1.70158
np.seterr(all="ignore")  # both halves of a piecewise curve are evaluated everywhere


def quad_in(t): return t * t
def cubic_in(t): return t ** 3
def quart_in(t): return t ** 4
def quint_in(t): return t ** 5
def sine_in(t): return 1 - np.cos(t * np.pi / 2)
def expo_in(t): return np.where((t == 0) | (t == 1), t, 2 ** (10 * (t - 1)) - 0.001)
def expo_out(t): return np.where(t == 1, 1.0, 1.001 * (1 - 2 ** (-10 * t)))


def expo_in_out(t):
    u = 2 * t
    first = 0.5 * 2 ** (10 * (u - 1)) - 0.0005
    second = 0.5 * 1.0005 * (2 - 2 ** (-10 * (u - 1)))
    return np.where(t == 0, 0.0, np.where(t == 1, 1.0, np.where(u < 1, first, second)))
def circ_in(t): return -(np.sqrt(1 - t * t) - 1)


def elastic_in(t, c=1.0):
    a = A
    if a < abs(c):
        a, s = c, P / 4
    else:
        s = P / (2 * np.pi) * np.arcsin(c / a)
    u = t - 1
    v = -(a * 2 ** (10 * u) * np.sin((u - s) * 2 * np.pi / P))
    return np.where(t == 0, 0.0, np.where(t == 1, c, v))


def back_in(t): return t * t * ((S + 1) * t - S)


def bounce_out(t, c=1.0, a=A):
    out = np.empty_like(t)
    for i, x in enumerate(t):
        if x == 1:
            out[i] = c
        elif x < 4 / 11:
            out[i] = c * 7.5625 * x * x
        elif x < 8 / 11:
            x -= 6 / 11
            out[i] = -a * (1 - (7.5625 * x * x + 0.75)) + c
        elif x < 10 / 11:
            x -= 9 / 11
            out[i] = -a * (1 - (7.5625 * x * x + 0.9375)) + c
        else:
            x -= 21 / 22
            out[i] = -a * (1 - (7.5625 * x * x + 0.984375)) + c
    return out


def bounce_out_in(t):
    return np.where(t < 0.5, bounce_out(2 * t, 0.5), 1 - bounce_out(2 - 2 * t, 0.5))


def mirror(f):
    return lambda t: 1 - f(1 - t)


def in_out(fin, fout):
    return lambda t: np.where(t < 0.5, fin(2 * t) / 2, fout(2 * t - 1) / 2 + 0.5)


def out_in(fin, fout):
    return lambda t: np.where(t < 0.5, fout(2 * t) / 2, fin(2 * t - 1) / 2 + 0.5)


def elastic_out(t, c=1.0):
    a = A
    if a < c:
        a, s = c, P / 4
    else:
        s = P / (2 * np.pi) * np.arcsin(c / a)
    v = a * 2 ** (-10 * t) * np.sin((t - s) * 2 * np.pi / P) + c
    return np.where(t == 0, 0.0, np.where(t == 1, c, v))


def elastic_in_out(t):
    # One curve over the whole range with the period of the single curves.
    u = 2 * t
    s = P / (2 * np.pi) * np.arcsin(1.0 / A)
    first = -0.5 * (A * 2 ** (10 * (u - 1)) * np.sin((u - 1 - s) * 2 * np.pi / P))
    second = A * 2 ** (-10 * (u - 1)) * np.sin((u - 1 - s) * 2 * np.pi / P) * 0.5 + 1
    return np.where(t == 0, 0.0, np.where(t == 1, 1.0, np.where(u < 1, first, second)))


def elastic_out_in(t):
    # Each half is a single curve of height 0.5 (amplitude above it, so its own phase).
    return np.where(t < 0.5, elastic_out(2 * t, 0.5), 0.5 + elastic_in(2 * t - 1, 0.5))


def back_in_out(t):
    s = S * 1.525
    u = 2 * t
    first = 0.5 * (u * u * ((s + 1) * u - s))
    v = u - 2
    second = 0.5 * (v * v * ((s + 1) * v + s) + 2)
    return np.where(u < 1, first, second)


shapes = [quad_in, cubic_in, quart_in, quint_in, sine_in, expo_in, circ_in, None, back_in, None]
t = np.linspace(0, 1, 101)
rows = []
for k, fin in enumerate(shapes):
    shape = k + 1
    if shape == 8:
        curves = [elastic_in, elastic_out, elastic_in_out, elastic_out_in]
    elif shape == 10:
        bin_ = mirror(bounce_out)
        curves = [bin_, bounce_out, in_out(bin_, bounce_out), bounce_out_in]
    elif shape == 6:
        curves = [expo_in, expo_out, expo_in_out, out_in(expo_in, expo_out)]
    else:
        fout = mirror(fin)
        curves = [fin, fout, back_in_out if shape == 9 else in_out(fin, fout), out_in(fin, fout)]
    for f in curves:
        rows.append(np.asarray(f(t.copy()), dtype=float))
for r in rows:
    print(" ".join("%.17g" % v for v in r))
