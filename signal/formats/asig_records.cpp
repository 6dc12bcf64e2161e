// Records of the signal transport container: text, audio block and end records, and the walks
// that find records by tag. Every size read from a file is checked against the rest of the file
// before anything is read or allocated for it.
#include "formats/asig_common.h"

#include "zavokit/zk_blosc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zavo::formats::asig;

namespace zavo::formats::asig {

uint32_t rdLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t rdLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void wrLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void wrLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void wrLe64(uint8_t* p, uint64_t v) {
    wrLe32(p, uint32_t(v));
    wrLe32(p + 4, uint32_t(v >> 32));
}
uint64_t rdLe64(const uint8_t* p) {
    return uint64_t(rdLe32(p)) | uint64_t(rdLe32(p + 4)) << 32;
}

int64_t restOfFile(_HFile* stream) {
    const int64_t size = ZKIO_FileSize(stream);
    const int64_t at = ZKIO_FilePosition(stream);
    if (size <= 0 || at < 0) return -1;
    return size > at ? size - at : 0;
}

bool readHeader(_HFile* stream, uint8_t* header) {
    return ZKIO_ReadData(stream, header, 8) == 8;
}

bool skipBody(_HFile* stream, uint32_t size) {
    if (size == 0) return true;
    const int64_t rest = restOfFile(stream);
    if (rest >= 0 && int64_t(size) > rest) return false;
    return ZKIO_Seek(stream, int64_t(size), 1) != 0;
}

namespace {

// Scratch of the block reader and writer, kept per thread so a block costs no allocation.
std::vector<uint8_t>& scratch() {
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

template <typename Sink> int writeStringTo(Sink&& write, const char* text) {
    uint8_t header[8];
    std::memcpy(header, AUDIO_ASIG_STRING, 4);
    if (!text) {
        wrLe32(header + 4, 0);
        return write(header, 8) ? 1 : 0;
    }
    const int64_t body = AUDIOASIG_StringSize(text) - 8;
    if (body > int64_t(UINT32_MAX)) return 0;
    wrLe32(header + 4, uint32_t(body));
    const int64_t length = int64_t(std::strlen(text));
    if (!write(header, 8) || !write(text, length)) return 0;
    return write(AUDIO_ASIG_PADDING, body - length) ? 1 : 0;
}

// Pad bytes come from the 8-byte padding constant.
bool writeAllAudio(_AUDIOFILE* file, const void* data, int64_t count) {
    if (count <= 0) return true;
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == AUDIO_ASIG_PADDING && count > 8) {
        while (count > 0) {
            const int64_t n = std::min<int64_t>(count, 8);
            if (AUDIO_WriteDataEx(file, AUDIO_ASIG_PADDING, n, 0) != n) return false;
            count -= n;
        }
        return true;
    }
    return AUDIO_WriteDataEx(file, data, count, 0) == count;
}

bool writeAllStream(_HFile* stream, const void* data, int64_t count) {
    if (count <= 0) return true;
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == AUDIO_ASIG_PADDING && count > 8) return ZKIO_WriteZeros(stream, count) == count;
    return ZKIO_WriteData(stream, data, count) == count;
}

bool findTag(_HFile* stream, const char* tag, uint8_t* header) {
    uint8_t local[8];
    uint8_t* h = header ? header : local;
    while (readHeader(stream, h)) {
        if (std::memcmp(h, tag, 4) == 0) return true;
        if (!skipBody(stream, rdLe32(h + 4))) return false;
    }
    return false;
}

} // namespace

