// SHA-1 as FIPS 180-1 gives it.
#include "zavokit/zk_sha1.h"

#include <nettle/sha1.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kNullHash[ZKSHA1_DIGEST_SIZE] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b,
                                                   0x0d, 0x32, 0x55, 0xbf, 0xef, 0x95, 0x60,
                                                   0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};

// Nettle's block function picks the processor's SHA instructions when it has them; content
// hashes run over every sample of a file as it opens.
inline void processBlock(uint32_t state[5], const uint8_t* p) {
    nettle_sha1_compress(state, p);
}

} // namespace

extern "C" {

ZK_API ReturnStatus fSHA1Reset(fSHA1Context* c) {
    if (!c) return 0;
    std::memset(c, 0, sizeof *c);
    c->state[0] = 0x67452301;
    c->state[1] = 0xEFCDAB89;
    c->state[2] = 0x98BADCFE;
    c->state[3] = 0x10325476;
    c->state[4] = 0xC3D2E1F0;
    return 1;
}

ZK_API ReturnStatus fSHA1Input(fSHA1Context* c, const void* bytes, int64_t count) {
    if (!c || count < 0 || (count > 0 && !bytes) || c->computed) return 0;
    if (count == 0) return 1; // bytes may be null: nothing to copy
    auto* p = static_cast<const uint8_t*>(bytes);
    c->length += static_cast<uint64_t>(count);
    if (c->blockLength > 0) {
        const int64_t n = std::min<int64_t>(64 - c->blockLength, count);
        if (n) std::memcpy(c->block + c->blockLength, p, n);
        c->blockLength += static_cast<uint32_t>(n);
        p += n;
        count -= n;
        if (c->blockLength < 64) return 1;
        processBlock(c->state, c->block);
        c->blockLength = 0;
    }
    for (; count >= 64; count -= 64, p += 64)
        processBlock(c->state, p);
    if (count) std::memcpy(c->block, p, count); // p may be null for an empty input
    c->blockLength = static_cast<uint32_t>(count);
    return 1;
}

ZK_API ReturnStatus fSHA1Result(fSHA1Context* c, uint8_t digest[ZKSHA1_DIGEST_SIZE]) {
    if (!c || !digest) return 0;
    if (!c->computed) {
        const uint64_t bits = c->length * 8;
        c->block[c->blockLength++] = 0x80;
        if (c->blockLength > 56) {
            std::memset(c->block + c->blockLength, 0, 64 - c->blockLength);
            processBlock(c->state, c->block);
            c->blockLength = 0;
        }
        std::memset(c->block + c->blockLength, 0, 56 - c->blockLength);
        for (int i = 0; i < 8; ++i)
            c->block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        processBlock(c->state, c->block);
        for (int i = 0; i < 20; ++i)
            c->digest[i] = static_cast<uint8_t>(c->state[i / 4] >> (24 - 8 * (i % 4)));
        c->computed = 1;
    }
    std::memcpy(digest, c->digest, ZKSHA1_DIGEST_SIZE);
    return 1;
}

ZK_API ReturnStatus ZKSHA1_GetHash(const void* bytes, int64_t count, uint8_t digest[ZKSHA1_DIGEST_SIZE]) {
    fSHA1Context c;
    return fSHA1Reset(&c) && fSHA1Input(&c, bytes, count) && fSHA1Result(&c, digest);
}

ZK_API const uint8_t* ZKSHA1_NullHash(void) {
    return kNullHash;
}

ZK_API bool ZKSHA1_IsNullHash(const uint8_t digest[ZKSHA1_DIGEST_SIZE]) {
    return digest && std::memcmp(digest, kNullHash, ZKSHA1_DIGEST_SIZE) == 0;
}

ZK_API ReturnStatus ZKSHA1_ToHex(const uint8_t digest[ZKSHA1_DIGEST_SIZE], char* buffer, int size) {
    if (!digest || !buffer || size < 2 * ZKSHA1_DIGEST_SIZE + 1) return 0;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < ZKSHA1_DIGEST_SIZE; ++i) {
        buffer[2 * i] = hex[digest[i] >> 4];
        buffer[2 * i + 1] = hex[digest[i] & 15];
    }
    buffer[2 * ZKSHA1_DIGEST_SIZE] = 0;
    return 1;
}

} // extern "C"
