#!/usr/bin/python3
"""HSP colour model after Darel Rex Finley's published RGBtoHSP/HSPtoRGB, written for the tests.

Reads lines "word hue saturation brightness factor degrees"; writes for each line the words of
set hue, set saturation, set brightness (limited to 1), brightness times factor, hue turned by degrees.
"""
import math
import sys

PR, PG, PB = 0.299, 0.587, 0.114


def to_hsp(R, G, B):
    P = math.sqrt(R * R * PR + G * G * PG + B * B * PB)
    if R == G and R == B:
        return 0.0, 0.0, P
    if R >= G and R >= B:
        if B >= G:
            H = 6.0 / 6.0 - 1.0 / 6.0 * (B - G) / (R - G)
            S = 1.0 - G / R
        else:
            H = 0.0 / 6.0 + 1.0 / 6.0 * (G - B) / (R - B)
            S = 1.0 - B / R
    elif G >= R and G >= B:
        if R >= B:
            H = 2.0 / 6.0 - 1.0 / 6.0 * (R - B) / (G - B)
            S = 1.0 - B / G
        else:
            H = 2.0 / 6.0 + 1.0 / 6.0 * (B - R) / (G - R)
            S = 1.0 - R / G
    else:
        if G >= R:
            H = 4.0 / 6.0 - 1.0 / 6.0 * (G - R) / (B - R)
            S = 1.0 - R / B
        else:
            H = 4.0 / 6.0 + 1.0 / 6.0 * (R - G) / (B - G)
            S = 1.0 - G / B
    return H, S, P


def to_rgb(H, S, P):
    minOverMax = 1.0 - S
    if minOverMax > 0.0:
        if H < 1.0 / 6.0:
            H = 6.0 * H
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            B = P / math.sqrt(PR / minOverMax / minOverMax + PG * part * part + PB)
            R = B / minOverMax
            G = B + H * (R - B)
        elif H < 2.0 / 6.0:
            H = 6.0 * (-H + 2.0 / 6.0)
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            B = P / math.sqrt(PG / minOverMax / minOverMax + PR * part * part + PB)
            G = B / minOverMax
            R = B + H * (G - B)
        elif H < 3.0 / 6.0:
            H = 6.0 * (H - 2.0 / 6.0)
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            R = P / math.sqrt(PG / minOverMax / minOverMax + PB * part * part + PR)
            G = R / minOverMax
            B = R + H * (G - R)
        elif H < 4.0 / 6.0:
            H = 6.0 * (-H + 4.0 / 6.0)
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            R = P / math.sqrt(PB / minOverMax / minOverMax + PG * part * part + PR)
            B = R / minOverMax
            G = R + H * (B - R)
        elif H < 5.0 / 6.0:
            H = 6.0 * (H - 4.0 / 6.0)
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            G = P / math.sqrt(PB / minOverMax / minOverMax + PR * part * part + PG)
            B = G / minOverMax
            R = G + H * (B - G)
        else:
            H = 6.0 * (-H + 6.0 / 6.0)
            part = 1.0 + H * (1.0 / minOverMax - 1.0)
            G = P / math.sqrt(PR / minOverMax / minOverMax + PB * part * part + PG)
            R = G / minOverMax
            B = G + H * (R - G)
    else:
        if H < 1.0 / 6.0:
            H = 6.0 * H
            R = math.sqrt(P * P / (PR + PG * H * H)); G = R * H; B = 0.0
        elif H < 2.0 / 6.0:
            H = 6.0 * (-H + 2.0 / 6.0)
            G = math.sqrt(P * P / (PG + PR * H * H)); R = G * H; B = 0.0
        elif H < 3.0 / 6.0:
            H = 6.0 * (H - 2.0 / 6.0)
            G = math.sqrt(P * P / (PG + PB * H * H)); B = G * H; R = 0.0
        elif H < 4.0 / 6.0:
            H = 6.0 * (-H + 4.0 / 6.0)
            B = math.sqrt(P * P / (PB + PG * H * H)); G = B * H; R = 0.0
        elif H < 5.0 / 6.0:
            H = 6.0 * (H - 4.0 / 6.0)
            B = math.sqrt(P * P / (PB + PR * H * H)); R = B * H; G = 0.0
        else:
            H = 6.0 * (-H + 6.0 / 6.0)
            R = math.sqrt(P * P / (PR + PB * H * H)); B = R * H; G = 0.0
    return R, G, B


def byte(v):
    return 0 if v < 0 else 255 if v > 1 else int(v * 255)


def word(rgb, alpha):
    r, g, b = rgb
    return byte(r) | byte(g) << 8 | byte(b) << 16 | alpha << 24


for line in sys.stdin:
    w, hue, sat, bri, factor, degrees = line.split()
    w = int(w)
    alpha = w >> 24
    H, S, P = to_hsp((w & 255) / 255.0, (w >> 8 & 255) / 255.0, (w >> 16 & 255) / 255.0)
    out = [word(to_rgb(float(hue), S, P), alpha), word(to_rgb(H, float(sat), P), alpha),
           word(to_rgb(H, S, min(float(bri), 1.0)), alpha), word(to_rgb(H, S, P * float(factor)), alpha),
           word(to_rgb(math.fmod(float(degrees) / 360.0 + H, 1.0), S, P), alpha)]
    print(" ".join(str(v) for v in out))
