// Block-coded WAVE files (IMA and MS ADPCM, GSM 06.10, G.721, A-law and mu-law) and the
// headerless forms of the block codings. Headers go straight to the stream; coded bytes move
// through the audio file's I/O buffer. The header walk honours the RIFF pad byte.
#include "formats/filter_open.h"
#include "formats/raw_pcm_kernels.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_g72x.h"
#include "zavosignal/audio_wav.h"

extern "C" {
#include <gsm.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;
using CodedLayout = zavo::signal::rawpcm::Layout;

enum class Coding { Ima, MsAdpcm, Gsm, G721, XLaw };

constexpr uint32_t kCodedRIFF = AUDIOWAV_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kCodedWAVE = AUDIOWAV_FOURCC('W', 'A', 'V', 'E');
constexpr uint32_t kCodedFmt = AUDIOWAV_FOURCC('f', 'm', 't', ' ');
constexpr uint32_t kCodedFact = AUDIOWAV_FOURCC('f', 'a', 'c', 't');
constexpr uint32_t kCodedData = AUDIOWAV_FOURCC('d', 'a', 't', 'a');
constexpr int kMaxCodedChannels = 32;
constexpr int kG721Bits = 4;

uint16_t codedRd16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t codedRd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void codedWr16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void codedWr32(uint8_t* p, uint32_t v) {
    codedWr16(p, v), codedWr16(p + 2, v >> 16);
}

// ---- The header walk ----

struct CodedHeader {
    uint32_t riffSize = 0;
    std::vector<uint8_t> fmt; // the whole fmt payload (bounded by the file)
    bool hasFact = false;
    uint32_t fact = 0;
    int64_t dataStart = 0;
    int64_t dataSize = 0;
};

// Next chunk header; an odd position skips a zero pad byte first.
bool codedChunk(_HFile* s, uint32_t* id, uint32_t* size) {
    if (ZKIO_FilePosition(s) & 1) {
        uint8_t pad = 0;
        if (ZKIO_ReadData(s, &pad, 1) != 1) return false;
        if (pad != 0 && !ZKIO_Seek(s, -1, 1)) return false;
    }
    uint8_t h[8];
    if (ZKIO_ReadData(s, h, 8) != 8) return false;
    *id = codedRd32(h), *size = codedRd32(h + 4);
    return true;
}

// "RIFF"/"WAVE", the fmt payload and the data chunk. Answers the message of the failure or null.
const char* walkCodedHeader(_HFile* s, CodedHeader& h, bool needFact = false, bool* factMissing = nullptr) {
    uint8_t top[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, top, 8) != 8 || codedRd32(top) != kCodedRIFF) return "RIFF TAG NOT FOUND";
    h.riffSize = codedRd32(top + 4);
    if (ZKIO_ReadData(s, top + 8, 4) != 4 || codedRd32(top + 8) != kCodedWAVE) return "WAVE TAG NOT FOUND";
    const int64_t fileSize = ZKIO_FileSize(s);
    uint32_t id = 0, size = 0;
    for (;;) {
        if (!codedChunk(s, &id, &size)) return "fmt_ TAG NOT FOUND";
        if (id == kCodedFmt) break;
        if (!ZKIO_Seek(s, size, 1)) return "fmt_ TAG NOT FOUND";
    }
    const int64_t at = ZKIO_FilePosition(s);
    if (fileSize >= 0 && at + int64_t(size) > fileSize) return "HEADER TOO SMALL";
    h.fmt.resize(size);
    if (size && ZKIO_ReadData(s, h.fmt.data(), size) != int64_t(size)) return "HEADER TOO SMALL";
    bool sawFact = false;
    for (;;) {
        if (!codedChunk(s, &id, &size)) return needFact && !sawFact ? "fact TAG NOT FOUND" : "data TAG NOT FOUND";
        if (id == kCodedData) break;
        if (id == kCodedFact) {
            sawFact = true;
            if (size == 4) {
                uint8_t v[4];
                if (ZKIO_ReadData(s, v, 4) != 4) return "data TAG NOT FOUND";
                h.hasFact = true, h.fact = codedRd32(v);
                continue;
            }
        }
        if (!ZKIO_Seek(s, size, 1)) return "data TAG NOT FOUND";
    }
    if (factMissing) *factMissing = !h.hasFact;
    h.dataStart = ZKIO_FilePosition(s);
    int64_t dataSize = size;
    if (h.riffSize == 0) dataSize = AUDIOWAV_CheckAndFixDataChunkSize(s, size);
    // Never past the end of the file.
    if (fileSize >= 0) dataSize = std::clamp<int64_t>(dataSize, 0, std::max<int64_t>(0, fileSize - h.dataStart));
    h.dataSize = dataSize;
    if (!ZKIO_Seek(s, h.dataStart, 0)) return "data TAG NOT FOUND";
    return nullptr;
}

// The format tag (and channels) of a WAVE stream's fmt chunk.
bool probeCodedTag(_HFile* s, uint16_t* tag, uint16_t* channels) {
    uint8_t top[12];
    if (ZKIO_ReadData(s, top, 12) != 12 || codedRd32(top) != kCodedRIFF || codedRd32(top + 8) != kCodedWAVE) return false;
    uint32_t id = 0, size = 0;
    while (codedChunk(s, &id, &size)) {
        if (id == kCodedFmt) {
            uint8_t f[4];
            if (size < 4 || ZKIO_ReadData(s, f, 4) != 4) return false;
            *tag = codedRd16(f), *channels = codedRd16(f + 2);
            return true;
        }
        if (!ZKIO_Seek(s, size, 1)) return false;
    }
    return false;
}

// ---- Reading ----

