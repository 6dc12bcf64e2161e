// Fixed-point DTMF detection at 8000 Hz, the signal scan over every active channel, and the
// region-producing effects DECDTMF and ADDREGION.
#include "effects/fx_common.h"
#include "effects/g191_basicops.h"

#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_signaledit.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace zavo::signal::g191;

struct _AUDIODTMFDETECTOR {
    Word16 enabled = 1;
    Word32 levelSum = 0;
    Word16 delay[31] = {}; // a ring: delay[head] is the oldest sample
    int head = 0;
    Word16 s0[16] = {}, s1[16] = {}; // newest and previous state of each filter
    Word16 counter = 187;
    char previous = 0, before = 0;
};

namespace {

constexpr Word16 kCoef[16] = {27906, 26802, 25597, 24295, 19057, 16529, 12945, 9166,
                              15036, 11287, 7363,  3323,  -10805, -16384, -22153, -27440};
constexpr char kDigits[] = "123A456B789C*0#D";

// t and l of the Goertzel power of one filter (power = t - l / 2, scaled).
void powerTerms(Word16 s0, Word16 s1, Word16 k, Word32& t, Word32& l) {
    const Word16 f = extract_h(L_add(L_shl(-32768, 15), L_shr(L_deposit_h(k), 1)));
    const Word16 g = extract_h(L_mult(s1, f));
    l = L_mult(s0, g);
    const Word16 o = extract_h(L_abs(L_sub(L_shr(L_deposit_h(s1), 1), L_shr(L_deposit_h(s0), 1))));
    t = L_shr(L_mult(o, o), 1);
}

char evaluateBlock(_AUDIODTMFDETECTOR* d) {
    Word16 e[8];
    for (int k = 0; k < 8; ++k) {
        Word32 t, l;
        powerTerms(d->s0[k], d->s1[k], kCoef[k], t, l);
        e[k] = extract_h(L_shl(L_sub(t, L_shr(l, 1)), 1));
    }
    int r = 0, q = 4;
    for (int k = 1; k < 4; ++k)
        if (e[k] > e[r]) r = k;
    for (int k = 5; k < 8; ++k)
        if (e[k] > e[q]) q = k;
    q -= 4;
    const Word16 er = e[r], ec = e[4 + q];
    bool ok = er >= 256 && ec >= 256;
    if (ok) {
        const Word16 lo = er < ec ? er : ec, hi = er < ec ? ec : er;
        ok = L_mult(lo, 6) >= hi;
    }
    if (ok) {
        int rows = 0, cols = 0;
        for (int k = 0; k < 4; ++k) rows += L_sub(L_mult(683, er), L_shl(e[k], 12)) <= 0;
        for (int k = 4; k < 8; ++k) cols += L_sub(L_mult(683, ec), L_shl(e[k], 12)) <= 0;
        ok = rows == 1 && cols == 1;
    }
    if (ok) {
        Word32 t, l;
        powerTerms(d->s0[8 + r], d->s1[8 + r], kCoef[8 + r], t, l);
        ok = L_sub(t, L_shr(l, 1)) < L_shr(L_mult(4095, er), 1);
        if (ok) {
            powerTerms(d->s0[12 + q], d->s1[12 + q], kCoef[12 + q], t, l);
            ok = L_sub(t, L_shr(l, 1)) < L_shr(L_mult(2048, ec), 1);
        }
    }
    char reported = 0;
    if (ok) {
        const char digit = kDigits[4 * r + q];
        if (digit == d->previous && digit != d->before) reported = digit;
        d->before = d->previous;
        d->previous = digit;
    } else {
        d->previous = d->before = 0;
    }
    d->counter = 187;
    std::memset(d->s0, 0, sizeof d->s0);
    std::memset(d->s1, 0, sizeof d->s1);
    return reported;
}

// The saturating Goertzel step of every filter over n samples, in 64 bits with a clamp after each
// of its three additions (2 s0 K never overflows: no coefficient is -32768). Vectorised where the
// processor allows; the results are the same bit for bit.
__attribute__((target_clones("avx2", "default"))) void goertzelRun(Word16* s0, Word16* s1, const int16_t* x,
                                                                    int n) {
    int64_t a[16], b[16];
    for (int f = 0; f < 16; ++f) a[f] = s0[f], b[f] = s1[f];
    for (int i = 0; i < n; ++i) {
        const int64_t X = int64_t(x[i]) * 4096;
        for (int f = 0; f < 16; ++f) {
            const int64_t m = 2 * a[f] * kCoef[f];
            int64_t acc = std::clamp<int64_t>(X - b[f] * 65536, kMin32, kMax32);
            acc = std::clamp<int64_t>(acc + m, kMin32, kMax32);
            acc = std::clamp<int64_t>(acc + m, kMin32, kMax32);
            b[f] = a[f];
            a[f] = acc >> 16;
        }
    }
    for (int f = 0; f < 16; ++f) s0[f] = Word16(a[f]), s1[f] = Word16(b[f]);
}

} // namespace

