// Blosc compression of float vectors over the system's Blosc library (context calls only, so
// any number of threads may compress at once).
#include "zavokit/zk_blosc.h"

#include <blosc.h>

#include <climits>
#include <cstring>

#include "zavokit/zk_debug.h"

namespace {

constexpr int kLevel = 5;

int64_t decompress(const void* payload, void* dest, int64_t bytes, const char* caller) {
    if (!payload || !dest || bytes <= 0 || bytes > BLOSC_MAX_BUFFERSIZE) {
        ZKDEBUG_Error(-1, "%s: invalid arguments", caller);
        return 0;
    }
    size_t nbytes = 0, cbytes = 0, blocksize = 0;
    blosc_cbuffer_sizes(payload, &nbytes, &cbytes, &blocksize);
    if (nbytes != static_cast<size_t>(bytes)) {
        ZKDEBUG_Error(-1, "%s: the block holds %zu bytes, %lld expected", caller, nbytes,
                      static_cast<long long>(bytes));
        return 0;
    }
    const int n = blosc_decompress_ctx(payload, dest, static_cast<size_t>(bytes), 1);
    if (n != bytes) {
        ZKDEBUG_Error(-1, "%s: corrupt block (%d)", caller, n);
        return 0;
    }
    return n;
}

} // namespace

extern "C" {

ZK_API bool ZKBLOSC_IsSupported(void) {
    return true;
}

ZK_API int64_t ZKBLOSC_CompressFloatVectorEx(const float* samples, int64_t count, void* out,
                                             int64_t outCapacity, const char* compressor,
                                             int64_t blockElements) {
    if (!samples || !out || count <= 0 || outCapacity <= 0 || count > BLOSC_MAX_BUFFERSIZE / 4) {
        ZKDEBUG_Error(-1, "ZKBLOSC_CompressFloatVectorEx: invalid arguments");
        return 0;
    }
    if (!compressor) compressor = BLOSC_BLOSCLZ_COMPNAME;
    if (blosc_compname_to_compcode(compressor) < 0) {
        ZKDEBUG_Error(-1, "ZKBLOSC_CompressFloatVectorEx: unknown compressor '%s'", compressor);
        return 0;
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(float);
    const size_t blocksize =
        blockElements > 0 && blockElements <= count ? static_cast<size_t>(blockElements) * sizeof(float) : 0;
    const size_t capacity =
        outCapacity > INT_MAX ? static_cast<size_t>(INT_MAX) : static_cast<size_t>(outCapacity);
    const int n = blosc_compress_ctx(kLevel, BLOSC_SHUFFLE, sizeof(float), bytes, samples, out, capacity,
                                     compressor, blocksize, 1);
    if (n <= 0) {
        ZKDEBUG_Error(-1, "ZKBLOSC_CompressFloatVectorEx: %s",
                      n == 0 ? "the output does not fit" : "compression failed");
        return 0;
    }
    return n;
}

ZK_API int64_t ZKBLOSC_DecompressData(const void* payload, void* dest, int64_t bytes) {
    return decompress(payload, dest, bytes, "ZKBLOSC_DecompressData");
}

ZK_API int64_t ZKBLOSC_DecompressDataEx(const void* payload, int64_t payloadBytes, void* dest,
                                        int64_t bytes) {
    if (!payload || payloadBytes < BLOSC_MIN_HEADER_LENGTH) {
        ZKDEBUG_Error(-1, "ZKBLOSC_DecompressDataEx: payload of %lld bytes is too short",
                      static_cast<long long>(payloadBytes));
        return 0;
    }
    size_t nbytes = 0;
    if (blosc_cbuffer_validate(payload, static_cast<size_t>(payloadBytes), &nbytes) != 0) {
        ZKDEBUG_Error(-1, "ZKBLOSC_DecompressDataEx: the payload is not a valid block");
        return 0;
    }
    return decompress(payload, dest, bytes, "ZKBLOSC_DecompressDataEx");
}

} // extern "C"