int readBlockPayload(_HFile* stream, int channels, float* destination, std::vector<uint8_t>& buffer,
                     BlockPayload& block, bool* end) {
    if (end) *end = false;
    block = BlockPayload{};
    if (!stream || !destination || channels < 1 || channels > AUDIO_MAX_CHANNELS) return 0;
    uint8_t h[8];
    for (;;) {
        if (!readHeader(stream, h)) return 0;
        if (std::memcmp(h, AUDIO_ASIG_AUDIO_END, 4) == 0) {
            if (end) *end = true;
            return 0;
        }
        if (std::memcmp(h, AUDIO_ASIG_AUDIO_BLOCK, 4) == 0) break;
        if (!skipBody(stream, rdLe32(h + 4))) return 0;
    }
    const uint32_t size = rdLe32(h + 4);
    uint8_t b[8];
    if (size < 8 || ZKIO_ReadData(stream, b, 8) != 8) return 0;
    const uint16_t encoding = rdLe16(b);
    const int frames = rdLe16(b + 2);
    const uint16_t pad = rdLe16(b + 4);
    if (frames < 1 || frames > AUDIO_ASIG_MAX_BLOCK_FRAMES || pad > 7 || uint32_t(pad) > size - 8) return 0;
    const int64_t payloadLength = int64_t(size) - 8 - pad;
    const int64_t rawLength = int64_t(frames) * channels * 4;
    // Neither encoding ever needs more than the raw length (the writer stores raw what does not
    // shrink), so nothing larger is read or allocated.
    if (payloadLength > rawLength) return 0;
    const int64_t rest = restOfFile(stream);
    if (rest >= 0 && payloadLength + pad > rest) return 0;
    if (encoding == 0) {
        if (payloadLength != rawLength) return 0;
        if (ZKIO_ReadData(stream, destination, rawLength) != rawLength) return 0;
    } else if (encoding == 1) {
        if (buffer.size() < size_t(payloadLength)) buffer.resize(size_t(payloadLength));
        if (ZKIO_ReadData(stream, buffer.data(), payloadLength) != payloadLength) return 0;
    } else {
        return 0;
    }
    uint8_t zeros[8];
    if (pad && ZKIO_ReadData(stream, zeros, pad) != pad) return 0;
    block.frames = frames;
    block.encoding = encoding;
    block.length = payloadLength;
    return frames;
}

bool decodeBlockPayload(const std::vector<uint8_t>& buffer, const BlockPayload& block, float* destination,
                        int channels) {
    if (block.encoding == 0) return true;
    const int64_t rawLength = int64_t(block.frames) * channels * 4;
    return ZKBLOSC_DecompressDataEx(buffer.data(), block.length, destination, rawLength) == rawLength;
}

} // namespace zavo::formats::asig

extern "C" {

const char AUDIO_ASIG_MAGIC_NUMBER[4] = {'A', 'S', 'I', 'G'};
const uint32_t AUDIO_ASIG_VERSION = 1000;
const char AUDIO_ASIG_HEADER_ID[4] = {'A', 'H', 'D', 'R'};
const char AUDIO_ASIG_STRING[4] = {'A', 'S', 'T', 'R'};
const char AUDIO_ASIG_AUDIO_BLOCK[4] = {'A', 'B', 'L', 'K'};
const char AUDIO_ASIG_AUDIO_END[4] = {'A', 'E', 'N', 'D'};
const char AUDIO_ASIG_REGION_TRACK[4] = {'A', 'R', 'T', 'K'};
const char AUDIO_ASIG_REGION[4] = {'A', 'R', 'G', 'N'};
const char AUDIO_ASIG_REGION_TRACK_LABEL[4] = {'L', 'A', 'B', 'L'};
const char AUDIO_ASIG_REGION_TRACK_UNIQID[4] = {'U', 'N', 'I', 'D'};
const char AUDIO_ASIG_REGION_TRACK_LINKED_ID[4] = {'L', 'K', 'I', 'D'};
const char AUDIO_ASIG_REGION_TRACK_USE_AS_LINKDED_DEFAULT[4] = {'U', 'L', 'K', 'D'};
const char AUDIO_ASIG_REGION_TRACK_FONT_SIZE[4] = {'F', 'T', 'S', 'Z'};
const char AUDIO_ASIG_REGION_TRACK_NUM_LINES[4] = {'N', 'L', 'I', 'N'};
const char AUDIO_ASIG_REGION_TRACK_IS_MASTER[4] = {'M', 'S', 'T', 'R'};
const uint8_t AUDIO_ASIG_PADDING[8] = {0, 0, 0, 0, 0, 0, 0, 0};

uint32_t AUDIOASIG_CheckSignature(_HFile* stream) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return 0;
    uint8_t h[8];
    if (ZKIO_ReadData(stream, h, 4) != 4 || std::memcmp(h, AUDIO_ASIG_MAGIC_NUMBER, 4) != 0) return 0;
    if (ZKIO_ReadData(stream, h + 4, 4) != 4) return 0;
    return rdLe32(h + 4);
}

int64_t AUDIOASIG_StringSize(const char* text) {
    if (!text) return 8;
    const int64_t length = int64_t(std::strlen(text)) + 1;
    return 8 + (length + 7) / 8 * 8;
}

int AUDIOASIG_WriteString(_HFile* stream, const char* text) {
    if (!stream) return 0;
    return writeStringTo([stream](const void* d, int64_t n) { return writeAllStream(stream, d, n); }, text);
}

int AUDIOASIG_WriteAudioString(_AUDIOFILE* file, const char* text) {
    if (!file) return 0;
    return writeStringTo([file](const void* d, int64_t n) { return writeAllAudio(file, d, n); }, text);
}