extern "C" {

_AUDIODTMFDETECTOR* AUDIODTMF_CreateDetector(void) {
    return new (std::nothrow) _AUDIODTMFDETECTOR;
}

void AUDIODTMF_DestroyDetector(_AUDIODTMFDETECTOR* d) {
    delete d;
}

char AUDIODTMF_Detect(_AUDIODTMFDETECTOR* d, int16_t* x, int count) {
    if (!d || !x || count <= 0) return 0;
    if (d->enabled) {
        for (int i = 0; i < count; ++i) {
            const Word16 oldest = d->delay[d->head];
            d->levelSum = L_sub(L_add(d->levelSum, L_deposit_l(abs_s(x[i]))), L_deposit_l(abs_s(oldest)));
            d->delay[d->head] = x[i];
            d->head = d->head == 30 ? 0 : d->head + 1;
            const Word32 c = L_mult(extract_h(L_shl(d->levelSum, 12)), 23170);
            Word16 out = oldest;
            if (L_sub(c, L_deposit_h(2560)) > 0) out = extract_h(L_mult(div_s(2560, extract_h(c)), oldest));
            x[i] = out;
        }
    }
    char last = 0;
    for (int i = 0; i < count;) {
        // Samples up to the end of the block run without a decision in between.
        const int n = std::min(count - i, int(d->counter) + 1);
        goertzelRun(d->s0, d->s1, x + i, n);
        i += n;
        d->counter = Word16(d->counter - n);
        if (d->counter < 0)
            if (const char digit = evaluateBlock(d)) last = digit;
    }
    return last;
}

ReturnStatus AUDIOSIGNAL_DetectDtmf(_AUDIOSIGNAL* signal, int64_t begin, int64_t end, char* text, int size) {
    if (!signal || !text || begin < 0 || end < begin) return 0;
    const int64_t length = AUDIOSIGNAL_NumFrames(signal);
    if (begin > length || end > length) return 0;
    try {
        _AUDIOSIGNAL* scanned = signal;
        _AUDIOSIGNAL* converted = nullptr;
        if (AUDIOSIGNAL_SampleRate(signal) != 8000) {
            _AUDIOSIGNAL* copy = AUDIOSIGNAL_CopyEx(signal, nullptr, AUDIOEDIT_SILENT | AUDIOEDIT_NOREGIONS |
                                                                         AUDIOEDIT_NOMETADATA, begin, end);
            if (!copy) return 0;
            _audio_format f;
            AUDIO_FormatEx(&f, 8000, AUDIOSIGNAL_NumChannels(copy), 16);
            int32_t error = 0;
            converted = AUDIOSIGNAL_CompatibleFormatSignalEx2(copy, 0, &error, f);
            AUDIOSIGNAL_Destroy(copy);
            if (!converted) return 0;
            scanned = converted;
            begin = 0;
            end = AUDIOSIGNAL_NumFrames(converted);
        }
        auto finish = [&](int kind, ReturnStatus result) {
            if (converted) AUDIOSIGNAL_Destroy(converted);
            ZKNOTIFY_DispatcherSendEvent(AUDIOSIGNAL_GetDispatcher(signal), 0, kind, nullptr, nullptr);
            return result;
        };
        const int64_t total = (end - begin) * AUDIOSIGNAL_NumActiveChannels(scanned);
        const int64_t step = AUDIO_EvalIdealNotifyStep(total);
        const uint64_t id = ZKNOTIFY_GetUniqID();
        (void)id;
        if (!ZKNOTIFY_DispatcherSendEvent(AUDIOSIGNAL_GetDispatcher(signal), 0, AUDIOSIGNAL_NOTIFY_START,
                                          AUDIOSIGNAL_GetParent(signal), nullptr))
            return finish(AUDIOSIGNAL_NOTIFY_INTERRUPT, 0);
        if (AUDIOSIGNAL_NumActiveChannels(scanned) < 1) return finish(AUDIOSIGNAL_NOTIFY_FAIL, 0);
        if (size > 0) std::memset(text, 0, size_t(size));
        int written = 0;
        auto append = [&](char c) {
            if (written < size) text[written++] = c;
        };
        int64_t processed = 0, lastReport = 0;
        bool interrupted = false;
        const int channels = AUDIOSIGNAL_NumChannels(scanned);
        for (int ch = 0; ch < channels && !interrupted; ++ch) {
            if (!AUDIOSIGNAL_ChannelActive(scanned, ch)) continue;
            _AUDIODTMFDETECTOR* det = AUDIODTMF_CreateDetector();
            if (!det) return finish(AUDIOSIGNAL_NOTIFY_FAIL, 0);
            int16_t piece[256];
            for (int64_t p = begin; p < end; p += 256) {
                const int n = int(std::min<int64_t>(256, end - p));
                std::memset(piece, 0, sizeof piece);
                AUDIOSIGNAL_GetChannelSamples16Ex(scanned, ch, p, piece, n, true);
                if (const char digit = AUDIODTMF_Detect(det, piece, n)) append(digit);
                processed += n;
                if (processed - lastReport > step) {
                    lastReport = processed;
                    if (!ZKNOTIFY_DispatcherSendEvent(AUDIOSIGNAL_GetDispatcher(signal), 0,
                                                      AUDIOSIGNAL_NOTIFY_PROGRESS, &processed,
                                                      const_cast<int64_t*>(&total))) {
                        interrupted = true;
                        break;
                    }
                }
            }
            AUDIODTMF_DestroyDetector(det);
            append(' ');
        }
        if (written > 0) text[written - 1] = 0;
        return interrupted ? finish(AUDIOSIGNAL_NOTIFY_INTERRUPT, 0) : finish(AUDIOSIGNAL_NOTIFY_END, 1);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_DetectDtmf: out of memory");
        return 0;
    }
}

} // extern "C"