struct CodedReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    Coding coding = Coding::Ima;
    bool raw = false;
    int channels = 1;
    int rate = 8000;
    int bits = 4;         // IMA code width
    int64_t blockBytes = 0;
    int64_t framesPerBlock = 0;
    int64_t total = 0;
    int64_t current = 0;
    int64_t dataStart = 0;
    int numCoefs = 7;
    int16_t coefs[16][2]{};
    CodedLayout xlaw = CodedLayout::None;
    gsm gsmState = nullptr;
    g72x_block_state* g721 = nullptr;
    std::vector<int16_t> pcm;
    std::vector<float> kept;
    std::vector<uint8_t> tail;
    int64_t keptAt = 0, keptCount = 0; // frames
    bool decodeFailed = false;

    CodedReader() = default;
    CodedReader(const CodedReader&) = delete;
    CodedReader& operator=(const CodedReader&) = delete;
    ~CodedReader() {
        if (gsmState) gsm_destroy(gsmState);
        if (g721) g72x_destroy(g721);
    }

    bool newG721() {
        if (g721) g72x_destroy(g721);
        int bb = 0, n = 0;
        g721 = g72x_reader_init(kG721Bits, &bb, &n);
        return g721 != nullptr;
    }

    bool prepare() {
        if (blockBytes <= 0 || framesPerBlock <= 0) return false;
        pcm.assign(size_t(framesPerBlock * channels), 0);
        kept.assign(size_t(framesPerBlock * channels), 0.0f);
        tail.assign(size_t(blockBytes), 0);
        keptAt = keptCount = 0;
        return true;
    }

    // One block into framesPerBlock interleaved floats.
    bool decode(const uint8_t* block, float* out) {
        constexpr float k = 1.0f / 32768.0f;
        switch (coding) {
        case Coding::XLaw:
            zavo::signal::rawpcm::decodeSamples(xlaw, block, out, channels);
            return true;
        case Coding::Ima:
            if (bits == 4)
                ImaBlockExpandI(channels, block, pcm.data(), int(framesPerBlock));
            else
                IMAXQ_DecodeBlock(pcm.data(), block, int(blockBytes), channels, bits);
            break;
        case Coding::MsAdpcm:
            ms_adpcm_block_expand_i(unsigned(channels), numCoefs, coefs, block, pcm.data(), unsigned(framesPerBlock));
            break;
        case Coding::Gsm: {
            // Both forms hold the second frame 33 bytes in.
            if (gsm_decode(gsmState, const_cast<uint8_t*>(block), pcm.data()) < 0 ||
                gsm_decode(gsmState, const_cast<uint8_t*>(block) + 33, pcm.data() + 160) < 0) {
                report("GSM DECODER ERROR");
                decodeFailed = true;
                return false;
            }
            break;
        }
        case Coding::G721:
            g72x_decode_block(g721, block, pcm.data());
            break;
        }
        const int64_t n = framesPerBlock * channels;
        for (int64_t i = 0; i < n; ++i)
            out[i] = float(pcm[size_t(i)]) * k;
        return true;
    }

    int64_t takeKept(float* out, int64_t frames) {
        const int64_t n = std::min(frames, keptCount - keptAt);
        if (n <= 0) return 0;
        if (out) std::copy_n(kept.data() + keptAt * channels, n * channels, out);
        keptAt += n;
        return n;
    }

    int64_t read(float* out, int64_t frames) {
        const int64_t want = std::min(frames, total - current);
        if (want <= 0) return 0;
        int64_t done = takeKept(out, want);
        const int64_t perLock = std::max<int64_t>(
            1, std::min<int64_t>(SAFEBUFFER_MaxRdWrSize(buffer) / blockBytes, 65536 / (framesPerBlock * channels) + 1));
        while (done < want && !decodeFailed) {
            const int64_t blocks = std::min(perLock, (want - done + framesPerBlock - 1) / framesPerBlock);
            int64_t available = 0;
            const auto* data =
                static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, blocks * blockBytes, &available));
            if (!data) break;
            int64_t whole = std::min(blocks, available / blockBytes);
            int64_t used = whole * blockBytes;
            const bool partial = whole == 0 && available > 0;
            if (whole == 0 && !partial) {
                SAFEBUFFER_ReleaseBufferRead(buffer, 0);
                break;
            }
            for (int64_t b = 0; b < whole && done < want; ++b) {
                const uint8_t* block = data + b * blockBytes;
                if (want - done >= framesPerBlock && out) {
                    if (!decode(block, out + done * channels)) break;
                    done += framesPerBlock;
                } else {
                    if (!decode(block, kept.data())) break;
                    keptAt = 0, keptCount = framesPerBlock;
                    done += takeKept(out ? out + done * channels : nullptr, want - done);
                }
            }
            if (partial) {
                // A cut last block: its bytes in a zeroed block of full size.
                std::fill(tail.begin(), tail.end(), uint8_t(0));
                std::memcpy(tail.data(), data, size_t(available));
                used = available;
                if (decode(tail.data(), kept.data())) {
                    keptAt = 0, keptCount = framesPerBlock;
                    done += takeKept(out ? out + done * channels : nullptr, want - done);
                }
                SAFEBUFFER_ReleaseBufferRead(buffer, used);
                break;
            }
            SAFEBUFFER_ReleaseBufferRead(buffer, used);
            if (whole < blocks) break;
        }
        current += done;
        if (decodeFailed) return 0;
        return done;
    }

    bool seek(int64_t frame) {
        if (frame < 0 || frame >= total) return false;
        keptAt = keptCount = 0;
        const int64_t block = frame / framesPerBlock;
        const int64_t skip = frame % framesPerBlock;
        if (coding == Coding::G721) {
            // The codes carry state from block to block: decode from the start.
            if (!newG721() || !ZKIO_Seek(stream, dataStart, 0)) return false;
            for (int64_t b = 0; b < block; ++b) {
                if (ZKIO_ReadData(stream, tail.data(), blockBytes) != blockBytes) return false;
                g72x_decode_block(g721, tail.data(), pcm.data());
            }
        } else if (!ZKIO_Seek(stream, dataStart + block * blockBytes, 0)) {
            return false;
        }
        if (skip > 0) {
            if (ZKIO_ReadData(stream, tail.data(), blockBytes) != blockBytes) return false;
            if (!decode(tail.data(), kept.data())) return false;
            keptAt = skip, keptCount = framesPerBlock;
        }
        current = frame;
        return true;
    }
};

CodedReader* codedBegin(OpenAttempt<CodedReader>& attempt, _AUDIOFILE* file, int missingCode) {
    CodedReader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return static_cast<CodedReader*>(attempt.fail("INVALID FILE HANDLE", missingCode));
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return static_cast<CodedReader*>(attempt.fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER));
    return r;
}

// Total frames: the fact value when it lies within tolerance below the data's count.
int64_t reconcile(const CodedHeader& h, int64_t dataFrames, int64_t tolerance) {
    if (h.hasFact && int64_t(h.fact) <= dataFrames && dataFrames - int64_t(h.fact) <= tolerance) return h.fact;
    return dataFrames;
}

void fileFormat(_audio_format* format, const CodedReader& r, int container, int coder) {
    _audio_format f = *format;
    f.containerTag = uint16_t(container);
    f.coderTag = uint16_t(coder);
    f.bitsPerSample = 16;
    f.sampleRate = r.rate;
    f.numChannels = int16_t(r.channels);
    f.channelMask = 0;
    f.formatParams = nullptr;
    *format = f;
}

