// Primitives of the SV8 stream writer.
#include "mpc_bits.h"

namespace zavo::mpc {

int encodeSize(uint64_t value, uint8_t* out, bool selfInclusive) {
    int n = 1;
    if (selfInclusive) {
        if (value < 127) {
            value += 1;
        } else {
            n = 2;
            // The smallest n >= 2 with value < 2^(7n) - n.
            while (n < 9 && value >= (uint64_t(1) << (7 * n)) - uint64_t(n))
                ++n;
            value += uint64_t(n);
        }
    } else {
        while (n < 10 && (value >> (7 * n)) != 0)
            ++n;
    }
    for (int i = n - 1; i >= 0; --i) {
        out[i] = uint8_t((value & 0x7F) | (i == n - 1 ? 0 : 0x80));
        value >>= 7;
    }
    return n;
}

uint32_t mpc_crc32(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return 0;
    static const struct Table {
        uint32_t v[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
                v[i] = c;
            }
        }
    } table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table.v[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

void BitWriter::put(uint32_t value, int count) {
    if (count <= 0) return;
    if (count < 32) value &= (uint32_t(1) << count) - 1;
    total += uint64_t(count);
    // Split so the accumulator never holds more than 32 bits.
    while (count > 0) {
        const int room = 32 - bits;
        const int take = count < room ? count : room;
        const uint32_t part = take == 32 ? value : (value >> (count - take)) & ((uint32_t(1) << take) - 1);
        accumulator = take == 32 ? part : (accumulator << take) | part;
        bits += take;
        count -= take;
        emptyBits();
    }
}

void BitWriter::emptyBits() {
    while (bits >= 8) {
        buffer.push_back(uint8_t(accumulator >> (bits - 8)));
        bits -= 8;
    }
    accumulator = bits ? accumulator & ((uint32_t(1) << bits) - 1) : 0;
}

void BitWriter::align() {
    if (bits % 8) put(0, 8 - bits % 8);
    emptyBits();
}

void encodeLog(BitWriter* w, uint32_t value, uint32_t n) {
    if (n == 0) return; // one value: nothing to write
    int b = 0;
    while ((uint64_t(1) << b) < uint64_t(n) + 1)
        ++b;
    const uint32_t t = uint32_t((uint64_t(1) << b) - (uint64_t(n) + 1));
    if (value < t)
        w->put(value, b - 1);
    else
        w->put(value + t, b);
}

uint32_t binomial(int n, int k) {
    if (k < 0 || n < 0 || k > n) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * uint64_t(n - k + i) / uint64_t(i);
    return uint32_t(r);
}

uint32_t combinationIndex(uint32_t bits, int n) {
    uint32_t index = 0;
    int rank = 0;
    for (int j = 0; j < n; ++j)
        if (bits & (uint32_t(1) << j)) index += binomial(j, ++rank);
    return index;
}

void encodeEnum(BitWriter* w, uint32_t bits, int n) {
    if (n <= 0 || n > 32) return;
    const uint32_t mask = n == 32 ? ~0u : (uint32_t(1) << n) - 1;
    bits &= mask;
    int k = 0;
    for (uint32_t b = bits; b; b &= b - 1)
        ++k;
    if (k == 0) return;
    if (n == 32 && k == 16) {
        // libmpcdec's table of unused codes lacks this one entry (it reads 0 there), so its
        // decoder takes the index as 30 plain bits: written so, every decoder agrees.
        w->put(combinationIndex(bits, n), 30);
        return;
    }
    encodeLog(w, combinationIndex(bits, n), binomial(n, k) - 1);
}

} // namespace zavo::mpc
