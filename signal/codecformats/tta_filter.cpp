// TTA files (".tta") through our own TTA1 codec: the exported glue over kit streams and audio
// files, and the format filter record.
#include "formats/filter_open.h"
#include "tta_codec.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_tta.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using zavo::tta::Error;
using zavo::tta::FrameCoder;
using zavo::tta::Info;

namespace {

constexpr uint16_t kTtaContainer = 25;
constexpr uint16_t kTtaCoder = 100;
// Without a known stream size the seek table is read only up to this size.
constexpr size_t kMaxUnsizedTable = size_t(64) << 20;

void logFailure(const char* function, int code) {
    std::string text = zavo::tta::errorText(code);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    ZKDEBUG_Error(-1, "%s: %s", function, text.c_str());
}

float sampleScale(uint32_t bits) {
    return 1.0f / float(int64_t(1) << (bits - 1));
}

// Floats to integers of `bits`: x * 2^(bits-1) in double precision, clipped, truncated toward zero.
void toIntegers(const float* in, int32_t* out, size_t n, uint32_t bits) {
    const double scale = double(int64_t(1) << (bits - 1));
    const double hi = scale - 1, lo = -scale;
    for (size_t i = 0; i < n; ++i) {
        const double v = double(in[i]) * scale;
        out[i] = v >= hi ? int32_t(hi) : v <= lo ? int32_t(lo) : int32_t(v);
    }
}

} // namespace

struct _TTADecoder {
    _HFile* stream = nullptr;
    Info info;
    uint32_t frameLength = 0;
    std::vector<uint32_t> sizes;
    uint32_t next = 0; // next coded frame
    std::vector<uint8_t> bytes;
    std::vector<int32_t> pcm;
    uint32_t pcmPos = 0, pcmCount = 0;
    std::unique_ptr<FrameCoder> coder;
    bool ready = false;

    // Reads the header and seek table at the stream's position; throws the failure code.
    void open() {
        ready = false;
        uint8_t head[zavo::tta::kHeaderSize];
        int64_t start = ZKIO_FilePosition(stream);
        if (start < 0) throw Error{zavo::tta::kReadError};
        const int64_t size = ZKIO_FileSize(stream);
        if (ZKIO_ReadData(stream, head, 10) != 10) throw Error{zavo::tta::kFormat};
        if (std::memcmp(head, "ID3", 3) == 0) {
            int64_t length = 0;
            for (int i = 6; i < 10; ++i) {
                if (head[i] & 0x80) throw Error{zavo::tta::kCorrupt};
                length = length << 7 | head[i];
            }
            length += 10 + ((head[5] & 0x10) ? 10 : 0);
            if (size >= 0 && start + length + int64_t(zavo::tta::kHeaderSize) > size) throw Error{zavo::tta::kCorrupt};
            start += length;
        }
        if (!ZKIO_Seek(stream, start, SEEK_SET)) throw Error{zavo::tta::kSeekError};
        if (ZKIO_ReadData(stream, head, int64_t(sizeof head)) != int64_t(sizeof head))
            throw Error{zavo::tta::kFormat};
        info = zavo::tta::parseHeader(head);
        frameLength = zavo::tta::frameLength(info.rate);
        const uint32_t count = zavo::tta::frameCount(info);
        const uint64_t tableBytes = uint64_t(count) * 4 + 4;
        const int64_t tableStart = start + int64_t(sizeof head);
        if (size >= 0 ? tableStart + int64_t(tableBytes) > size : tableBytes > kMaxUnsizedTable)
            throw Error{zavo::tta::kCorrupt};
        std::vector<uint8_t> table(tableBytes);
        if (ZKIO_ReadData(stream, table.data(), int64_t(tableBytes)) != int64_t(tableBytes))
            throw Error{zavo::tta::kReadError};
        const uint8_t* crc = table.data() + tableBytes - 4;
        if (zavo::tta::crc32(table.data(), tableBytes - 4) !=
            (uint32_t(crc[0]) | uint32_t(crc[1]) << 8 | uint32_t(crc[2]) << 16 | uint32_t(crc[3]) << 24))
            throw Error{zavo::tta::kCorrupt};
        sizes.resize(count);
        const size_t bound = zavo::tta::frameBound(info);
        uint64_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = table.data() + size_t(i) * 4;
            sizes[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (sizes[i] < 4 || sizes[i] > bound) throw Error{zavo::tta::kCorrupt};
            total += sizes[i];
        }
        if (size >= 0 && tableStart + int64_t(tableBytes) + int64_t(total) > size) throw Error{zavo::tta::kCorrupt};
        coder = std::make_unique<FrameCoder>(info.channels, info.bits);
        pcm.clear();
        next = 0;
        pcmPos = pcmCount = 0;
        ready = true;
    }