int imaGeometry(CodedReader& r, int blockAlign, int spb) {
    if (r.bits == 4) {
        if (spb <= 0) spb = int(ImaSamplesIn(0, uint16_t(r.channels), uint16_t(blockAlign), 0));
        if (spb <= 0 || int64_t(ImaBytesPerBlock(uint16_t(r.channels), uint16_t(spb))) > blockAlign) return 0;
    } else {
        spb = IMAXQ_BlockSizeToSamples(blockAlign, r.channels, r.bits);
    }
    r.blockBytes = blockAlign, r.framesPerBlock = spb;
    return spb > 0;
}

void* waveCodedOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                        int* error, Coding coding) {
    OpenAttempt<CodedReader> attempt(error);
    CodedReader* r = codedBegin(attempt, file, coding == Coding::MsAdpcm ? AUDIOFILE_ERROR_READER : 2);
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code = AUDIOFILE_ERROR_LAYOUT) { return attempt.fail(text, code); };
    r->coding = coding;
    CodedHeader h;
    bool factMissing = false;
    if (const char* m = walkCodedHeader(r->stream, h, coding == Coding::XLaw, &factMissing)) return fail(m);
    const std::vector<uint8_t>& f = h.fmt;
    if (f.size() < 16) return fail("HEADER TOO SMALL");
    const int tag = codedRd16(f.data());
    r->channels = codedRd16(f.data() + 2);
    r->rate = int(codedRd32(f.data() + 4));
    const int blockAlign = codedRd16(f.data() + 12);
    const int bitsPerSample = codedRd16(f.data() + 14);
    const int extraSize = f.size() >= 18 ? codedRd16(f.data() + 16) : 0;
    const int spb = f.size() >= 20 ? codedRd16(f.data() + 18) : 0;
    int coder = 0;
    int64_t dataFrames = 0, tolerance = 0;
    switch (coding) {
    case Coding::Ima:
        if (f.size() > 20) ZKDEBUG_Warning(-1, "WAVIMAADPCM FORMAT SIZE IS BIGGER THAN EXPECTED");
        if (f.size() < 20) return fail("HEADER TOO SMALL");
        if (tag != AUDIOWAV_TAG_IMAADPCM) return fail("INVALID FORMAT TAG FOR IMAADPCM WAVE");
        coder = 17;
        r->bits = bitsPerSample >= 2 && bitsPerSample <= 5 ? bitsPerSample : 4;
        break;
    case Coding::MsAdpcm: {
        if (f.size() < 20) return fail("HEADER TOO SMALL");
        if (tag != AUDIOWAV_TAG_MSADPCM) return fail("INVALID FORMAT TAG FOR IMAADPCM WAVE");
        if (int64_t(f.size()) < extraSize + 18) return fail("HEADER TOO SMALL");
        if (bitsPerSample != 4) return fail("UNSUPPORTED BITS PER SAMPLE");
        if (r->channels < 1 || r->channels > kMaxCodedChannels || spb < 2 ||
            int64_t(ms_adpcm_bytes_per_block(size_t(r->channels), size_t(spb))) > blockAlign)
            return fail("ADPCM header error: wSamplesPerBlock incompatible with nBlockAlign");
        if (f.size() < 22) return fail("HEADER TOO SMALL");
        const int n = codedRd16(f.data() + 20);
        if (n < 7 || n > 256) return fail("ADPCM header error: Invalid nNumCoeff");
        if (extraSize < n * 4 + 4) return fail("ADPCM header error: Incorrect header size!");
        if (n > 16) return fail("ADPCM header error: Unsupported ADPCM coef count!");
        r->numCoefs = n;
        for (int i = 0; i < n; ++i) {
            r->coefs[i][0] = int16_t(codedRd16(f.data() + 22 + 4 * i));
            r->coefs[i][1] = int16_t(codedRd16(f.data() + 24 + 4 * i));
        }
        r->blockBytes = blockAlign, r->framesPerBlock = spb;
        coder = 18;
        break;
    }
    case Coding::Gsm:
        if (f.size() < 20 || int64_t(f.size()) < extraSize + 18) return fail("HEADER TOO SMALL");
        if (tag != AUDIOWAV_TAG_GSM610 || r->channels != 1 || blockAlign != 65 || spb != 320)
            return fail("INVALID/UNSOPPORTED FORMAT FOR GSM 610 WAVE");
        r->blockBytes = 65, r->framesPerBlock = 320;
        coder = 33;
        break;
    case Coding::G721:
        if (f.size() < 20) return fail("HEADER TOO SMALL");
        if (tag != 0x40 || r->channels != 1 || bitsPerSample != 4)
            return fail("INVALID/UNSOPPORTED FORMAT FOR G721 WAVE");
        coder = 24;
        break;
    case Coding::XLaw:
        if (f.size() > 20) ZKDEBUG_Warning(-1, "WAVXLAW FORMAT SIZE IS BIGGER THAN EXPECTED");
        if (f.size() < 16 || (tag != AUDIOWAV_TAG_ALAW && tag != AUDIOWAV_TAG_MULAW))
            return fail("Unsuported audio format!");
        if (factMissing) ZKDEBUG_Warning(-1, "WAVEXLAW: The fact chunk is invalid or missing!");
        coder = tag == AUDIOWAV_TAG_ALAW ? 8 : 9;
        r->xlaw = tag == AUDIOWAV_TAG_ALAW ? CodedLayout::ALaw : CodedLayout::MuLaw;
        break;
    }
    if (r->channels < 1 || r->channels > kMaxCodedChannels) return fail("INVALID NUM CHANNELS");
    if (r->rate < 1) return fail("INVALID SAMPLE RATE");
    if (blockAlign == 0) return fail("INVALID BLOCK ALIGN");
    if (coding == Coding::Ima && !imaGeometry(*r, blockAlign, spb)) return fail("INVALID BLOCK ALIGN");
    if (coding == Coding::XLaw) {
        if (blockAlign != r->channels) return fail("INVALID BLOCK ALIGN");
        r->blockBytes = r->channels, r->framesPerBlock = 1;
    }
    if (coding == Coding::G721) {
        int bb = 0, n = 0;
        g72x_block_state* s = g72x_reader_init(kG721Bits, &bb, &n);
        if (!s) return fail("G721 INTERNAL ERROR");
        g72x_destroy(s);
        r->blockBytes = bb, r->framesPerBlock = n;
        if (!r->newG721()) return fail("G721 INTERNAL ERROR");
    }
    if (h.dataSize == 0) return fail("File is Empty", AUDIOFILE_ERROR_EMPTY);
    switch (coding) {
    case Coding::Ima:
        dataFrames = (h.dataSize + r->blockBytes - 1) / r->blockBytes * r->framesPerBlock;
        tolerance = r->framesPerBlock;
        break;
    case Coding::MsAdpcm:
    case Coding::Gsm:
        dataFrames = h.dataSize / r->blockBytes * r->framesPerBlock;
        tolerance = r->framesPerBlock;
        break;
    case Coding::G721:
        dataFrames = h.dataSize * 8 / 4;
        // Writers finish with a whole block of 120 codes: the fact may lie up to a block below.
        tolerance = r->framesPerBlock;
        break;
    case Coding::XLaw:
        dataFrames = h.dataSize / r->channels;
        tolerance = 8;
        break;
    }
    r->total = reconcile(h, dataFrames, tolerance);
    if (coding == Coding::Gsm) {
        r->gsmState = gsm_create();
        int one = 1;
        if (!r->gsmState || gsm_option(r->gsmState, GSM_OPT_WAV49, &one) < 0) return fail("FORMAT NOT SUPPORTED!");
    }
    r->dataStart = h.dataStart;
    if (!r->prepare()) return fail("INVALID BLOCK ALIGN");
    fileFormat(format, *r, AUDIOWAV_CONTAINER_WAV, coder);
    return attempt.release();
}

