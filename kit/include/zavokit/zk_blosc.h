/* Blosc compression of float vectors (over the system's Blosc library). Thread-safe. */
#ifndef ZAVOKIT_ZK_BLOSC_H
#define ZAVOKIT_ZK_BLOSC_H

#include "zk_base.h"

ZK_BEGIN_DECLS

ZK_API bool ZKBLOSC_IsSupported(void);

/* Compresses count floats (byte-shuffled, type size 4) into out, which holds outCapacity bytes.
   compressor: "blosclz", "lz4", "lz4hc", "zlib" or "zstd" (null: "blosclz"). blockElements: floats
   per Blosc block (0 or less: Blosc's choice). Answers the compressed length, or 0 when it fails,
   including when the result does not fit outCapacity (incompressible data needs up to
   count * 4 + 16 bytes). */
ZK_API int64_t ZKBLOSC_CompressFloatVectorEx(const float* samples, int64_t count, void* out,
                                             int64_t outCapacity, const char* compressor,
                                             int64_t blockElements);

/* Decompresses into dest; the payload must decode to exactly `bytes` bytes. Answers bytes, or 0
   (with one log line) for a corrupt payload or a size mismatch. This form trusts the length that
   the payload's own header states; use the Ex form when the payload's length is known. */
ZK_API int64_t ZKBLOSC_DecompressData(const void* payload, void* dest, int64_t bytes);
/* The same, checking first that the payload's header fits its payloadBytes. */
ZK_API int64_t ZKBLOSC_DecompressDataEx(const void* payload, int64_t payloadBytes, void* dest, int64_t bytes);

ZK_END_DECLS

#endif