    // Decodes the next coded frame into pcm; false at the end.
    bool decodeNext() {
        if (next >= sizes.size()) return false;
        const uint64_t done = uint64_t(next) * frameLength;
        const uint32_t frames = uint32_t(std::min<uint64_t>(frameLength, info.frames - done));
        if (!coder->fits(sizes[next], frames)) throw Error{zavo::tta::kCorrupt};
        if (pcm.size() < size_t(frames) * info.channels) pcm.resize(size_t(frames) * info.channels);
        bytes.resize(sizes[next]);
        if (ZKIO_ReadData(stream, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
            throw Error{zavo::tta::kReadError};
        coder->decode(bytes.data(), bytes.size(), pcm.data(), frames);
        ++next;
        pcmPos = 0;
        pcmCount = frames;
        return true;
    }
};

struct _TTAEncoder {
    _AUDIOFILE* file = nullptr;
    _HFile* stream = nullptr;
    Info info;
    uint32_t frameLength = 0;
    int64_t headerPos = 0;
    std::vector<uint32_t> sizes;
    std::vector<int32_t> pcm;
    std::vector<float> silence;
    uint32_t fill = 0;
    uint64_t taken = 0;
    std::unique_ptr<FrameCoder> coder;
    std::vector<uint8_t> bytes;
    bool failed = false;

    void put(const void* data, size_t n) {
        if (AUDIO_WriteDataEx(file, data, int64_t(n), 1) != int64_t(n)) throw Error{zavo::tta::kWriteError};
    }
    void flushFrame() {
        bytes.clear();
        coder->encode(pcm.data(), fill, bytes);
        put(bytes.data(), bytes.size());
        sizes.push_back(uint32_t(bytes.size()));
        fill = 0;
    }
    void take(const float* in, uint64_t frames) {
        const uint32_t ch = info.channels;
        while (frames > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(frames, frameLength - fill));
            int32_t* to = pcm.data() + size_t(fill) * ch;
            if (in) {
                toIntegers(in, to, size_t(n) * ch, info.bits);
                in += size_t(n) * ch;
            } else {
                std::fill(to, to + size_t(n) * ch, 0);
            }
            fill += n;
            taken += n;
            frames -= n;
            if (fill == frameLength || taken == info.frames) flushFrame();
        }
    }
    void finish() {
        if (taken < info.frames) take(nullptr, info.frames - taken);
        std::vector<uint8_t> table(sizes.size() * 4 + 4);
        for (size_t i = 0; i < sizes.size(); ++i)
            for (int b = 0; b < 4; ++b)
                table[i * 4 + size_t(b)] = uint8_t(sizes[i] >> (8 * b));
        const uint32_t crc = zavo::tta::crc32(table.data(), table.size() - 4);
        for (int b = 0; b < 4; ++b)
            table[sizes.size() * 4 + size_t(b)] = uint8_t(crc >> (8 * b));
        const int64_t end = AUDIO_FilePosition(file);
        if (end < 0 || !ZKIO_Seek(stream, headerPos + int64_t(zavo::tta::kHeaderSize), SEEK_SET))
            throw Error{zavo::tta::kSeekError};
        put(table.data(), table.size());
        if (!ZKIO_Seek(stream, end, SEEK_SET)) throw Error{zavo::tta::kSeekError};
    }
};

extern "C" {

_TTADecoder* TTADecoderNew(_HFile* stream) {
    if (!stream) {
        ZKDEBUG_Error(-1, "TTADecoderNew: no stream");
        return nullptr;
    }
    auto* d = new (std::nothrow) _TTADecoder;
    if (!d) return nullptr;
    d->stream = stream;
    try {
        d->open();
        return d;
    } catch (const Error& e) {
        logFailure("TTADecoderNew", e.code);
    } catch (const std::bad_alloc&) {
        logFailure("TTADecoderNew", zavo::tta::kMemory);
    }
    delete d;
    return nullptr;
}

_audio_format* TTADecoderFormat(_audio_format* out, _TTADecoder* decoder) {
    if (!out) return nullptr;
    if (!decoder || !decoder->ready) return AUDIO_NullFormat(out);
    std::memset(out, 0, sizeof *out);
    out->sampleRate = int(decoder->info.rate);
    out->numChannels = int16_t(decoder->info.channels);
    out->bitsPerSample = int16_t(decoder->info.bits);
    return out;
}

int64_t TTADecoderLength(_TTADecoder* decoder) {
    return decoder && decoder->ready ? int64_t(decoder->info.frames) : -1;
}

int64_t TTADecoderDecode(_TTADecoder* decoder, float* out, int64_t frames) {
    if (!decoder || !decoder->ready || !out || frames < 0) return -1;
    const uint32_t ch = decoder->info.channels;
    const float scale = sampleScale(decoder->info.bits);
    int64_t done = 0;
    try {
        while (done < frames) {
            if (decoder->pcmPos == decoder->pcmCount && !decoder->decodeNext()) break;
            const uint32_t n = uint32_t(std::min<int64_t>(decoder->pcmCount - decoder->pcmPos, frames - done));
            const int32_t* from = decoder->pcm.data() + size_t(decoder->pcmPos) * ch;
            float* to = out + size_t(done) * ch;
            for (size_t i = 0, m = size_t(n) * ch; i < m; ++i)
                to[i] = float(from[i]) * scale;
            decoder->pcmPos += n;
            done += n;
        }
    } catch (...) {
        return -1;
    }
    return done;
}

int TTADecoderReset(_TTADecoder* decoder) {
    if (!decoder || !decoder->coder) return 0;
    decoder->coder.reset();
    try {
        if (!ZKIO_Seek(decoder->stream, 0, SEEK_SET)) throw Error{zavo::tta::kSeekError};
        decoder->open();
        return 1;
    } catch (const Error& e) {
        logFailure("TTADecoderReset", e.code);
    } catch (const std::bad_alloc&) {
        logFailure("TTADecoderReset", zavo::tta::kMemory);
    }
    decoder->ready = false;
    decoder->coder.reset();
    return 0;
}

int TTADecoderDelete(_TTADecoder* decoder) {
    if (!decoder) return 0;
    const int had = decoder->coder ? 1 : 0;
    delete decoder;
    return had;
}

_TTAEncoder* TTAEncoderNew(_AUDIOFILE* file, int64_t totalFrames, _audio_format format) {
    if (!file || totalFrames < 0 || totalFrames > 2147483647) {
        ZKDEBUG_Error(-1, "TTAEncoderNew: no file or a frame count out of range");
        return nullptr;
    }
    auto* e = new (std::nothrow) _TTAEncoder;
    if (!e) return nullptr;
    try {
        e->file = file;
        e->stream = AUDIO_GetFileHandle(file);
        if (!e->stream) throw Error{zavo::tta::kCantOpen};
        e->info.format = 1;
        e->info.channels = format.numChannels > 0 ? uint32_t(format.numChannels) : 0;
        e->info.bits = format.bitsPerSample > 16 ? 24 : 16;
        e->info.rate = format.sampleRate > 0 ? uint32_t(format.sampleRate) : 0;
        e->info.frames = uint32_t(totalFrames);
        if (e->info.channels == 0 || e->info.channels > zavo::tta::kMaxChannels || e->info.rate == 0 ||
            e->info.rate > zavo::tta::kMaxRate)
            throw Error{zavo::tta::kFormat};
        e->frameLength = zavo::tta::frameLength(e->info.rate);
        e->headerPos = AUDIO_FilePosition(file);
        if (e->headerPos < 0) throw Error{zavo::tta::kSeekError};
        e->coder = std::make_unique<FrameCoder>(e->info.channels, e->info.bits);
        e->pcm.assign(size_t(e->frameLength) * e->info.channels, 0);
        uint8_t head[zavo::tta::kHeaderSize];
        zavo::tta::writeHeader(e->info, head);
        e->put(head, sizeof head);
        // The seek table is filled in at the end.
        const std::vector<uint8_t> table(size_t(zavo::tta::frameCount(e->info)) * 4 + 4, 0);
        e->put(table.data(), table.size());
        return e;
    } catch (const Error& error) {
        logFailure("TTAEncoderNew", error.code);
    } catch (const std::bad_alloc&) {
        logFailure("TTAEncoderNew", zavo::tta::kMemory);
    }
    delete e;
    return nullptr;
}

int64_t TTAEncoderEncode(_TTAEncoder* encoder, const float* in, int64_t frames) {
    if (!encoder || encoder->failed || !in || frames < 0) return -1;
    if (uint64_t(frames) > encoder->info.frames - encoder->taken) {
        ZKDEBUG_Error(-1, "TTAEncoderEncode: more frames than the header announced");
        encoder->failed = true;
        return -1;
    }
    try {
        encoder->take(in, uint64_t(frames));
        return frames;
    } catch (const Error& e) {
        logFailure("TTAEncoderEncode", e.code);
    } catch (const std::bad_alloc&) {
        logFailure("TTAEncoderEncode", zavo::tta::kMemory);
    }
    encoder->failed = true;
    return -1;
}

int TTAEncoderDelete(_TTAEncoder* encoder) {
    if (!encoder) return 0;
    bool ok = !encoder->failed;
    if (ok) {
        try {
            encoder->finish();
        } catch (const Error& e) {
            logFailure("TTAEncoderDelete", e.code);
            ok = false;
        } catch (const std::bad_alloc&) {
            logFailure("TTAEncoderDelete", zavo::tta::kMemory);
            ok = false;
        }
    }
    delete encoder;
    return ok ? 1 : 0;
}

} // extern "C"

namespace {

bool probeTta(_HFile* stream) {
    _TTADecoder* d = TTADecoderNew(stream);
    if (!d) return false;
    TTADecoderDelete(d);
    return true;
}

void* openTtaRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    if (error) *error = 0;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    _TTADecoder* d = stream ? TTADecoderNew(stream) : nullptr;
    if (!d) {
        if (error) *error = stream ? 4 : 16;
        return nullptr;
    }
    if (format) {
        _audio_format f{};
        TTADecoderFormat(&f, d);
        format->sampleRate = f.sampleRate;
        format->numChannels = f.numChannels;
        format->bitsPerSample = f.bitsPerSample;
        format->containerTag = kTtaContainer;
        format->coderTag = kTtaCoder;
    }
    return d;
}

int closeTtaRead(void* handle) {
    return TTADecoderDelete(static_cast<_TTADecoder*>(handle));
}
int64_t readTta(void* handle, float* out, int64_t frames) {
    return TTADecoderDecode(static_cast<_TTADecoder*>(handle), out, frames);
}
int rewindTta(void* handle) {
    return TTADecoderReset(static_cast<_TTADecoder*>(handle));
}
int64_t lengthTta(void* handle) {
    return TTADecoderLength(static_cast<_TTADecoder*>(handle));
}

void* openTtaWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    if (error) *error = 0;
    if (!file || !format) {
        if (error) *error = 16;
        return nullptr;
    }
    format->containerTag = kTtaContainer;
    format->coderTag = kTtaCoder;
    const int64_t total = params ? ZKSTRING_GetWord64ValueFromString(params, "numsamples", 0) : 0;
    _TTAEncoder* e = TTAEncoderNew(file, total, *format);
    if (!e) {
        if (error) *error = 4;
        return nullptr;
    }
    format->bitsPerSample = int16_t(e->info.bits);
    return e;
}