// Headerless: rate and channels from the parameter text (GSM: 8000 Hz mono).
void* rawCodedOpenRead(_AUDIOFILE* file, _audio_format* format, const char* params, int* error, Coding coding) {
    OpenAttempt<CodedReader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", AUDIOFILE_ERROR_GENERAL);
    CodedReader* r = codedBegin(attempt, file, 2);
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code = AUDIOFILE_ERROR_LAYOUT) { return attempt.fail(text, code); };
    r->coding = coding;
    r->raw = true;
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, params ? params : "", format);
    r->rate = parsed.sampleRate, r->channels = parsed.numChannels;
    int coder = 0;
    switch (coding) {
    case Coding::Ima: {
        const int c = format->coderTag;
        r->bits = c == 209 ? 2 : c == 210 ? 3 : c == 211 ? 5 : 4;
        if (r->channels < 1 || r->channels > kMaxCodedChannels) return fail("INVALID NUM CHANNELS");
        const int align = IMAXQ_AlignBlockSize(256 * r->channels, r->channels, r->bits, 0);
        if (align <= 0 || !imaGeometry(*r, align, 0)) return fail("INVALID BLOCK ALIGN");
        coder = 17;
        break;
    }
    case Coding::MsAdpcm: {
        if (r->channels < 1 || r->channels > kMaxCodedChannels) return fail("INVALID NUM CHANNELS");
        const int m = r->rate <= 22015 ? 1 : std::max(1, r->rate / 11008);
        r->blockBytes = int64_t(m) * r->channels * 128;
        r->framesPerBlock = int64_t(ms_adpcm_samples_in(0, size_t(r->channels), size_t(r->blockBytes), 0));
        for (int i = 0; i < 7; ++i)
            r->coefs[i][0] = ms_adpcm_i_coef[i][0], r->coefs[i][1] = ms_adpcm_i_coef[i][1];
        coder = 18;
        break;
    }
    case Coding::Gsm: {
        r->rate = 8000, r->channels = 1;
        r->blockBytes = 66, r->framesPerBlock = 320;
        r->gsmState = gsm_create();
        int zero = 0;
        if (!r->gsmState || gsm_option(r->gsmState, GSM_OPT_WAV49, &zero) < 0) return fail("FORMAT NOT SUPPORTED!");
        coder = 33;
        break;
    }
    case Coding::G721: {
        r->channels = 1;
        int bb = 0, n = 0;
        g72x_block_state* s = g72x_reader_init(kG721Bits, &bb, &n);
        if (!s) return fail("G721 INTERNAL ERROR");
        g72x_destroy(s);
        r->blockBytes = bb, r->framesPerBlock = n;
        if (!r->newG721()) return fail("G721 INTERNAL ERROR");
        coder = 24;
        break;
    }
    case Coding::XLaw:
        return fail("Unsuported audio format!");
    }
    if (r->rate < 1) return fail("INVALID SAMPLE RATE");
    const int64_t size = ZKIO_FileSize(r->stream);
    if (size <= 0) return fail("File is Empty", AUDIOFILE_ERROR_EMPTY);
    r->total = coding == Coding::G721 ? size * 8 / 4 : size / r->blockBytes * r->framesPerBlock;
    r->dataStart = 0;
    if (!ZKIO_Seek(r->stream, 0, 0) || !r->prepare()) return fail("INVALID FILE HANDLE", 2);
    fileFormat(format, *r, 2, coder);
    return attempt.release();
}

#define CODED_WAVE_OPEN(name, coding)                                                                               \
    void* name(const _sAUDIOFormatFilter* f, _AUDIOFILE* file, _audio_format* format, const char* params,          \
               int* error) {                                                                                        \
        return waveCodedOpenRead(f, file, format, params, error, coding);                                          \
    }
#define CODED_RAW_OPEN(name, coding)                                                                                \
    void* name(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,            \
               int* error) {                                                                                        \
        return rawCodedOpenRead(file, format, params, error, coding);                                              \
    }
CODED_WAVE_OPEN(imaWaveOpenRead, Coding::Ima)
CODED_WAVE_OPEN(msWaveOpenRead, Coding::MsAdpcm)
CODED_WAVE_OPEN(gsmWaveOpenRead, Coding::Gsm)
CODED_WAVE_OPEN(g721WaveOpenRead, Coding::G721)
CODED_WAVE_OPEN(xlawWaveOpenRead, Coding::XLaw)
CODED_RAW_OPEN(imaRawOpenRead, Coding::Ima)
CODED_RAW_OPEN(msRawOpenRead, Coding::MsAdpcm)
CODED_RAW_OPEN(gsmRawOpenRead, Coding::Gsm)
CODED_RAW_OPEN(g721RawOpenRead, Coding::G721)
#undef CODED_WAVE_OPEN
#undef CODED_RAW_OPEN

int codedCloseRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<CodedReader*>(handle);
    return 1;
}

int64_t codedRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<CodedReader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID FILE HANDLE");
        return 0;
    }
    return r->read(out, frames);
}

int codedSeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<CodedReader*>(handle);
    return r && r->seek(frame) ? 1 : 0;
}

int codedRewind(void* handle) {
    auto* r = static_cast<CodedReader*>(handle);
    if (!r) return 0;
    if (r->coding == Coding::G721 && !r->newG721()) return 0;
    r->keptAt = r->keptCount = 0;
    r->current = 0;
    return ZKIO_Seek(r->stream, r->dataStart, 0) ? 1 : 0;
}

