// Saturating 16/32-bit fixed-point operators in the manner of the ITU-T G.191 basic operators
// (no global overflow flags: every detector stays independent of the others).
#pragma once

#include <cstdint>

namespace zavo::signal::g191 {

using Word16 = int16_t;
using Word32 = int32_t;

constexpr Word16 kMax16 = 32767, kMin16 = -32768;
constexpr Word32 kMax32 = 0x7fffffff, kMin32 = int32_t(0x80000000u);

constexpr Word16 saturate(Word32 x) {
    return x > kMax16 ? kMax16 : x < kMin16 ? kMin16 : Word16(x);
}
constexpr Word16 add(Word16 a, Word16 b) { return saturate(Word32(a) + b); }
constexpr Word16 sub(Word16 a, Word16 b) { return saturate(Word32(a) - b); }
constexpr Word16 abs_s(Word16 a) { return a == kMin16 ? kMax16 : Word16(a < 0 ? -a : a); }
constexpr Word16 shl(Word16 a, Word16 n) {
    if (n < 0) return Word16(a >> (n < -15 ? 15 : -n));
    const Word32 r = Word32(a) * (Word32(1) << (n > 15 ? 15 : n));
    return (n > 15 && a != 0) || r != Word16(r) ? (a > 0 ? kMax16 : kMin16) : Word16(r);
}
constexpr Word32 L_add(Word32 a, Word32 b) {
    const int64_t r = int64_t(a) + b;
    return r > kMax32 ? kMax32 : r < kMin32 ? kMin32 : Word32(r);
}
constexpr Word32 L_sub(Word32 a, Word32 b) {
    const int64_t r = int64_t(a) - b;
    return r > kMax32 ? kMax32 : r < kMin32 ? kMin32 : Word32(r);
}
constexpr Word32 L_abs(Word32 a) { return a == kMin32 ? kMax32 : (a < 0 ? -a : a); }
constexpr Word32 L_shr(Word32 a, Word16 n);
constexpr Word32 L_shl(Word32 a, Word16 n) {
    if (n <= 0) return L_shr(a, Word16(n < -32 ? 32 : -n));
    if (a == 0) return 0;
    if (n >= 31) return a > 0 ? kMax32 : kMin32;
    const int64_t r = int64_t(a) * (int64_t(1) << n);
    return r > kMax32 ? kMax32 : r < kMin32 ? kMin32 : Word32(r);
}
constexpr Word32 L_shr(Word32 a, Word16 n) {
    if (n < 0) return L_shl(a, Word16(n < -32 ? 32 : -n));
    if (n >= 31) return a < 0 ? -1 : 0;
    return a >> n;
}
constexpr Word32 L_mult(Word16 a, Word16 b) {
    const Word32 r = Word32(a) * Word32(b);
    return r != 0x40000000 ? r * 2 : kMax32;
}
constexpr Word32 L_mac(Word32 acc, Word16 a, Word16 b) { return L_add(acc, L_mult(a, b)); }
constexpr Word16 extract_h(Word32 a) { return Word16(a >> 16); }
constexpr Word32 L_deposit_h(Word16 a) { return Word32(uint32_t(uint16_t(a)) << 16); }
constexpr Word32 L_deposit_l(Word16 a) { return Word32(a); }
// Fractional a / b for 0 <= a <= b; 0 when the operands break that (the guard of the reference).
constexpr Word16 div_s(Word16 a, Word16 b) {
    if (a > b || a < 0 || b <= 0) return 0;
    if (a == 0) return 0;
    if (a == b) return kMax16;
    // The reference's restoring division yields exactly the truncated quotient (a << 15) / b.
    return Word16((Word32(a) << 15) / b);
}

} // namespace zavo::signal::g191