int closeTtaWrite(void* handle) {
    return TTAEncoderDelete(static_cast<_TTAEncoder*>(handle));
}
int64_t writeTta(void* handle, const float* in, int64_t frames) {
    return TTAEncoderEncode(static_cast<_TTAEncoder*>(handle), in, frames);
}

const _sAUDIOFormatTag kTtaTags[] = {
    {"TTA", kTtaContainer, kTtaCoder, "TTA Decoder", 0x3f3fff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"TTA", kTtaContainer, kTtaCoder, "TTA Encoder", 0x3f3fff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter TTAFormatFilter = {
    "TTA (The True Audio Lossless Compressor)",
    "Filtro para leitura e escrita de arquivos no formato tta (.tta) - TTA Lossless Audio Compression.",
    "TTA File (*.tta)|*.tta",
    "TTA File (*.tta)",
    "|tta|",
    nullptr,
    nullptr,
    kTtaTags,
    2,
    0x00010000,
    8192,
    0x3f3fff92,
    0x33,
    nullptr,
    nullptr,
    probeTta,
    openTtaRead,
    closeTtaRead,
    nullptr,
    readTta,
    nullptr,
    rewindTta,
    lengthTta,
    nullptr,
    nullptr,
    openTtaWrite,
    nullptr,
    closeTtaWrite,
    nullptr,
    writeTta,
    nullptr};

} // extern "C"