int64_t codedNumSamples(void* handle) {
    auto* r = static_cast<CodedReader*>(handle);
    return r ? r->total : 0;
}

bool imaProbe(_HFile* s) {
    uint16_t tag = 0, ch = 0;
    return probeCodedTag(s, &tag, &ch) && tag == AUDIOWAV_TAG_IMAADPCM;
}
bool msProbe(_HFile* s) {
    uint16_t tag = 0, ch = 0;
    return probeCodedTag(s, &tag, &ch) && tag == AUDIOWAV_TAG_MSADPCM;
}
bool gsmProbe(_HFile* s) {
    uint16_t tag = 0, ch = 0;
    return probeCodedTag(s, &tag, &ch) && tag == AUDIOWAV_TAG_GSM610 && ch == 1;
}
bool g721Probe(_HFile* s) {
    uint16_t tag = 0, ch = 0;
    return probeCodedTag(s, &tag, &ch) && tag == 0x40;
}
bool xlawProbe(_HFile* s) {
    uint16_t tag = 0, ch = 0;
    return probeCodedTag(s, &tag, &ch) && (tag == AUDIOWAV_TAG_ALAW || tag == AUDIOWAV_TAG_MULAW);
}

// ---- Writing ----

struct CodedWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    Coding coding = Coding::Ima;
    bool wave = true;
    int channels = 1;
    int rate = 8000;
    int bits = 4;
    int64_t blockBytes = 0;
    int64_t framesPerBlock = 0;
    float scale = 32768.0f;
    std::vector<int16_t> pending;
    int64_t pendingCount = 0; // samples
    int64_t framesWritten = 0;
    int64_t factOffset = 0, dataOffset = 0;
    std::vector<int> imaState;
    std::vector<int> msState;
    _IMAXQENCODER* xq = nullptr;
    gsm gsmState = nullptr;
    g72x_block_state* g721 = nullptr;
    _AUDIODITHER* dither = nullptr;
    CodedLayout xlaw = CodedLayout::None;

    CodedWriter() = default;
    CodedWriter(const CodedWriter&) = delete;
    CodedWriter& operator=(const CodedWriter&) = delete;
    ~CodedWriter() {
        if (xq) IMAXQ_CloseEncoder(xq);
        if (gsmState) gsm_destroy(gsmState);
        if (g721) g72x_destroy(g721);
        AUDIODITHER_Destroy(dither);
    }

    void encode(uint8_t* out) {
        switch (coding) {
        case Coding::Ima:
            if (xq)
                IMAXQ_EncodeBlock(xq, pending.data(), int(framesPerBlock), out, int(blockBytes));
            else
                ImaBlockMashI(channels, pending.data(), int(framesPerBlock), imaState.data(), out, 9);
            break;
        case Coding::MsAdpcm:
            ms_adpcm_block_mash_i(unsigned(channels), pending.data(), int(framesPerBlock), msState.data(), out,
                                  int(blockBytes));
            break;
        case Coding::Gsm:
            gsm_encode(gsmState, pending.data(), out);
            gsm_encode(gsmState, pending.data() + 160, out + blockBytes / 2);
            break;
        case Coding::G721:
            g72x_encode_block(g721, pending.data(), out);
            break;
        case Coding::XLaw:
            break;
        }
    }
};

int64_t blockSamples(const CodedWriter& w) {
    return w.framesPerBlock * w.channels;
}

