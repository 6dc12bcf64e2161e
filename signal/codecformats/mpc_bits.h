// The SV8 stream writer's primitives: size codes, CRC-32 and the bit packer with its truncated
// binary and combination codes.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_BITS_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_BITS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavo::mpc {

// Big-endian groups of 7 bits, bit 7 set on all but the last byte; self-inclusive codes count
// their own bytes into the value. Answers the byte count (at most 10).
int encodeSize(uint64_t value, uint8_t* out, bool selfInclusive);
// IEEE 802.3 CRC-32; an empty range gives 0.
uint32_t mpc_crc32(const uint8_t* bytes, size_t length);

// Bits enter most significant first; whole bytes move to the buffer oldest first.
struct BitWriter {
    std::vector<uint8_t> buffer;
    uint32_t accumulator = 0;
    int bits = 0;
    uint64_t total = 0;

    void put(uint32_t value, int count); // count 0 to 32
    void align();                        // zero bits to a byte boundary, then emptied
    void emptyBits();
};

// Truncated binary code of value (0 to n) over n + 1 values.
void encodeLog(BitWriter* w, uint32_t value, uint32_t n);
// The set among the n low bits of bits as its index in the combinatorial number system,
// written with the truncated binary code over C(n, k) values; nothing when no bit is set.
void encodeEnum(BitWriter* w, uint32_t bits, int n);
uint32_t combinationIndex(uint32_t bits, int n);
uint32_t binomial(int n, int k);

} // namespace zavo::mpc

#endif
