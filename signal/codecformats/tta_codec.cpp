// TTA1 frames: inter-channel differences, a fixed first-order predictor, an adaptive eight-tap
// filter and two-level adaptive Rice codes, bits packed from the low end of each byte.
#include "tta_codec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/crc.h>
}

namespace zavo::tta {
namespace {

// 1 << i, saturated at bit 31; index k + 4 is the adaptation threshold of parameter k.
constexpr uint32_t bitAt(int i) {
    return i < 31 ? uint32_t(1) << i : 0x80000000u;
}
constexpr uint32_t threshold(uint32_t k) {
    return bitAt(int(k) + 4);
}
// Rice parameters beyond this only come from damaged data.
constexpr uint32_t kMaxK = 30;

uint32_t rd16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t rd32(const uint8_t* p) {
    return rd16(p) | rd16(p + 2) << 16;
}
void wr16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void wr32(uint8_t* p, uint32_t v) {
    wr16(p, v);
    wr16(p + 2, v >> 16);
}

// The filter step both ways share: adapts the taps to the last error, returns the prediction and
// moves the history along, with `value` as the newest input.
inline int32_t filterPredict(int32_t* qm, int32_t* dx, int32_t* dl, int32_t error, int shift) {
    if (error < 0) {
        for (int i = 0; i < 8; ++i)
            qm[i] = int32_t(uint32_t(qm[i]) - uint32_t(dx[i]));
    } else if (error > 0) {
        for (int i = 0; i < 8; ++i)
            qm[i] = int32_t(uint32_t(qm[i]) + uint32_t(dx[i]));
    }
    uint32_t sum = uint32_t(1) << (shift - 1);
    for (int i = 0; i < 8; ++i)
        sum += uint32_t(dl[i]) * uint32_t(qm[i]);
    dx[0] = dx[1];
    dx[1] = dx[2];
    dx[2] = dx[3];
    dx[3] = dx[4];
    dl[0] = dl[1];
    dl[1] = dl[2];
    dl[2] = dl[3];
    dl[3] = dl[4];
    dx[4] = (dl[4] >> 30) | 1;
    dx[5] = ((dl[5] >> 30) | 2) & ~1;
    dx[6] = ((dl[6] >> 30) | 2) & ~1;
    dx[7] = ((dl[7] >> 30) | 4) & ~3;
    return int32_t(sum) >> shift;
}

inline void filterHistory(int32_t* dl, int32_t value) {
    dl[4] = int32_t(0u - uint32_t(dl[5]));
    dl[5] = int32_t(0u - uint32_t(dl[6]));
    dl[6] = int32_t(uint32_t(value) - uint32_t(dl[7]));
    dl[7] = value;
    dl[5] = int32_t(uint32_t(dl[5]) + uint32_t(dl[6]));
    dl[4] = int32_t(uint32_t(dl[4]) + uint32_t(dl[5]));
}

inline int32_t fixedPrediction(int32_t previous, int k) {
    return int32_t((int64_t(previous) * ((int64_t(1) << k) - 1)) >> k);
}

inline void adapt(uint32_t& k, uint32_t& sum, uint32_t value) {
    sum += value - (sum >> 4);
    if (k > 0 && sum < threshold(k))
        --k;
    else if (sum > threshold(k + 1))
        ++k;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit reader loads little-endian words");

class BitReader {
  public:
    BitReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    void refill() {
        if (count_ > 56) return;
        if (end_ - p_ >= 8) {
            // Eight bytes at once; the bits above the count are the following bytes, which the
            // next refill ORs in again at the same places.
            uint64_t word;
            std::memcpy(&word, p_, 8);
            cache_ |= word << count_;
            const int take = (63 - count_) >> 3;
            p_ += take;
            count_ += take * 8;
            return;
        }
        while (count_ <= 56) {
            if (p_ < end_) {
                cache_ |= uint64_t(*p_++) << count_;
            } else {
                ++padding_;
            }
            count_ += 8;
        }
    }
    // Ones before the next zero.
    uint32_t unary(uint32_t limit) {
        uint32_t n = 0;
        for (;;) {
            refill();
            const uint64_t zeros = ~cache_;
            const int run = zeros ? __builtin_ctzll(zeros) : 64;
            if (run < count_) {
                n += uint32_t(run);
                cache_ = run + 1 < 64 ? cache_ >> (run + 1) : 0;
                count_ -= run + 1;
                return n;
            }
            n += uint32_t(count_);
            cache_ = 0;
            count_ = 0;
            if (n > limit) throw Error{kCorrupt};
        }
    }
    uint32_t bits(uint32_t k) {
        if (k == 0) return 0;
        refill();
        const uint32_t v = uint32_t(cache_ & ((uint64_t(1) << k) - 1));
        cache_ >>= k;
        count_ -= int(k);
        return v;
    }
    // Whether the reader took bits past the end of the data.
    bool overran() const { return padding_ * 8 > size_t(count_); }
    // Unread bits of the data.
    size_t left() const { return size_t(end_ - p_) * 8 + size_t(count_) - padding_ * 8; }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t cache_ = 0;
    int count_ = 0;
    size_t padding_ = 0;
};

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int n) {
        cache_ |= uint64_t(value) << count_;
        count_ += n;
        while (count_ >= 8) {
            out_.push_back(uint8_t(cache_));
            cache_ >>= 8;
            count_ -= 8;
        }
    }
    void ones(uint32_t n) {
        while (n >= 24) {
            put(0xFFFFFFu, 24);
            n -= 24;
        }
        if (n) put((uint32_t(1) << n) - 1, int(n));
    }
    void flush() {
        if (count_ > 0) out_.push_back(uint8_t(cache_));
        cache_ = 0;
        count_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t cache_ = 0;
    int count_ = 0;
};

} // namespace

const char* errorText(int code) {
    switch (code) {
    case kCantOpen: return "TTA: Can't open file\n";
    case kFormat: return "TTA: Not compatible file format\n";
    case kCorrupt: return "TTA: File is corrupted\n";
    case kReadError: return "TTA: Can't read from input file\n";
    case kWriteError: return "TTA: Can't write to output file\n";
    case kSeekError: return "TTA: File seek error\n";
    case kMemory: return "TTA: Insufficient memory available\n";
    case kPassword: return "TTA: Password protected file\n";
    case kArchitecture: return "TTA: Unsupported architecture type\n";
    default: return "Unknown error\n";
    }
}

uint32_t crc32(const uint8_t* data, size_t size) {
    static const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
    return av_crc(table, 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

uint32_t frameLength(uint32_t rate) {
    const uint64_t n = uint64_t(rate) * 256 / 245;
    return n ? uint32_t(n) : 1;
}

uint32_t frameCount(const Info& info) {
    const uint64_t len = frameLength(info.rate);
    return uint32_t((uint64_t(info.frames) + len - 1) / len);
}

size_t frameBound(const Info& info) {
    const size_t raw = size_t(frameLength(info.rate)) * info.channels * ((info.bits + 7) / 8);
    return raw * 4 + (1u << 20);
}

void writeHeader(const Info& info, uint8_t out[kHeaderSize]) {
    std::memcpy(out, "TTA1", 4);
    wr16(out + 4, info.format);
    wr16(out + 6, info.channels);
    wr16(out + 8, info.bits);
    wr32(out + 10, info.rate);
    wr32(out + 14, info.frames);
    wr32(out + 18, crc32(out, 18));
}

Info parseHeader(const uint8_t in[kHeaderSize]) {
    if (std::memcmp(in, "TTA1", 4) != 0) throw Error{kFormat};
    if (crc32(in, 18) != rd32(in + 18)) throw Error{kCorrupt};
    Info info;
    info.format = rd16(in + 4);
    info.channels = rd16(in + 6);
    info.bits = rd16(in + 8);
    info.rate = rd32(in + 10);
    info.frames = rd32(in + 14);
    if (info.format == 2) throw Error{kPassword};
    if (info.format != 1 || info.channels == 0 || info.channels > kMaxChannels || info.rate == 0 ||
        info.rate > kMaxRate ||
        (info.bits != 8 && info.bits != 16 && info.bits != 24))
        throw Error{kFormat};
    if (info.frames == 0 || info.frames == 0xFFFFFFFFu) throw Error{kCorrupt};
    return info;
}

FrameCoder::FrameCoder(uint32_t channels, uint32_t bits)
    : channels_(channels), bytes_(int((bits + 7) / 8)), state_(channels) {
    shift_ = bytes_ == 2 ? 9 : 10;
    predictShift_ = bytes_ == 1 ? 4 : 5;
}

void FrameCoder::reset() {
    for (Channel& c : state_) {
        std::memset(&c, 0, sizeof c);
        c.k0 = c.k1 = 10;
        c.sum0 = c.sum1 = threshold(10);
    }
}

void FrameCoder::decode(const uint8_t* data, size_t size, int32_t* out, uint32_t frames, bool exact) {
    if (!fits(size, frames) || crc32(data, size - 4) != rd32(data + size - 4)) throw Error{kCorrupt};
    reset();
    BitReader bits(data, size - 4);
    const uint32_t limit = uint32_t(std::min<size_t>(size * 8 + 64, 0x7FFFFFFF));
    const uint32_t ch = channels_;
    for (uint32_t f = 0; f < frames; ++f) {
        int32_t* p = out + size_t(f) * ch;
        for (uint32_t c = 0; c < ch; ++c) {
            Channel& s = state_[c];
            uint32_t unary = bits.unary(limit);
            uint64_t value;
            if (unary == 0) {
                value = bits.bits(s.k0);
            } else {
                --unary;
                value = (uint64_t(unary) << s.k1) + bits.bits(s.k1);
                if (value > 0xFFFFFFFFu) throw Error{kCorrupt};
                adapt(s.k1, s.sum1, uint32_t(value));
                value += bitAt(int(s.k0));
                if (value > 0xFFFFFFFFu) throw Error{kCorrupt};
            }
            adapt(s.k0, s.sum0, uint32_t(value));
            if (s.k0 > kMaxK || s.k1 > kMaxK) throw Error{kCorrupt};
            const uint32_t v = uint32_t(value);
            int32_t x = (v & 1) ? int32_t((v >> 1) + 1) : int32_t(0u - (v >> 1));
            const int32_t predicted = filterPredict(s.qm, s.dx, s.dl, s.error, shift_);
            s.error = x;
            x = int32_t(uint32_t(x) + uint32_t(predicted));
            filterHistory(s.dl, x);
            x = int32_t(uint32_t(x) + uint32_t(fixedPrediction(s.predictor, predictShift_)));
            s.predictor = x;
            p[c] = x;
        }
        if (ch > 1) {
            p[ch - 1] = int32_t(uint32_t(p[ch - 1]) + uint32_t(p[ch - 2] / 2));
            for (int c = int(ch) - 2; c >= 0; --c)
                p[c] = int32_t(uint32_t(p[c + 1]) - uint32_t(p[c]));
        }
    }
    if (bits.overran() || (exact && bits.left() >= 8)) throw Error{kCorrupt};
}

void FrameCoder::encode(const int32_t* in, uint32_t frames, std::vector<uint8_t>& out) {
    reset();
    const size_t start = out.size();
    BitWriter bits(out);
    const uint32_t ch = channels_;
    for (uint32_t f = 0; f < frames; ++f) {
        const int32_t* p = in + size_t(f) * ch;
        int32_t res = 0;
        for (uint32_t c = 0; c < ch; ++c) {
            Channel& s = state_[c];
            int32_t value;
            if (c + 1 < ch)
                value = res = p[c + 1] - p[c];
            else
                value = p[c] - res / 2;
            const int32_t decorrelated = value;
            value -= fixedPrediction(s.predictor, predictShift_);
            s.predictor = decorrelated;
            const int32_t predicted = filterPredict(s.qm, s.dx, s.dl, s.error, shift_);
            filterHistory(s.dl, value);
            value -= predicted;
            s.error = value;
            uint32_t outval = value > 0 ? (uint32_t(value) << 1) - 1 : uint32_t(-int64_t(value)) << 1;
            uint32_t k = s.k0;
            adapt(s.k0, s.sum0, outval);
            if (outval >= bitAt(int(k))) {
                outval -= bitAt(int(k));
                k = s.k1;
                adapt(s.k1, s.sum1, outval);
                bits.ones(1 + (outval >> k));
            }
            bits.put(0, 1);
            if (k) bits.put(outval & uint32_t((uint64_t(1) << k) - 1), int(k));
        }
    }
    bits.flush();
    uint8_t crc[4];
    wr32(crc, crc32(out.data() + start, out.size() - start));
    out.insert(out.end(), crc, crc + 4);
}

} // namespace zavo::tta
