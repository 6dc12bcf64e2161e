// Character-set conversions written out by hand for the fixed pairs, iconv for the rest.
#include "zavokit/zk_conv.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Bounded byte writer that always keeps room for a terminator of termBytes zero bytes.
class Sink {
  public:
    Sink(void* out, int size, int termBytes)
        : out_(static_cast<unsigned char*>(out)), size_(size), term_(termBytes) {}
    bool put(unsigned char b) {
        if (n_ + 1 + term_ > size_) return false;
        out_[n_++] = b;
        return true;
    }
    bool putUtf8(uint32_t cp) {
        if (cp < 0x80) return put(static_cast<unsigned char>(cp));
        if (cp < 0x800)
            return put(static_cast<unsigned char>(0xC0 | (cp >> 6))) &&
                   put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        if (cp < 0x10000)
            return put(static_cast<unsigned char>(0xE0 | (cp >> 12))) &&
                   put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F))) &&
                   put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        return put(static_cast<unsigned char>(0xF0 | (cp >> 18))) &&
               put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F))) &&
               put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F))) &&
               put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
    bool putUnitLE(uint32_t unit) {
        return put(static_cast<unsigned char>(unit & 0xFF)) && put(static_cast<unsigned char>(unit >> 8));
    }
    bool putUtf16LE(uint32_t cp) {
        if (cp < 0x10000) return putUnitLE(cp);
        cp -= 0x10000;
        return putUnitLE(0xD800 | (cp >> 10)) && putUnitLE(0xDC00 | (cp & 0x3FF));
    }
    int finish() {
        for (int i = 0; i < term_; ++i)
            out_[n_ + i] = 0;
        return n_;
    }
    int fail() {
        for (int i = 0; i < term_ && i < size_; ++i)
            out_[i] = 0;
        return 0;
    }

  private:
    unsigned char* out_;
    int size_;
    int term_;
    int n_ = 0;
};

// Next code point of well-formed UTF-8, or -1.
long nextUtf8(const unsigned char*& p) {
    unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    int extra;
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    p += extra + 1;
    return static_cast<long>(cp);
}

int utf16ToUtf8(const unsigned char* in, int units, bool bigEndian, char* out, int size) {
    Sink sink(out, size, 1);
    auto unitAt = [&](int i) -> uint32_t {
        return bigEndian ? (uint32_t{in[2 * i]} << 8) | in[2 * i + 1]
                         : (uint32_t{in[2 * i + 1]} << 8) | in[2 * i];
    };
    for (int i = 0; i < units; ++i) {
        uint32_t u = unitAt(i);
        if (u == 0) break;
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 &&
            unitAt(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (!sink.putUtf8(cp)) return sink.fail();
    }
    return sink.finish();
}

int utf8ToUtf16LE(const char* in, void* out, int size, bool withMark) {
    if (!in || !out || size <= 0) return 0;
    Sink sink(out, size, 2);
    if (size < 2) return sink.fail();
    if (withMark && !(sink.put(0xFF) && sink.put(0xFE))) return sink.fail();
    for (auto* p = reinterpret_cast<const unsigned char*>(in); *p;) {
        long cp = nextUtf8(p);
        if (cp < 0 || !sink.putUtf16LE(static_cast<uint32_t>(cp))) return sink.fail();
    }
    return sink.finish();
}

} // namespace

struct _ZKICONV_CTX {
    iconv_t cd;
    std::mutex mutex;
};

extern "C" {

char* ZKSTRING_DuplicateString(_ZKMEMDESCR* descr, const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    void* copy = descr ? ZKMEM_NewEx(descr, static_cast<int64_t>(n), 0) : std::malloc(n);
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    return static_cast<char*>(copy);
}

int ZKCONV_Latin1ToUtf8(const char* in, char* out, int size) {
    if (!in || !out || size <= 0) return 0;
    Sink sink(out, size, 1);
    for (auto* p = reinterpret_cast<const unsigned char*>(in); *p; ++p)
        if (!sink.putUtf8(*p)) return sink.fail();
    return sink.finish();
}

int ZKCONV_Utf8ToLatin1(const char* in, char* out, int size) {
    if (!in || !out || size <= 0) return 0;
    Sink sink(out, size, 1);
    for (auto* p = reinterpret_cast<const unsigned char*>(in); *p;) {
        long cp = nextUtf8(p);
        if (cp < 0 || cp > 0xFF || !sink.put(static_cast<unsigned char>(cp))) return sink.fail();
    }
    return sink.finish();
}

int ZKCONV_Utf16ToUtf8(const void* in, int units, char* out, int size) {
    if (!in || !out || size <= 0 || units < 0) return 0;
    auto* bytes = static_cast<const unsigned char*>(in);
    bool bigEndian = true;
    if (units > 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes += 2, --units;
    } else if (units > 0 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bytes += 2, --units;
    }
    return utf16ToUtf8(bytes, units, bigEndian, out, size);
}

int ZKCONV_Utf8ToUtf16(const char* in, void* out, int size) {
    return utf8ToUtf16LE(in, out, size, true);
}

int ZKCONV_Utf16LEToUtf8(const void* in, int units, char* out, int size) {
    if (!in || !out || size <= 0 || units < 0) return 0;
    return utf16ToUtf8(static_cast<const unsigned char*>(in), units, false, out, size);
}

int ZKCONV_Utf8ToUtf16LE(const char* in, void* out, int size) {
    return utf8ToUtf16LE(in, out, size, false);
}

bool ZKCONV_ValidateUTF8(const char* text) {
    if (!text) return false;
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p;)
        if (nextUtf8(p) < 0) return false;
    return true;
}

_ZKICONV_CTX* ZKICONV_CTX_Create(const char* from, const char* to) {
    if (!from || !to) return nullptr;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto* ctx = new (std::nothrow) _ZKICONV_CTX;
    if (!ctx) {
        iconv_close(cd);
        return nullptr;
    }
    ctx->cd = cd;
    return ctx;
}

int64_t ZKICONV_CTX_Convert(_ZKICONV_CTX* ctx, const void* in, int64_t inBytes, void* out, int64_t outBytes) {
    if (!ctx || (!in && inBytes > 0) || !out || inBytes < 0 || outBytes < 0) return -1;
    std::lock_guard lock(ctx->mutex);
    iconv(ctx->cd, nullptr, nullptr, nullptr, nullptr); // fresh shift state for every call
    char* src = const_cast<char*>(static_cast<const char*>(in));
    char* dst = static_cast<char*>(out);
    size_t srcLeft = static_cast<size_t>(inBytes);
    size_t dstLeft = static_cast<size_t>(outBytes);
    if (iconv(ctx->cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
    if (iconv(ctx->cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return -1;
    return outBytes - static_cast<int64_t>(dstLeft);
}

void ZKICONV_CTX_Destroy(_ZKICONV_CTX* ctx) {
    if (!ctx) return;
    iconv_close(ctx->cd);
    delete ctx;
}

} // extern "C"
