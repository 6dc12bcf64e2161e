// The SV8 stream writer.
#include "mpc_stream.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cstring>

namespace zavo::mpc {

namespace {

struct MpcCode {
    uint16_t code;
    uint8_t length;
};

#include "mpc_code_tables.inc"

// A refused write is tried again at once this many times before the stream is given up.
constexpr int kMpcWriteRetries = 4;

inline void mpcPutCode(BitWriter* b, const MpcCode& c) {
    b->put(c.code, c.length);
}

void mpcPutSize(BitWriter* b, uint64_t value) {
    uint8_t bytes[10];
    const int n = encodeSize(value, bytes, false);
    for (int i = 0; i < n; ++i)
        b->put(bytes[i], 8);
}

int mpcRateIndex(int rate) {
    switch (rate) {
    case 44100: return 0;
    case 48000: return 1;
    case 37800: return 2;
    default: return 3; // 32000
    }
}

} // namespace

void mpc_encoder_init(StreamWriter* w, uint64_t samples, int blockPower, int seekDistance) {
    const _MPCENC_OUTPUT* out = w->out;
    *w = StreamWriter{};
    w->out = out;
    if (seekDistance >= 16 || seekDistance < 0) seekDistance = 1;
    if (blockPower > 14 || blockPower < 0) blockPower = 6;
    w->blockPower = blockPower;
    w->seekDistance = seekDistance;
    const uint64_t framesPerEntry = uint64_t(1152) << (blockPower + seekDistance);
    w->seekTable.reserve(samples ? size_t(samples / framesPerEntry + 2) : size_t(65536));
    w->bits.buffer.reserve(kMaxFrameBytes << blockPower);
}

void mpc_encoder_exit(StreamWriter* w) {
    std::vector<uint64_t>().swap(w->seekTable);
    std::vector<uint8_t>().swap(w->bits.buffer);
}

bool mpcOutWrite(StreamWriter* w, const uint8_t* bytes, size_t count) {
    if (w->failed) return false;
    int refused = 0;
    while (count > 0) {
        const int64_t n = w->out->write(w->out->user, bytes, int64_t(count));
        if (n <= 0) {
            if (++refused > kMpcWriteRetries) {
                ZKDEBUG_Error(-1, "mpcOutWrite: the output refused %zu bytes; the stream is abandoned", count);
                w->failed = true;
                return false;
            }
            continue;
        }
        refused = 0;
        const size_t taken = std::min(size_t(n), count);
        bytes += taken;
        count -= taken;
    }
    return true;
}

int64_t mpcOutTell(StreamWriter* w) {
    return w->out->tell(w->out->user);
}

bool mpcOutSeek(StreamWriter* w, int64_t offset, int whence) {
    if (w->failed) return false;
    if (w->out->seek(w->out->user, offset, whence) != 0) {
        ZKDEBUG_Error(-1, "mpcOutSeek: the output does not seek; the stream is abandoned");
        w->failed = true;
        return false;
    }
    return true;
}

void writeMagic(StreamWriter* w) {
    mpcOutWrite(w, reinterpret_cast<const uint8_t*>("MPCK"), 4);
    w->framesInBlock = 0;
}

size_t writeBlock(StreamWriter* w, const char key[2], bool crc, size_t minimumPayload) {
    BitWriter& b = w->bits;
    b.align();
    size_t payload = b.buffer.size() + (crc ? 4 : 0);
    if (payload < minimumPayload) {
        b.buffer.resize(b.buffer.size() + (minimumPayload - payload), 0);
        payload = minimumPayload;
    }
    uint8_t head[2 + 10 + 4];
    head[0] = uint8_t(key[0]);
    head[1] = uint8_t(key[1]);
    size_t n = 2 + size_t(encodeSize(uint64_t(payload) + 2, head + 2, true));
    if (crc) {
        const uint32_t c = mpc_crc32(b.buffer.data(), b.buffer.size());
        head[n++] = uint8_t(c >> 24);
        head[n++] = uint8_t(c >> 16);
        head[n++] = uint8_t(c >> 8);
        head[n++] = uint8_t(c);
    }
    mpcOutWrite(w, head, n);
    mpcOutWrite(w, b.buffer.data(), b.buffer.size());
    b.buffer.clear();
    w->framesInBlock = 0;
    return payload;
}

void writeStreamInfo(StreamWriter* w, uint64_t samples, int rate, int maxBand, int channels) {
    BitWriter& b = w->bits;
    b.put(8, 8);
    mpcPutSize(&b, samples);
    mpcPutSize(&b, 0);
    b.put(uint32_t(mpcRateIndex(rate)), 3);
    b.put(uint32_t(maxBand - 1), 5);
    b.put(uint32_t(channels - 1), 4);
    b.put(w->ms ? 1 : 0, 1);
    b.put(uint32_t(w->blockPower / 2), 3);
}

void writeGainInfo(StreamWriter* w) {
    BitWriter& b = w->bits;
    b.put(1, 8);
    for (int i = 0; i < 4; ++i)
        b.put(0, 16);
}

void writeEncoderInfo(StreamWriter* w, float profileValue, bool substitution) {
    BitWriter& b = w->bits;
    const int v = std::clamp(int(profileValue * 8 + 0.5f), 0, 127);
    b.put(uint32_t(v), 7);
    b.put(substitution ? 1 : 0, 1);
    b.put(1, 8);
    b.put(30, 8);
    b.put(1, 8);
}

void writeSeekTable(StreamWriter* w) {
    const int64_t here = mpcOutTell(w);
    if (here >= 0 && uint64_t(here) >= w->seekOffsetPos) {
        uint8_t bytes[10];
        const int n = encodeSize(uint64_t(here) - w->seekOffsetPos, bytes, false);
        if (mpcOutSeek(w, int64_t(w->seekOffsetPos) + 3, 0)) {
            // Five bytes were kept; an offset needing more cannot occur below 2^35 bytes.
            mpcOutWrite(w, bytes, size_t(std::min(n, 5)));
            mpcOutSeek(w, here, 0);
        }
    }
    BitWriter& b = w->bits;
    const std::vector<uint64_t>& e = w->seekTable;
    mpcPutSize(&b, e.size());
    b.put(uint32_t(w->seekDistance), 4);
    if (!e.empty()) mpcPutSize(&b, e[0] - w->streamStart);
    if (e.size() >= 2) mpcPutSize(&b, e[1] - w->streamStart);
    for (size_t i = 2; i < e.size(); ++i) {
        const int64_t d = int64_t(e[i]) - 2 * int64_t(e[i - 1]) + int64_t(e[i - 2]);
        const uint64_t c = d >= 0 ? uint64_t(d) * 2 : uint64_t(-d) * 2 + 1;
        for (uint64_t z = c >> 12; z > 0; z -= std::min<uint64_t>(z, 32))
            b.put(0, int(std::min<uint64_t>(z, 32)));
        b.put(1, 1);
        b.put(uint32_t(c & 0xFFF), 12);
    }
}

void closeAudioBlock(StreamWriter* w) {
    if (w->framesInBlock == 0) return;
    if (w->blocksWritten % (uint64_t(1) << w->seekDistance) == 0) {
        const int64_t pos = mpcOutTell(w);
        if (pos >= 0) w->seekTable.push_back(uint64_t(pos));
    }
    ++w->blocksWritten;
    writeBlock(w, "AP", false, 0);
}

namespace {

void mpcWriteSamples(BitWriter& b, int r, const uint16_t* q) {
    const int d = halfRange(r);
    switch (r) {
    case 1:
        for (int g = 0; g < 2; ++g) {
            const uint16_t* v = q + 18 * g;
            uint32_t pattern = 0;
            int count = 0;
            for (int k = 0; k < 18; ++k) {
                pattern <<= 1;
                if (v[k] != 1) {
                    pattern |= 1;
                    ++count;
                }
            }
            mpcPutCode(&b, kHuffQ1[count]);
            if (count > 0 && count < 18) encodeEnum(&b, count >= 10 ? ~pattern & 0x3FFFF : pattern, 18);
            for (int k = 0; k < 18; ++k)
                if (v[k] != 1) b.put(v[k] > 1 ? 1 : 0, 1);
        }
        break;
    case 2: {
        int run = 6;
        for (int k = 0; k < 36; k += 3) {
            const int sym = q[k] + 5 * q[k + 1] + 25 * q[k + 2];
            mpcPutCode(&b, run > 3 ? kHuffQ2b[sym] : kHuffQ2a[sym]);
            run = (run >> 1) + std::abs(q[k] - 2) + std::abs(q[k + 1] - 2) + std::abs(q[k + 2] - 2);
        }
        break;
    }
    case 3:
        for (int k = 0; k < 36; k += 2)
            mpcPutCode(&b, kHuffQ3[q[k] + 7 * q[k + 1]]);
        break;
    case 4:
        for (int k = 0; k < 36; k += 2)
            mpcPutCode(&b, kHuffQ4[q[k] + 9 * q[k + 1]]);
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        static const int thresholds[4] = {1, 3, 4, 8};
        static const MpcCode* const tables[4][2] = {
            {kHuffQ5a, kHuffQ5b}, {kHuffQ6a, kHuffQ6b}, {kHuffQ7a, kHuffQ7b}, {kHuffQ8a, kHuffQ8b}};
        const int t = thresholds[r - 5];
        int run = 2 * t;
        for (int k = 0; k < 36; ++k) {
            mpcPutCode(&b, tables[r - 5][run > t ? 1 : 0][q[k]]);
            run = (run >> 1) + std::abs(int(q[k]) - d);
        }
        break;
    }
    default:
        if (r >= 9) {
            const int low = r - 9;
            for (int k = 0; k < 36; ++k) {
                mpcPutCode(&b, kHuffQ9up[(q[k] >> low) & 0xFF]);
                if (low) b.put(q[k] & ((1u << low) - 1), low);
            }
        }
        break;
    }
}

} // namespace