void* codedOpenWrite(const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format, const char* params,
                     int* error, Coding coding, bool wave) {
    OpenAttempt<CodedWriter> attempt(error);
    CodedWriter* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    if (!format) return fail("NO FORMAT GIVEN", AUDIOFILE_ERROR_GENERAL);
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!s) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    w->coding = coding;
    w->wave = wave;
    const char* text = params ? params : "";
    w->channels = format->numChannels;
    w->rate = format->sampleRate;
    if (coding == Coding::Gsm) w->channels = 1, w->rate = 8000;
    if (coding == Coding::G721) w->channels = 1;
    if (w->channels < 1 || w->channels > kMaxCodedChannels) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_CREATE);
    if (w->rate < 1) return fail("INVALID SAMPLE RATE", AUDIOFILE_ERROR_CREATE);
    uint8_t rec[50] = {};
    int recSize = 20;
    int wavTag = 0, coder = 0, bits = 0;
    uint32_t initialFact = 0;
    switch (coding) {
    case Coding::Ima: {
        coder = 17, wavTag = AUDIOWAV_TAG_IMAADPCM, w->scale = 32767.0f;
        if (ZKSTRING_GetIntegerValueFromString(text, "use_adpcm_xq", 0) != 0) {
            int b = ZKSTRING_GetIntegerValueFromString(text, "bits", 4);
            if (b < 2 || b > 5) b = 4;
            char shaping[32] = {};
            ZKSTRING_GetStringValueFromString(text, "noise_shaping", "dynamic", shaping, sizeof shaping);
            const int mode = strcasecmp(shaping, "flat") == 0 ? 1 : strcasecmp(shaping, "static") == 0 ? 2 : 0;
            w->bits = b;
            w->blockBytes = IMAXQ_AlignBlockSize(256 * w->channels, w->channels, b, 0);
            w->framesPerBlock = IMAXQ_BlockSizeToSamples(int(w->blockBytes), w->channels, b);
            w->xq = IMAXQ_OpenEncoder(w->channels, w->rate, b, ZKSTRING_GetIntegerValueFromString(text, "lookahead", 3),
                                      mode, ZKSTRING_GetDoubleValueFromString(text, "shaping_weight", 0.0));
            if (!w->xq || w->blockBytes <= 0 || w->framesPerBlock <= 0)
                return fail("IMA ENCODER NOT AVAILABLE", AUDIOFILE_ERROR_GENERAL);
        } else {
            w->blockBytes = 256 * w->channels;
            w->framesPerBlock = int64_t(ImaSamplesIn(0, uint16_t(w->channels), uint16_t(w->blockBytes), 0));
            w->imaState.assign(size_t(w->channels), 0);
        }
        bits = w->bits;
        initialFact = uint32_t(ZKSTRING_GetIntegerValueFromString(text, "numsamples", 0));
        codedWr16(rec + 16, 2), codedWr16(rec + 18, uint32_t(w->framesPerBlock));
        break;
    }
    case Coding::MsAdpcm: {
        coder = 18, wavTag = AUDIOWAV_TAG_MSADPCM, bits = 4;
        const int m = w->rate <= 22015 ? 1 : std::max(1, w->rate / 11008);
        w->blockBytes = int64_t(m) * w->channels * 128;
        w->framesPerBlock = int64_t(ms_adpcm_samples_in(0, size_t(w->channels), size_t(w->blockBytes), 0));
        w->msState.assign(size_t(w->channels), 0);
        codedWr16(rec + 16, 32), codedWr16(rec + 18, uint32_t(w->framesPerBlock)), codedWr16(rec + 20, 7);
        for (int i = 0; i < 7; ++i)
            codedWr16(rec + 22 + 4 * i, uint16_t(ms_adpcm_i_coef[i][0])), codedWr16(rec + 24 + 4 * i, uint16_t(ms_adpcm_i_coef[i][1]));
        recSize = 50;
        break;
    }
    case Coding::Gsm: {
        coder = 33, wavTag = AUDIOWAV_TAG_GSM610, bits = 0;
        w->blockBytes = wave ? 65 : 66, w->framesPerBlock = 320;
        w->gsmState = gsm_create();
        int opt = wave ? 1 : 0;
        if (!w->gsmState || gsm_option(w->gsmState, GSM_OPT_WAV49, &opt) < 0)
            return fail("FORMAT NOT SUPPORTED!", AUDIOFILE_ERROR_GENERAL);
        codedWr16(rec + 16, 2), codedWr16(rec + 18, 320);
        break;
    }
    case Coding::G721: {
        coder = 24, wavTag = 0x40, bits = 4;
        int bb = 0, n = 0;
        w->g721 = g72x_writer_init(kG721Bits, &bb, &n);
        if (!w->g721) return fail("G721 INTERNAL ERROR", AUDIOFILE_ERROR_GENERAL);
        w->blockBytes = bb, w->framesPerBlock = n;
        codedWr16(rec + 16, 2), codedWr16(rec + 18, 0);
        break;
    }
    case Coding::XLaw: {
        coder = 8;
        if (tag && (strcasecmp(tag->name, "WAVULAW") == 0 || strcasecmp(tag->name, "WAVMULAW") == 0))
            coder = 9;
        wavTag = coder == 8 ? AUDIOWAV_TAG_ALAW : AUDIOWAV_TAG_MULAW, bits = 8;
        w->xlaw = coder == 8 ? CodedLayout::ALaw : CodedLayout::MuLaw;
        w->blockBytes = w->channels, w->framesPerBlock = 1;
        w->dither = AUDIODITHER_Create(w->channels, 16, AUDIODITHER_NONE);
        if (!w->dither) return fail(nullptr, AUDIOFILE_ERROR_MEMORY);
        break;
    }
    }
    if (coding != Coding::XLaw) w->pending.assign(size_t(blockSamples(*w)), 0);
    const int64_t avg = coding == Coding::XLaw  ? int64_t(w->rate) * w->channels
                        : coding == Coding::G721 ? w->rate / 2
                                                 : int64_t(std::floor(double(w->blockBytes) * w->rate /
                                                                          double(w->framesPerBlock) + 0.5));
    codedWr16(rec, uint32_t(wavTag)), codedWr16(rec + 2, uint32_t(w->channels)), codedWr32(rec + 4, uint32_t(w->rate));
    codedWr32(rec + 8, uint32_t(avg));
    codedWr16(rec + 12, uint32_t(coding == Coding::G721 ? 64 : w->blockBytes)), codedWr16(rec + 14, uint32_t(bits));
    format->containerTag = uint16_t(wave ? AUDIOWAV_CONTAINER_WAV : 2);
    format->coderTag = uint16_t(coder);
    format->numChannels = int16_t(w->channels);
    format->sampleRate = w->rate;
    format->formatParams = nullptr;
    if (!wave) return attempt.release();
    // RIFF, an optional "junk" placeholder, fmt, fact and an empty data chunk.
    std::vector<uint8_t> head;
    auto put = [&](const void* p, size_t n) {
        head.insert(head.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    auto chunk = [&](const char* id, uint32_t size) {
        uint8_t c[8];
        std::memcpy(c, id, 4);
        codedWr32(c + 4, size);
        put(c, 8);
    };
    chunk("RIFF", 0);
    put("WAVE", 4);
    const int junk = ZKSTRING_GetIntegerValueFromString(text, "junk_tag_size", 0);
    if (junk > 0 && junk < (1 << 24)) {
        const uint32_t n = uint32_t(junk + 1) & ~1u;
        chunk("junk", n);
        head.resize(head.size() + n, 0);
    }
    chunk("fmt ", uint32_t(recSize));
    put(rec, size_t(recSize));
    chunk("fact", 4);
    w->factOffset = int64_t(head.size());
    uint8_t fv[4];
    codedWr32(fv, initialFact);
    put(fv, 4);
    w->dataOffset = int64_t(head.size());
    chunk("data", 0);
    if (AUDIO_WriteDataEx(file, head.data(), int64_t(head.size()), 0) != int64_t(head.size()))
        return fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

#define CODED_WRITE_OPEN(name, coding, wave)                                                                        \
    void* name(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,   \
               const char* params, int* error) {                                                                    \
        return codedOpenWrite(tag, file, format, params, error, coding, wave);                                     \
    }
CODED_WRITE_OPEN(imaWaveOpenWrite, Coding::Ima, true)
CODED_WRITE_OPEN(msWaveOpenWrite, Coding::MsAdpcm, true)
CODED_WRITE_OPEN(gsmWaveOpenWrite, Coding::Gsm, true)
CODED_WRITE_OPEN(g721WaveOpenWrite, Coding::G721, true)
CODED_WRITE_OPEN(xlawWaveOpenWrite, Coding::XLaw, true)
CODED_WRITE_OPEN(imaRawOpenWrite, Coding::Ima, false)
CODED_WRITE_OPEN(msRawOpenWrite, Coding::MsAdpcm, false)
CODED_WRITE_OPEN(gsmRawOpenWrite, Coding::Gsm, false)
CODED_WRITE_OPEN(g721RawOpenWrite, Coding::G721, false)
#undef CODED_WRITE_OPEN

int64_t codedWrite(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<CodedWriter*>(handle);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    if (w->coding == Coding::XLaw) {
        int64_t done = 0;
        while (done < frames) {
            const int64_t n = std::min<int64_t>(std::max(1, 8192 / ch), frames - done);
            auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, n * ch));
            if (!out) break;
            zavo::signal::rawpcm::encodeSamples(w->xlaw, w->dither, in + done * ch, out, n, ch);
            SAFEBUFFER_ReleaseBufferWrite(w->buffer, n * ch);
            done += n;
        }
        w->framesWritten += done;
        return done;
    }
    const int64_t perBlock = blockSamples(*w);
    const float scale = w->scale;
    int64_t i = 0;
    const int64_t total = frames * ch;
    while (i < total) {
        const int64_t n = std::min(perBlock - w->pendingCount, total - i);
        int16_t* dst = w->pending.data() + w->pendingCount;
        for (int64_t k = 0; k < n; ++k) {
            const float v = in[i + k] * scale;
            dst[k] = v == v ? int16_t(std::clamp(v, -32768.0f, 32767.0f)) : int16_t(0);
        }
        w->pendingCount += n;
        i += n;
        if (w->pendingCount == perBlock) {
            auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, w->blockBytes));
            if (!out) {
                w->pendingCount -= n;
                i -= n;
                break;
            }
            w->encode(out);
            SAFEBUFFER_ReleaseBufferWrite(w->buffer, w->blockBytes);
            w->pendingCount = 0;
        }
    }
    const int64_t taken = i / ch;
    w->framesWritten += taken;
    return taken;
}

