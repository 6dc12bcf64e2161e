// What the PCM-family filters share: whole units (frames, or packets of a block coding) moved
// through the audio file's I/O buffer. Each step locks at most perLock units, converts the whole
// units the lock holds and releases exactly their bytes; a lock that holds no whole unit ends the
// call with what was done.
#ifndef ZAVOSIGNAL_FORMATS_FRAME_IO_H
#define ZAVOSIGNAL_FORMATS_FRAME_IO_H

#include "formats/raw_pcm_kernels.h"
#include "zavokit/zk_safebuffer.h"

#include "zavokit/zk_io.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zavo::formats {

// Samples per lock: every release wakes the disk thread, so runs must be long.
constexpr int64_t kSamplesPerLock = 65536;

inline int64_t unitsPerLock(int64_t samplesPerUnit) {
    return std::max<int64_t>(1, kSamplesPerLock / std::max<int64_t>(1, samplesPerUnit));
}

// convert(const uint8_t* bytes, int64_t firstUnit, int64_t count) for each locked run.
template <typename Convert>
int64_t pullUnits(_SAFEBUFFER* buffer, int64_t unitBytes, int64_t units, int64_t perLock, Convert&& convert) {
    perLock = std::max<int64_t>(1, std::min(perLock, SAFEBUFFER_MaxRdWrSize(buffer) / unitBytes));
    int64_t done = 0;
    while (done < units) {
        const int64_t want = std::min(units - done, perLock);
        int64_t available = 0;
        const auto* data = static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, want * unitBytes, &available));
        if (!data) break;
        const int64_t n = std::min(want, available / unitBytes);
        if (n <= 0) {
            SAFEBUFFER_ReleaseBufferRead(buffer, 0);
            break;
        }
        convert(data, done, n);
        SAFEBUFFER_ReleaseBufferRead(buffer, n * unitBytes);
        done += n;
    }
    return done;
}

// convert(uint8_t* bytes, int64_t firstUnit, int64_t count) fills count whole units.
template <typename Convert>
int64_t pushUnits(_SAFEBUFFER* buffer, int64_t unitBytes, int64_t units, int64_t perLock, Convert&& convert) {
    // A lock never asks for more than the buffer hands out at once.
    perLock = std::max<int64_t>(1, std::min(perLock, SAFEBUFFER_MaxRdWrSize(buffer) / unitBytes));
    int64_t done = 0;
    while (done < units) {
        const int64_t n = std::min(units - done, perLock);
        auto* data = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(buffer, n * unitBytes));
        if (!data) break;
        convert(data, done, n);
        SAFEBUFFER_ReleaseBufferWrite(buffer, n * unitBytes);
        done += n;
    }
    return done;
}

// Bits of the dither converter a layout's writer needs; 0 for none.
inline int ditherBitsOf(signal::rawpcm::Layout layout) {
    using L = signal::rawpcm::Layout;
    switch (layout) {
    case L::S8:
    case L::U8:
        return 8;
    case L::S16LE:
    case L::S16BE:
    case L::ALaw:
    case L::MuLaw:
        return 16;
    case L::S24LE:
    case L::S24BE:
        return 24;
    default:
        return 0;
    }
}

// Interleaved frames of one sample layout in and out of the buffer.
inline int64_t pullFrames(_SAFEBUFFER* buffer, signal::rawpcm::Layout layout, int channels, float* out,
                          int64_t frames) {
    const int64_t frameBytes = int64_t(signal::rawpcm::bytesOf(layout)) * channels;
    return pullUnits(buffer, frameBytes, frames, unitsPerLock(channels),
                     [&](const uint8_t* bytes, int64_t first, int64_t n) {
                         signal::rawpcm::decodeSamples(layout, bytes, out + first * channels, n * channels);
                     });
}