// ---- DECDTMF -------------------------------------------------------------------------------------

namespace {

using zavo::signal::fx::deleteInstance;
using zavo::signal::fx::describeEffect;
using zavo::signal::fx::newInstance;

constexpr int kMaxDigits = 256;

struct DtmfFx {
    _ZKMEMDESCR* memory;
    _AUDIODTMFDETECTOR* detector;
    _audio_format format;
    char digits[kMaxDigits + 1]; // room for every digit plus the terminator
    int count;
    int64_t framesBefore;
    int64_t framesAnalysed;
};

void* dtmfCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char*) {
    if (!format || format->sampleRate != 8000 || format->numChannels != 1) return nullptr;
    auto* s = newInstance<DtmfFx>();
    if (!s) return nullptr;
    s->format = *format;
    s->detector = AUDIODTMF_CreateDetector();
    if (!s->detector) {
        deleteInstance(s);
        return nullptr;
    }
    return s;
}

int dtmfAnalyze(void* handle, const float* in, int64_t* frames) {
    auto* s = static_cast<DtmfFx*>(handle);
    if (!s || !s->detector || !frames) return 0;
    const int64_t total = *frames;
    if (total > 0 && !in) return 0;
    int16_t piece[256];
    for (int64_t p = 0; p < total; p += 256) {
        const int n = int(std::min<int64_t>(256, total - p));
        AUDIO_IEEEFloatToWord16(in + p, piece, n);
        const char digit = AUDIODTMF_Detect(s->detector, piece, n);
        if (digit && s->count < kMaxDigits) s->digits[s->count++] = digit;
    }
    s->framesAnalysed += std::max<int64_t>(total, 0);
    return 1;
}