int AUDIOASIG_ReadString(_HFile* stream, char** text) {
    if (text) *text = nullptr;
    if (!stream) return 0;
    uint8_t h[8];
    if (!readHeader(stream, h) || std::memcmp(h, AUDIO_ASIG_STRING, 4) != 0) return 0;
    const uint32_t size = rdLe32(h + 4);
    if (size == 0) return 1;
    const int64_t rest = restOfFile(stream);
    if (rest >= 0 && int64_t(size) > rest) return 0;
    if (!text) return skipBody(stream, size) ? 1 : 0;
    // Read in pieces, so a stream of unknown size never makes a size-sized allocation up front.
    std::vector<char> body;
    constexpr uint32_t kPiece = 1u << 16;
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(kPiece, size - done);
        body.resize(size_t(done) + n);
        if (ZKIO_ReadData(stream, body.data() + done, n) != int64_t(n)) return 0;
        done += n;
    }
    body.back() = '\0';
    char* out = static_cast<char*>(std::malloc(body.size()));
    if (!out) return 0;
    std::memcpy(out, body.data(), body.size());
    *text = out;
    return 1;
}

int AUDIOASIG_WriteAudioBlock(_AUDIOFILE* file, const float* samples, int frames, int channels) {
    if (!file || !samples || frames < 1 || frames > AUDIO_ASIG_MAX_BLOCK_FRAMES || channels < 1 ||
        channels > AUDIO_MAX_CHANNELS)
        return 0;
    const int64_t count = int64_t(frames) * channels;
    const int64_t rawLength = count * 4;
    uint16_t encoding = 0;
    const void* payload = samples;
    int64_t payloadLength = rawLength;
    std::vector<uint8_t>& buffer = scratch();
    if (ZKBLOSC_IsSupported()) {
        if (buffer.size() < size_t(rawLength)) buffer.resize(size_t(rawLength));
        const int64_t packed =
            ZKBLOSC_CompressFloatVectorEx(samples, count, buffer.data(), rawLength, "blosclz", count);
        // Samples that do not compress into their own length go out raw.
        if (packed > 0 && packed < rawLength) {
            encoding = 1;
            payload = buffer.data();
            payloadLength = packed;
        }
    }
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "raw ASIG blocks are written in host order"
#endif
    const int64_t pad = (8 - payloadLength % 8) % 8;
    uint8_t head[16];
    std::memcpy(head, AUDIO_ASIG_AUDIO_BLOCK, 4);
    wrLe32(head + 4, uint32_t(8 + payloadLength + pad));
    wrLe16(head + 8, encoding);
    wrLe16(head + 10, uint16_t(frames));
    wrLe16(head + 12, uint16_t(pad));
    wrLe16(head + 14, 0);
    if (!writeAllAudio(file, head, 16) || !writeAllAudio(file, payload, payloadLength) ||
        !writeAllAudio(file, AUDIO_ASIG_PADDING, pad))
        return 0;
    return uint16_t(frames);
}

int AUDIOASIG_ReadAudioBlock(_HFile* stream, float* destination, int channels, bool* end) {
    if (end) *end = false;
    if (!stream || !destination || channels < 1 || channels > AUDIO_MAX_CHANNELS) return 0;
    BlockPayload block;
    bool atEnd = false;
    const int frames = readBlockPayload(stream, channels, destination, scratch(), block, &atEnd);
    if (end) *end = atEnd;
    if (frames <= 0 || !decodeBlockPayload(scratch(), block, destination, channels)) return 0;
    return frames;
}

int AUDIOASIG_FindFirstTag(_HFile* stream, const char* tag, uint8_t* header) {
    if (!stream || !tag || AUDIOASIG_CheckSignature(stream) != AUDIO_ASIG_VERSION) return 0;
    return findTag(stream, tag, header) ? 1 : 0;
}

int AUDIOASIG_FindNextTag(_HFile* stream, const char* tag, uint8_t* header) {
    if (!stream || !tag) return 0;
    return findTag(stream, tag, header) ? 1 : 0;
}

uint32_t AUDIOASIG_CountTags(_HFile* stream, const char* tag) {
    if (!stream || !tag) return 0;
    const int64_t at = ZKIO_FilePosition(stream);
    if (AUDIOASIG_CheckSignature(stream) != AUDIO_ASIG_VERSION) return 0xffffffffu;
    uint32_t count = 0;
    uint8_t h[8];
    while (readHeader(stream, h)) {
        if (std::memcmp(h, tag, 4) == 0) ++count;
        if (!skipBody(stream, rdLe32(h + 4))) break;
    }
    if (at >= 0) ZKIO_Seek(stream, at, 0);
    return count;
}

} // extern "C"