inline int64_t pushFrames(_SAFEBUFFER* buffer, signal::rawpcm::Layout layout, _AUDIODITHER* dither, int channels,
                          const float* in, int64_t frames) {
    const int64_t frameBytes = int64_t(signal::rawpcm::bytesOf(layout)) * channels;
    return pushUnits(buffer, frameBytes, frames, unitsPerLock(channels),
                     [&](uint8_t* bytes, int64_t first, int64_t n) {
                         signal::rawpcm::encodeSamples(layout, dither, in + first * channels, bytes, n, channels);
                     });
}

// Frames of a block coding (fixed bytes per block, fixed frames per block): whole blocks are
// decoded straight into the caller's buffer, the rest of a block waits for the next read.
// decode(const uint8_t* block, float* frames) fills framesPerBlock interleaved frames.
struct BlockFrames {
    int channels = 1;
    int64_t blockBytes = 0;
    int64_t framesPerBlock = 0;
    std::vector<float> pending;
    int64_t pendingAt = 0, pendingCount = 0; // frames

    bool init(int ch, int64_t bytes, int64_t frames) {
        channels = ch, blockBytes = bytes, framesPerBlock = frames;
        pending.assign(size_t(frames * ch), 0.0f);
        reset();
        return bytes > 0 && frames > 0;
    }
    void reset() { pendingAt = pendingCount = 0; }

    int64_t takePending(float* out, int64_t frames) {
        const int64_t n = std::min(frames, pendingCount - pendingAt);
        if (n <= 0) return 0;
        std::copy_n(pending.data() + pendingAt * channels, n * channels, out);
        pendingAt += n;
        return n;
    }

    template <typename Decode> int64_t read(_SAFEBUFFER* buffer, float* out, int64_t frames, Decode&& decode) {
        int64_t done = takePending(out, frames);
        while (done < frames) {
            const int64_t whole = (frames - done) / framesPerBlock;
            if (whole > 0) {
                const int64_t base = done;
                const int64_t n = pullUnits(buffer, blockBytes, whole, unitsPerLock(framesPerBlock * channels),
                                            [&](const uint8_t* bytes, int64_t first, int64_t count) {
                                                for (int64_t i = 0; i < count; ++i)
                                                    decode(bytes + i * blockBytes,
                                                           out + (base + (first + i) * framesPerBlock) * channels);
                                            });
                done += n * framesPerBlock;
                if (n < whole) break;
            } else {
                const int64_t n = pullUnits(buffer, blockBytes, 1, 1, [&](const uint8_t* bytes, int64_t, int64_t) {
                    decode(bytes, pending.data());
                });
                if (n == 0) break;
                pendingAt = 0, pendingCount = framesPerBlock;
                done += takePending(out + done * channels, frames - done);
            }
        }
        return done;
    }

    // Positions the stream so that the next read starts at frame: the blocks before the target's are
    // decoded and dropped when the coding carries state from block to block; the target's block is
    // decoded and its frames from the target on kept pending. The caller resets its coder states.
    template <typename Decode> bool seek(_HFile* stream, int64_t dataStart, int64_t frame, bool stateful,
                                         Decode&& decode) {
        reset();
        const int64_t block = frame / framesPerBlock;
        const int64_t skip = frame % framesPerBlock;
        if (!stateful) {
            if (!ZKIO_Seek(stream, dataStart + block * blockBytes, 0)) return false;
        } else {
            if (!ZKIO_Seek(stream, dataStart, 0)) return false;
            std::vector<uint8_t> bytes(size_t(blockBytes) * 64);
            for (int64_t b = 0; b < block;) {
                const int64_t n = std::min<int64_t>(64, block - b);
                if (ZKIO_ReadData(stream, bytes.data(), n * blockBytes) != n * blockBytes) return false;
                for (int64_t i = 0; i < n; ++i)
                    decode(bytes.data() + i * blockBytes, pending.data());
                b += n;
            }
        }
        if (skip == 0) return true;
        std::vector<uint8_t> one(static_cast<size_t>(blockBytes));
        if (ZKIO_ReadData(stream, one.data(), blockBytes) != blockBytes) return false;
        decode(one.data(), pending.data());
        pendingAt = skip, pendingCount = framesPerBlock;
        return true;
    }
};

} // namespace zavo::formats

#endif
