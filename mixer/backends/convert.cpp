// Sample format and layout conversion between a stream's user buffers and its device buffers.

#include "qtzavomixer2/rtaudio.h"

#include <cstring>

namespace {

enum class Cv { I8, I16, I24, I32, F32, F64 };

template <Cv k> struct CvFmt;
template <> struct CvFmt<Cv::I8> {
    using V = int32_t;
    static constexpr int bytes = 1, bits = 8;
    static V load(const unsigned char* p) { return (int8_t)p[0]; }
    static void store(unsigned char* p, V v) { p[0] = (unsigned char)v; }
};
template <> struct CvFmt<Cv::I16> {
    using V = int32_t;
    static constexpr int bytes = 2, bits = 16;
    static V load(const unsigned char* p)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void store(unsigned char* p, V v)
    {
        int16_t s = (int16_t)v;
        std::memcpy(p, &s, 2);
    }
};
template <> struct CvFmt<Cv::I24> {
    using V = int32_t;
    static constexpr int bytes = 3, bits = 24;
    static V load(const unsigned char* p)
    {
        return (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
    }
    static void store(unsigned char* p, V v)
    {
        p[0] = (unsigned char)v;
        p[1] = (unsigned char)(v >> 8);
        p[2] = (unsigned char)(v >> 16);
    }
};
template <> struct CvFmt<Cv::I32> {
    using V = int32_t;
    static constexpr int bytes = 4, bits = 32;
    static V load(const unsigned char* p)
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void store(unsigned char* p, V v) { std::memcpy(p, &v, 4); }
};
template <> struct CvFmt<Cv::F32> {
    using V = float;
    static constexpr int bytes = 4, bits = 0;
    static V load(const unsigned char* p)
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void store(unsigned char* p, V v) { std::memcpy(p, &v, 4); }
};
template <> struct CvFmt<Cv::F64> {
    using V = double;
    static constexpr int bytes = 8, bits = 0;
    static V load(const unsigned char* p)
    {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static void store(unsigned char* p, V v) { std::memcpy(p, &v, 8); }
};

// Float to a signed integer of B bits: scale, round halves away from zero, saturate; NaN gives 0.
// Branch-free (truncate, then step by the exact remainder) so that the loops vectorise.
template <int B, class T> inline int32_t cvFloatToInt(T x)
{
    const T scale = T(1ull << (B - 1));
    const T lo = -scale;
    // The largest value of T not above 2^(B-1)-1 (below 2^31 a float has no odd integers).
    const T hi = (B == 32 && sizeof(T) == 4) ? T(2147483520.0) : scale - T(1);
    T y = x * scale;
    y = (y == y) ? y : T(0);
    T c = y < lo ? lo : y;
    c = c > hi ? hi : c;
    int32_t t = (int32_t)c;
    const T d = c - (T)t;
    t += (int32_t)(d >= T(0.5)) - (int32_t)(d <= T(-0.5));
    if constexpr (B == 32 && sizeof(T) == 4)
        t += (int32_t)(y >= scale) * 127; // 2147483520 + 127: full scale saturates to the maximum
    return t;
}

template <Cv a, Cv b> inline typename CvFmt<b>::V cvSample(typename CvFmt<a>::V v)
{
    using A = CvFmt<a>;
    using Bf = CvFmt<b>;
    if constexpr (a == b) {
        return v;
    } else if constexpr (A::bits > 0 && Bf::bits > 0) {
        // Left-align, then keep the most significant bits of the destination width.
        const int32_t left = (int32_t)((uint32_t)v << (32 - A::bits));
        return left >> (32 - Bf::bits);
    } else if constexpr (A::bits > 0) {
        using T = typename Bf::V;
        return (T)v * (T(1) / T(1ull << (A::bits - 1)));
    } else if constexpr (Bf::bits > 0) {
        return cvFloatToInt<Bf::bits>(v);
    } else {
        return (typename Bf::V)v;
    }
}

// Built twice by GCC, for AVX2 and for the baseline, and chosen when the library loads (clang
// cannot clone templates).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZAVO_CV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZAVO_CV_CLONES
#endif

template <Cv a, Cv b>
ZAVO_CV_CLONES void cvKernel(unsigned char* out, const unsigned char* in, const RtApi::ConvertInfo& info, size_t frames)
{
    using A = CvFmt<a>;
    using Bf = CvFmt<b>;
    const int ch = info.channels;
    bool flat = info.inJump == ch && info.outJump == ch;
    for (int k = 0; flat && k < ch; ++k)
        flat = info.inOffset[k] == k && info.outOffset[k] == k;
    if (flat) {
        const size_t n = frames * (size_t)ch;
        for (size_t i = 0; i < n; ++i)
            Bf::store(out + i * Bf::bytes, cvSample<a, b>(A::load(in + i * A::bytes)));
        return;
    }
    const size_t ij = (size_t)info.inJump * A::bytes, oj = (size_t)info.outJump * Bf::bytes;
    for (int k = 0; k < ch; ++k) {
        const unsigned char* ip = in + (size_t)info.inOffset[k] * A::bytes;
        unsigned char* op = out + (size_t)info.outOffset[k] * Bf::bytes;
        if (ij == (size_t)A::bytes && oj == (size_t)Bf::bytes) {
            for (size_t i = 0; i < frames; ++i)
                Bf::store(op + i * Bf::bytes, cvSample<a, b>(A::load(ip + i * A::bytes)));
        } else if (ij != (size_t)A::bytes || Bf::bytes != 3) {
            for (size_t i = 0; i < frames; ++i)
                Bf::store(op + i * oj, cvSample<a, b>(A::load(ip + i * ij)));
        } else {
            // A contiguous source and a strided packed 24-bit destination: convert a block into
            // samples first (a loop that vectorises), then scatter the 3-byte stores.
            constexpr size_t kBlock = 256;
            typename Bf::V tmp[kBlock];
            for (size_t i0 = 0; i0 < frames; i0 += kBlock) {
                const size_t m = frames - i0 < kBlock ? frames - i0 : kBlock;
                const unsigned char* src = ip + i0 * ij;
                unsigned char* dst = op + i0 * oj;
                for (size_t j = 0; j < m; ++j)
                    tmp[j] = cvSample<a, b>(A::load(src + j * ij));
                for (size_t j = 0; j < m; ++j)
                    Bf::store(dst + j * oj, tmp[j]);
            }
        }
    }
}

bool cvKind(RtAudioFormat f, Cv& k)
{
    switch (f) {
    case RTAUDIO_SINT8: k = Cv::I8; return true;
    case RTAUDIO_SINT16: k = Cv::I16; return true;
    case RTAUDIO_SINT24: k = Cv::I24; return true;
    case RTAUDIO_SINT32: k = Cv::I32; return true;
    case RTAUDIO_FLOAT32: k = Cv::F32; return true;
    case RTAUDIO_FLOAT64: k = Cv::F64; return true;
    default: return false;
    }
}

using CvFn = void (*)(unsigned char*, const unsigned char*, const RtApi::ConvertInfo&, size_t);

template <Cv a> CvFn cvPickOut(Cv b)
{
    switch (b) {
    case Cv::I8: return &cvKernel<a, Cv::I8>;
    case Cv::I16: return &cvKernel<a, Cv::I16>;
    case Cv::I24: return &cvKernel<a, Cv::I24>;
    case Cv::I32: return &cvKernel<a, Cv::I32>;
    case Cv::F32: return &cvKernel<a, Cv::F32>;
    case Cv::F64: return &cvKernel<a, Cv::F64>;
    }
    return nullptr;
}

CvFn cvPick(Cv a, Cv b)
{
    switch (a) {
    case Cv::I8: return cvPickOut<Cv::I8>(b);
    case Cv::I16: return cvPickOut<Cv::I16>(b);
    case Cv::I24: return cvPickOut<Cv::I24>(b);
    case Cv::I32: return cvPickOut<Cv::I32>(b);
    case Cv::F32: return cvPickOut<Cv::F32>(b);
    case Cv::F64: return cvPickOut<Cv::F64>(b);
    }
    return nullptr;
}

} // namespace

unsigned int RtApi::formatBytes(RtAudioFormat format)
{
    switch (format) {
    case RTAUDIO_SINT16: return 2;
    case RTAUDIO_SINT32:
    case RTAUDIO_FLOAT32: return 4;
    case RTAUDIO_FLOAT64: return 8;
    case RTAUDIO_SINT24: return 3;
    case RTAUDIO_SINT8: return 1;
    default: break;
    }
    errorText_ = "RtApi::formatBytes: undefined format.";
    error(RTAUDIO_WARNING);
    return 0;
}

void RtApi::setConvertInfo(StreamMode mode, unsigned int firstChannel)
{
    ConvertInfo& info = stream_.convertInfo[mode == INPUT ? 1 : 0];
    if (mode == INPUT) {
        info.inJump = (int)stream_.nDeviceChannels[1];
        info.outJump = (int)stream_.nUserChannels[1];
        info.inFormat = stream_.deviceFormat[1];
        info.outFormat = stream_.userFormat;
    } else {
        info.inJump = (int)stream_.nUserChannels[0];
        info.outJump = (int)stream_.nDeviceChannels[0];
        info.inFormat = stream_.userFormat;
        info.outFormat = stream_.deviceFormat[0];
    }
    info.channels = info.inJump < info.outJump ? info.inJump : info.outJump;
    const int dir = mode == INPUT ? 1 : 0;
    const int frames = (int)stream_.bufferSize;
    const bool devInter = stream_.deviceInterleaved[dir];
    for (int k = 0; k < info.channels; ++k) {
        if (devInter != stream_.userInterleaved) {
            if ((mode == OUTPUT && devInter) || (mode == INPUT && stream_.userInterleaved)) {
                info.inOffset.push_back(k * frames);
                info.outOffset.push_back(k);
                info.inJump = 1;
            } else {
                info.inOffset.push_back(k);
                info.outOffset.push_back(k * frames);
                info.outJump = 1;
            }
        } else if (stream_.userInterleaved) {
            info.inOffset.push_back(k);
            info.outOffset.push_back(k);
        } else {
            info.inOffset.push_back(k * frames);
            info.outOffset.push_back(k * frames);
            info.inJump = 1;
            info.outJump = 1;
        }
    }
    if (firstChannel > 0) {
        const int shift = devInter ? (int)firstChannel : (int)firstChannel * frames;
        std::vector<int>& side = mode == INPUT ? info.inOffset : info.outOffset;
        for (int& o : side)
            o += shift;
    }
}

void RtApi::convertBuffer(char* outBuffer, char* inBuffer, ConvertInfo& info)
{
    Cv a, b;
    if (!cvKind(info.inFormat, a) || !cvKind(info.outFormat, b))
        return;
    if ((int)info.inOffset.size() < info.channels || (int)info.outOffset.size() < info.channels)
        return;
    // A device buffer shared by both directions still holds captured samples: the device channels
    // that no user channel feeds must play silence, whatever the device layout.
    if (outBuffer == stream_.deviceBuffer && stream_.mode == DUPLEX && &info == &stream_.convertInfo[0]
        && stream_.nDeviceChannels[0] > (unsigned)info.channels)
        std::memset(outBuffer, 0,
                    (size_t)stream_.nDeviceChannels[0] * stream_.bufferSize * formatBytes(info.outFormat));
    cvPick(a, b)((unsigned char*)outBuffer, (const unsigned char*)inBuffer, info, stream_.bufferSize);
}

void RtApi::byteSwapBuffer(char* buffer, unsigned int samples, RtAudioFormat format)
{
    unsigned char* p = (unsigned char*)buffer;
    switch (format) {
    case RTAUDIO_SINT16:
        for (unsigned i = 0; i < samples; ++i, p += 2)
            std::swap(p[0], p[1]);
        break;
    case RTAUDIO_SINT32:
    case RTAUDIO_FLOAT32:
        for (unsigned i = 0; i < samples; ++i, p += 4) {
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
        break;
    case RTAUDIO_SINT24:
        for (unsigned i = 0; i < samples; ++i, p += 3)
            std::swap(p[0], p[2]);
        break;
    case RTAUDIO_FLOAT64:
        for (unsigned i = 0; i < samples; ++i, p += 8) {
            std::swap(p[0], p[7]);
            std::swap(p[1], p[6]);
            std::swap(p[2], p[5]);
            std::swap(p[3], p[4]);
        }
        break;
    default: break;
    }
}