int codedCloseWrite(void* handle) {
    auto* w = static_cast<CodedWriter*>(handle);
    if (!w) return 0;
    _HFile* s = AUDIO_GetFileHandle(w->file);
    bool ok = s != nullptr;
    if (ok && w->coding != Coding::XLaw && w->pendingCount > 0) {
        std::fill(w->pending.begin() + w->pendingCount, w->pending.end(), int16_t(0));
        std::vector<uint8_t> block(size_t(w->blockBytes), 0);
        w->encode(block.data());
        ok = ZKIO_Seek(s, 0, 2) && AUDIO_WriteDataEx(w->file, block.data(), w->blockBytes, 0) == w->blockBytes;
    }
    if (ok && w->wave && ZKIO_IsSeekable(s)) {
        ok = ZKIO_Flush(s) && ZKIO_Seek(s, 0, 2);
        int64_t end = ok ? ZKIO_FilePosition(s) : 0;
        const int64_t dataBytes = end - w->dataOffset - 8;
        if (ok && (end & 1)) {
            const uint8_t zero = 0;
            ok = ZKIO_WriteData(s, &zero, 1) == 1;
            ++end;
        }
        // RIFF sizes would wrap past 4 GiB: no such file is finished.
        if (ok && (end - 8 > 0xFFFFFFFFll || w->framesWritten > 0xFFFFFFFFll)) {
            report("CODED WAVE FILE TOO LARGE");
            ok = false;
        }
        ok = ok && ZKIO_Seek(s, 4, 0) && ZKIO_PutLEu32(s, uint32_t(end - 8)) && ZKIO_Seek(s, w->factOffset, 0) &&
             ZKIO_PutLEu32(s, uint32_t(w->framesWritten)) && ZKIO_Seek(s, w->dataOffset + 4, 0) &&
             ZKIO_PutLEu32(s, uint32_t(dataBytes)) && ZKIO_Seek(s, 0, 2) && ZKIO_Flush(s);
    } else if (ok) {
        ok = ZKIO_Flush(s) != 0;
    }
    delete w;
    return ok ? 1 : 0;
}

int codedInitialize() {
    initImaTable();
    return 1;
}

#define CODED_TAG(name, container, coder, description, caps, flags)                                          \
    _sAUDIOFormatTag {                                                                                       \
        name, container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }

const _sAUDIOFormatTag kRawImaTags[] = {
    CODED_TAG("IMA", 2, 17, "4 bits", 0x013FFF80, 1),
    CODED_TAG("IMA", 2, 17, "16 bits signed", 0x013FFF80, 2),
    CODED_TAG("RAWIMA", 2, 17, "-", 0x013FFF80, 3),
    CODED_TAG("RAWIMA2", 2, 209, "2 bits (zavoaudio only)", 0x013FFF80, 1),
    CODED_TAG("RAWIMA3", 2, 210, "3 bits (zavoaudio only)", 0x013FFF80, 1),
    CODED_TAG("RAWIMA5", 2, 211, "5 bits (zavoaudio only)", 0x013FFF80, 1),
};
const _sAUDIOFormatTag kWaveImaTags[] = {
    CODED_TAG("WAVIMA", 3, 17, "Arquivo Wave IMA ADPCM", 0x013FFF80, 3),
    CODED_TAG("WAVDVI", 3, 17, "-", 0x013FFF80, 3),
};
const _sAUDIOFormatTag kRawMsTags[] = {
    CODED_TAG("ADPCM", 2, 18, "Decoder output is 16 bits signed", 0x01FFFF80, 1),
    CODED_TAG("ADPCM", 2, 18, "16 bits signed", 0x01FFFF80, 2),
    CODED_TAG("RAWADPCM", 2, 18, "-", 0x01FFFF80, 3),
};
const _sAUDIOFormatTag kWaveMsTags[] = {
    CODED_TAG("WAVADPCM", 3, 18, "Arquivo Wave MS ADPCM", 0x01FFFF80, 3),
    CODED_TAG("WAVMSADPCM", 3, 18, "-", 0x01FFFF80, 3),
};
const _sAUDIOFormatTag kRawGsmTags[] = {
    CODED_TAG("GSM", 2, 33, "Decoder output is 16 bits signed", 0x01240000, 1),
    CODED_TAG("GSM", 2, 33, "16 bits signed", 0x01240000, 2),
    CODED_TAG("GSM610", 2, 33, "-", 0x01240000, 3),
    CODED_TAG("RAWGSM", 2, 33, "-", 0x01240000, 3),
    CODED_TAG("RAWGSM610", 2, 33, "-", 0x01240000, 3),
};
const _sAUDIOFormatTag kWaveGsmTags[] = {
    CODED_TAG("WAVGSM610", 3, 33, "Arquivo Wave GSM 06.10", 0x01240000, 3),
    CODED_TAG("WAVGSM", 3, 33, "-", 0x01240000, 3),
};
const _sAUDIOFormatTag kRawG721Tags[] = {
    CODED_TAG("G721", 2, 24, "Decoder output is 16 bits signed", 0x01240000, 1),
    CODED_TAG("G721", 2, 24, "16 bits signed", 0x01240000, 2),
};
const _sAUDIOFormatTag kWaveG721Tags[] = {
    CODED_TAG("WAVG721", 3, 24, "Arquivo Wave G.721 ADPCM", 0x012FFF80, 3),
};
const _sAUDIOFormatTag kALawTags[] = {
    CODED_TAG("WAVXLAW", 3, 0, "Arquivo Wave xLAW", 0x01FFFF80, 1),
    CODED_TAG("WAVALAW", 3, 8, "Arquivo Wave ALAW", 0x01FFFF80, 2),
};
const _sAUDIOFormatTag kMuLawTags[] = {
    CODED_TAG("WAVULAW", 3, 9, "Arquivo Wave MULAW", 0x01FFFF80, 2),
    CODED_TAG("WAVMULAW", 3, 9, "-", 0x01FFFF80, 2),
};