namespace {

void mpcCodeFrame(StreamWriter* w, BitWriter& b, int maxBand, const FrameData& f);

} // namespace

void writeBitstream_SV8(StreamWriter* w, int maxBand, const FrameData& f) {
    mpcCodeFrame(w, w->bits, maxBand, f);
    if (++w->framesInBlock >= (1 << w->blockPower)) closeAudioBlock(w);
}

uint64_t measureFrame(const StreamWriter& w, int maxBand, const FrameData& f) {
    StreamWriter scratch;
    scratch.framesInBlock = w.framesInBlock;
    scratch.ms = w.ms;
    std::memcpy(scratch.lastScf, w.lastScf, sizeof w.lastScf);
    std::memcpy(scratch.restart, w.restart, sizeof w.restart);
    scratch.lastBands = w.lastBands;
    scratch.bits.buffer.reserve(kMaxFrameBytes * 2);
    mpcCodeFrame(&scratch, scratch.bits, maxBand, f);
    return scratch.bits.total;
}

uint64_t frameBitsBound(int maxBand, const FrameData& f) {
    // Longest code of each resolution's sample tables, per sample.
    static const int kLongest[18] = {0, 3, 5, 5, 5, 7, 9, 10, 12, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    uint64_t bits = 6 + 13 + 32 * 2 * 16 + 64;
    for (int band = 0; band <= maxBand; ++band)
        for (int ch = 0; ch < 2; ++ch) {
            const int r = f.res[ch][band];
            if (r == 0) continue;
            bits += 64; // scale-factor pattern and indices, escapes included
            if (r > 0) bits += uint64_t(36) * uint64_t(kLongest[std::min(r, 17)]) + 2 * 16;
        }
    return bits;
}

namespace {

void mpcCodeFrame(StreamWriter* w, BitWriter& b, int maxBand, const FrameData& f) {
    const bool key = w->framesInBlock == 0;
    int z = 0;
    for (int band = maxBand; band >= 0; --band)
        if (f.res[0][band] != 0 || f.res[1][band] != 0) {
            z = band + 1;
            break;
        }
    if (key)
        encodeLog(&b, uint32_t(z), uint32_t(maxBand + 1));
    else
        mpcPutCode(&b, kHuffBands[((z - w->lastBands) % 33 + 33) % 33]);
    w->lastBands = z;

    if (z > 0) {
        for (int ch = 0; ch < 2; ++ch)
            mpcPutCode(&b, kHuffRes0[(f.res[ch][z - 1] + 17) % 17]);
        for (int band = z - 2; band >= 0; --band)
            for (int ch = 0; ch < 2; ++ch) {
                const int higher = f.res[ch][band + 1];
                const MpcCode* table = higher > 2 ? kHuffRes1 : kHuffRes0;
                mpcPutCode(&b, table[((f.res[ch][band] - higher) % 17 + 17) % 17]);
            }
        if (w->ms) {
            uint32_t pattern = 0;
            int k = 0, m = 0;
            for (int band = 0; band < z; ++band)
                if (f.res[0][band] != 0 || f.res[1][band] != 0) {
                    pattern = (pattern << 1) | (f.ms[band] ? 1u : 0u);
                    ++k;
                    if (f.ms[band]) ++m;
                }
            encodeLog(&b, uint32_t(m), uint32_t(k));
            if (m > 0 && m < k) encodeEnum(&b, 2 * m > k ? ~pattern : pattern, k);
        }
    }

    if (key)
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n(w->restart[ch], kBands, true);

    for (int band = 0; band < z; ++band) {
        int pattern[2] = {0, 0};
        for (int ch = 0; ch < 2; ++ch) {
            const int* s = f.scf[ch][band];
            pattern[ch] = 2 * (s[1] == s[0]) + (s[1] == s[2]);
        }
        const bool l = f.res[0][band] != 0, r = f.res[1][band] != 0;
        if (l && r)
            mpcPutCode(&b, kHuffScfi2[pattern[0] * 4 + pattern[1]]);
        else if (l || r)
            mpcPutCode(&b, kHuffScfi1[pattern[l ? 0 : 1]]);
    }

    for (int band = 0; band < z; ++band)
        for (int ch = 0; ch < 2; ++ch) {
            if (f.res[ch][band] == 0) continue;
            const int* s = f.scf[ch][band];
            if (w->restart[ch][band]) {
                b.put(uint32_t(s[0] + 6), 7);
                w->restart[ch][band] = false;
            } else {
                const int c = ((s[0] - w->lastScf[ch][band] + 31) % 128 + 128) % 128;
                if (c < 64) {
                    mpcPutCode(&b, kHuffDscf2[c]);
                } else {
                    mpcPutCode(&b, kHuffDscf2[64]);
                    b.put(uint32_t(c - 64), 6);
                }
            }
            for (int m = 1; m < 3; ++m) {
                if (s[m] == s[m - 1]) continue;
                const int c = ((s[m] - s[m - 1] + 31) % 128 + 128) % 128;
                if (c < 64 && c != 31) {
                    mpcPutCode(&b, kHuffDscf1[c]);
                } else {
                    mpcPutCode(&b, kHuffDscf1[31]);
                    b.put(uint32_t(c - 64), 6);
                }
            }
            w->lastScf[ch][band] = s[2];
        }

    for (int band = 0; band < z; ++band)
        for (int ch = 0; ch < 2; ++ch)
            mpcWriteSamples(b, f.res[ch][band], f.q[ch][band]);
}

} // namespace

} // namespace zavo::mpc
