/* SHA-1 (FIPS 180-1). Not for security: content fingerprints and file digests. */
#ifndef ZAVOKIT_ZK_SHA1_H
#define ZAVOKIT_ZK_SHA1_H

#include "zk_base.h"

ZK_BEGIN_DECLS

#define ZKSHA1_DIGEST_SIZE 20

/* Caller-owned context; fields are private. */
typedef struct fSHA1Context {
    uint32_t state[5];
    uint64_t length; /* bytes hashed */
    uint8_t block[64];
    uint32_t blockLength;
    int32_t computed;
    uint8_t digest[ZKSHA1_DIGEST_SIZE];
} fSHA1Context;

ZK_API ReturnStatus fSHA1Reset(fSHA1Context* context);
/* 0 for a null context, null bytes with a nonzero count, or input after the result was taken. */
ZK_API ReturnStatus fSHA1Input(fSHA1Context* context, const void* bytes, int64_t count);
/* Writes the 20-byte digest; may be called again (same digest) until the next reset. */
ZK_API ReturnStatus fSHA1Result(fSHA1Context* context, uint8_t digest[ZKSHA1_DIGEST_SIZE]);

/* Digest of count bytes in one call. */
ZK_API ReturnStatus ZKSHA1_GetHash(const void* bytes, int64_t count, uint8_t digest[ZKSHA1_DIGEST_SIZE]);
/* The null hash: the SHA-1 of nothing (da39a3ee...). Twenty bytes, static. */
ZK_API const uint8_t* ZKSHA1_NullHash(void);
ZK_API bool ZKSHA1_IsNullHash(const uint8_t digest[ZKSHA1_DIGEST_SIZE]);
/* Lower-case hex text of a digest into buffer (at least 41 bytes); 0 when it does not fit. */
ZK_API ReturnStatus ZKSHA1_ToHex(const uint8_t digest[ZKSHA1_DIGEST_SIZE], char* buffer, int size);

ZK_END_DECLS

#endif