#undef CODED_TAG

constexpr const char* kCodedWavMimes = "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|";

} // namespace

#define CODED_FILTER(var, name, description, dialog, label, exts, mimes, tags, block, caps, flags, init, probe,   \
                     openRead, openWrite)                                                                          \
    const _sAUDIOFormatFilter var = {name,                                                                         \
                                     description,                                                                  \
                                     dialog,                                                                       \
                                     label,                                                                        \
                                     exts,                                                                         \
                                     mimes,                                                                        \
                                     nullptr,                                                                      \
                                     tags,                                                                         \
                                     int32_t(std::size(tags)),                                                     \
                                     0x00010000,                                                                   \
                                     block,                                                                        \
                                     caps,                                                                         \
                                     flags,                                                                        \
                                     init,                                                                         \
                                     nullptr,                                                                      \
                                     probe,                                                                        \
                                     openRead,                                                                     \
                                     codedCloseRead,                                                               \
                                     codedSeekRead,                                                                \
                                     codedRead,                                                                    \
                                     nullptr,                                                                      \
                                     codedRewind,                                                                  \
                                     codedNumSamples,                                                              \
                                     nullptr,                                                                      \
                                     nullptr,                                                                      \
                                     openWrite,                                                                    \
                                     nullptr,                                                                      \
                                     codedCloseWrite,                                                              \
                                     nullptr,                                                                      \
                                     codedWrite,                                                                   \
                                     nullptr};

extern "C" {

CODED_FILTER(RawIMAFormatFilter, "DVI/IMA Adaptive DPCM", "Filtro para leitura de arquivos RAW no formato DVI/IMA ADPCM.",
             "DVI/IMA ADPCM (*.ima)|*.ima", "Headerless DVI/IMA ADPCM File (*.ima)", "|ima|", nullptr, kRawImaTags,
             4040, 0x013FFFA1, 0x3, codedInitialize, nullptr, imaRawOpenRead, imaRawOpenWrite)
CODED_FILTER(WaveIMAFormatFilter, "Wav DVI/IMA Adaptive DPCM",
             "Filtro para leitura de arquivos WAVE no formato DVI/IMA ADPCM.", "DVI/IMA ADPCM (*.wav)|*.wav",
             "Wav DVI/IMA ADPCM File (*.wav)", "|wav|", kCodedWavMimes, kWaveImaTags, 4040, 0x013FFF91, 0x13,
             codedInitialize, imaProbe, imaWaveOpenRead, imaWaveOpenWrite)
CODED_FILTER(RawADPCMFormatFilter, "MS Adaptive DPCM", "Filtro para leitura de arquivos RAW no formato MS ADPCM.",
             "RAW MS ADPCM (*.adpcm)|*.adpcm", "Headerless MS ADPCM File (*.adpcm)", "|adpcm|", nullptr, kRawMsTags,
             8192, 0x01FFFFA1, 0x3, codedInitialize, nullptr, msRawOpenRead, msRawOpenWrite)
CODED_FILTER(WaveADPCMFormatFilter, "Wav MS ADPCM", "Filtro para leitura de arquivos WAVE no formato MS ADPCM.",
             "MS ADPCM (*.wav)|*.wav", "Wave MS ADPCM File (*.wav)", "|wav|", kCodedWavMimes, kWaveMsTags, 8192,
             0x01FFFF91, 0x13, codedInitialize, msProbe, msWaveOpenRead, msWaveOpenWrite)
CODED_FILTER(RawGSM610FormatFilter, "GSM-FR (ETSI 06.10)", "Filtro para leitura de arquivos RAW no formato GSM 06.10.",
             "GSM 06.10 (*.gsm)|*.gsm", "Headerless GSM 06.10 File (*.gsm)", "|gsm|", nullptr, kRawGsmTags, 2560,
             0x012FFFA1, 0x3, codedInitialize, nullptr, gsmRawOpenRead, gsmRawOpenWrite)
CODED_FILTER(WaveGSM610FormatFilter, "Wav ETSI GSM 06.10", "Filtro para leitura de arquivos WAVE no formato GSM 06.10.",
             "GSM 06.10 (*.wav)|*.wav", "Wav GSM 06.10 File (*.wav)", "|wav|", kCodedWavMimes, kWaveGsmTags, 2560,
             0x01240011, 0x13, codedInitialize, gsmProbe, gsmWaveOpenRead, gsmWaveOpenWrite)
CODED_FILTER(RawG72xFormatFilter, "ITU-T G.721 ADPCM", "Filtro para leitura de arquivos RAW no formato ITU-T G.721 ADPCM.",
             "G.721 ADPCM (*.g721)|*.g721", "Headerless G.721 ADPCM File (*.g721)", "|g721|", nullptr, kRawG721Tags,
             120, 0x012FFFA1, 0x3, nullptr, nullptr, g721RawOpenRead, g721RawOpenWrite)
CODED_FILTER(WaveG72xFormatFilter, "Wav G.721 ADPCM", "Filtro para leitura de arquivos WAVE no formato G.721 ADPCM",
             "G.721 ADPCM (*.wav)|*.wav", "Wav G.721 ADPCM File (*.wav)", "|wav|", kCodedWavMimes, kWaveG721Tags, 120,
             0x012FFF91, 0x13, nullptr, g721Probe, g721WaveOpenRead, g721WaveOpenWrite)
CODED_FILTER(WaveALAWFormatFilter, "Wav A-law", "Filtro para leitura de arquivos Microsoft Windows WAVE no formato a-law.",
             "A-law Wave (*.wav)|*.wav", "Wav A-law File (*.wav)", "|wav|", kCodedWavMimes, kALawTags, 8192,
             0x01FFFF91, 0x13, nullptr, xlawProbe, xlawWaveOpenRead, xlawWaveOpenWrite)
CODED_FILTER(WaveMULAWFormatFilter, "Wav \xCE\xBC-law",
             "Filtro para leitura de arquivos Microsoft Windows WAVE no formato mu-law.", "mu-law Wave (*.wav)|*.wav",
             "Wav \xCE\xBC-law File (*.wav)", "|wav|", kCodedWavMimes, kMuLawTags, 8192, 0x01FFFF91, 0x13, nullptr,
             xlawProbe, xlawWaveOpenRead, xlawWaveOpenWrite)

} // extern "C"

#undef CODED_FILTER