bool dtmfStart(void* handle) {
    auto* s = static_cast<DtmfFx*>(handle);
    return s && s->detector;
}

_AUDIOREGION* dtmfGetRegion(void* handle) {
    auto* s = static_cast<DtmfFx*>(handle);
    if (!s || s->framesAnalysed <= 0 || s->count == 0) return nullptr;
    _AUDIOREGION* r =
        AUDIOREGION_CreateEx2(s->digits, s->digits, nullptr, 0, AUDIO_Sample2Time(&s->format, s->framesAnalysed));
    if (r) AUDIOREGION_SetBegin(r, AUDIO_Sample2Time(&s->format, s->framesBefore));
    s->framesBefore += s->framesAnalysed;
    s->framesAnalysed = 0;
    std::memset(s->digits, 0, sizeof s->digits);
    s->count = 0;
    return r;
}

int dtmfDestroy(void* handle) {
    auto* s = static_cast<DtmfFx*>(handle);
    if (!s) return 0;
    AUDIODTMF_DestroyDetector(s->detector);
    return deleteInstance(s);
}

constexpr _AUDIOEFFECTFILTER dtmfDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("DTMF Detector", "DECDTMF", "DTMF Tones Detector", 8192, 0x3b240000u,
                                          AUDIOFX_FLAG_REGIONS | AUDIOFX_FLAG_SYNCHRONOUS);
    d.Create = dtmfCreate;
    d.Analyze = dtmfAnalyze;
    d.Destroy = dtmfDestroy;
    d.Start = dtmfStart;
    d.GetRegion = dtmfGetRegion;
    return d;
}

// ---- ADDREGION -----------------------------------------------------------------------------------

// Percent-encoded texts ("%2C" for a comma) decoded; malformed escapes stay as written.
std::string decodeText(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() + 0 && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(char(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

struct AddRegionFx {
    double begin = 0, duration = 0;
    std::string label, comment;
};

std::string textParam(const char* params, const char* key) {
    const int n = params ? ZKSTRING_GetStringLengthFromString(params, key) : -1;
    if (n <= 0) return {};
    std::vector<char> buf(size_t(n) + 1);
    ZKSTRING_GetStringValueFromString(params, key, "", buf.data(), n + 1);
    return decodeText(buf.data());
}

void* addRegionCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    try {
        auto* s = new AddRegionFx;
        s->label = textParam(params, "label");
        s->comment = textParam(params, "comment");
        if (params) {
            s->begin = ZKSTRING_GetDoubleValueFromString(params, "begin", 0.0);
            s->duration = ZKSTRING_GetDoubleValueFromString(params, "duration", 0.0);
        }
        return s;
    } catch (...) {
        return nullptr;
    }
}

bool addRegionStart(void* handle) {
    return handle != nullptr;
}

_AUDIOREGION* addRegionGetRegion(void* handle) {
    auto* s = static_cast<AddRegionFx*>(handle);
    if (!s || !(s->duration > 0) || !std::isfinite(s->duration)) return nullptr;
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(s->label.c_str(), s->comment.c_str(), nullptr, 0, s->duration);
    if (r) AUDIOREGION_SetBegin(r, std::isfinite(s->begin) ? s->begin : 0.0);
    s->duration = 0;
    return r;
}

int addRegionDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<AddRegionFx*>(handle);
    return 1;
}

constexpr _AUDIOEFFECTFILTER addRegionDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Add Region", "ADDREGION", "Add region effect filter", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_REGIONS | AUDIOFX_FLAG_SYNCHRONOUS);
    d.Create = addRegionCreate;
    d.Destroy = addRegionDestroy;
    d.Start = addRegionStart;
    d.GetRegion = addRegionGetRegion;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER DetectDtmfEffect = dtmfDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER AddRegionEffect = addRegionDescriptor();
