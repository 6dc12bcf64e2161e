// The SV8 writer's primitives: size codes, CRC-32, the bit packer, truncated binary and
// combination codes.
#include "mpc_bits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace zavo::mpc;

std::vector<uint8_t> size(uint64_t value, bool self) {
    uint8_t out[16];
    const int n = encodeSize(value, out, self);
    return std::vector<uint8_t>(out, out + n);
}

TEST(MpcBits, SizeCodes) {
    // A packet of 124 payload bytes: key, one size byte and payload make 127.
    EXPECT_EQ(size(124 + 2, true), std::vector<uint8_t>({127}));
    EXPECT_EQ(size(125 + 2, true), std::vector<uint8_t>({0x81, 0x01})); // 129 in two bytes
    EXPECT_EQ(size(0, false), std::vector<uint8_t>({0}));
    EXPECT_EQ(size(127, false), std::vector<uint8_t>({0x7F}));
    EXPECT_EQ(size(128, false), std::vector<uint8_t>({0x81, 0x00}));
    EXPECT_EQ(size(4294967295u, false), std::vector<uint8_t>({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(size(~uint64_t(0), false).size(), 10u);
    // Self-inclusive at the two-byte limit: 2^14 - 2 needs three bytes.
    EXPECT_EQ(size(16381, true).size(), 2u);
    EXPECT_EQ(size(16382, true).size(), 3u);
}

TEST(MpcBits, Crc32) {
    const std::string check = "123456789";
    EXPECT_EQ(mpc_crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(mpc_crc32(nullptr, 0), 0u);
    const uint8_t zero = 0;
    EXPECT_EQ(mpc_crc32(&zero, 0), 0u);
}

std::string bitsOf(const BitWriter& w) {
    std::string s;
    for (uint8_t b : w.buffer)
        for (int i = 7; i >= 0; --i)
            s += char('0' + ((b >> i) & 1));
    for (int i = w.bits - 1; i >= 0; --i)
        s += char('0' + ((w.accumulator >> i) & 1));
    return s;
}

TEST(MpcBits, PackerAndTruncatedBinary) {
    BitWriter w;
    w.put(0b101, 3);
    w.put(0xFFFFFFFFu, 32);
    w.put(0, 1);
    EXPECT_EQ(bitsOf(w), "101" + std::string(32, '1') + "0");
    w.align();
    EXPECT_EQ(w.buffer.size(), 5u);
    EXPECT_EQ(w.bits, 0);
    EXPECT_EQ(w.buffer.back(), 0xE0);

    // Five values (n = 4): three bits, t = 3; 0 to 2 in two bits, 3 and 4 as 6 and 7.
    const char* expect[5] = {"00", "01", "10", "110", "111"};
    for (uint32_t v = 0; v <= 4; ++v) {
        BitWriter t;
        encodeLog(&t, v, 4);
        EXPECT_EQ(bitsOf(t), expect[v]) << v;
    }
    BitWriter one;
    encodeLog(&one, 0, 0);
    EXPECT_EQ(bitsOf(one), "");
    BitWriter eight;
    encodeLog(&eight, 5, 7);
    EXPECT_EQ(bitsOf(eight), "101");
}

TEST(MpcBits, CombinationCodeIndexesEverySetOnce) {
    for (int n : {1, 5, 12, 18}) {
        std::vector<std::set<uint32_t>> seen(size_t(n) + 1);
        for (uint32_t bits = 0; bits < (1u << n); ++bits) {
            const int k = __builtin_popcount(bits);
            const uint32_t index = combinationIndex(bits, n);
            ASSERT_LT(index, binomial(n, k)) << n << " " << bits;
            ASSERT_TRUE(seen[size_t(k)].insert(index).second) << n << " " << bits;
        }
    }
    EXPECT_EQ(binomial(18, 9), 48620u);
    BitWriter none;
    encodeEnum(&none, 0, 18);
    EXPECT_EQ(none.total, 0u);
    // One of 18 set at position 17: index C(17, 1) = 17 over 18 values.
    BitWriter w;
    encodeEnum(&w, 1u << 17, 18);
    BitWriter direct;
    encodeLog(&direct, 17, 17);
    EXPECT_EQ(bitsOf(w), bitsOf(direct));
}

} // namespace
