// The further containers libsndfile reads and writes (Sound Designer II, IFF/SVX, IRCAM, AVR, NIST,
// PAF, PVF, MAT4/5, SDS, VOC, HTK, DWVW-coded AIFF) and headerless DWVW. libsndfile reaches the
// file through its virtual I/O over our stream, and by name when that fails (a Sound Designer II
// file keeps its header in a resource fork beside it).
#include "formats/filter_open.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sndfile.h>
#include <string>

namespace {

using zavo::formats::OpenAttempt;

sf_count_t vioLength(void* user) {
    return ZKIO_FileSize(static_cast<_HFile*>(user));
}
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<_HFile*>(user);
    return ZKIO_Seek(s, offset, whence) == 1 ? ZKIO_FilePosition(s) : -1;
}
sf_count_t vioRead(void* buffer, sf_count_t count, void* user) {
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(user), buffer, count);
    return n < 0 ? 0 : n;
}
sf_count_t vioWrite(const void* buffer, sf_count_t count, void* user) {
    const int64_t n = ZKIO_WriteData(static_cast<_HFile*>(user), buffer, count);
    return n < 0 ? 0 : n;
}
sf_count_t vioTell(void* user) {
    return ZKIO_FilePosition(static_cast<_HFile*>(user));
}
SF_VIRTUAL_IO kVio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};

struct State {
    SNDFILE* sf = nullptr;
    SF_INFO info{};
    ~State() {
        if (sf) sf_close(sf);
    }
};

// Virtual I/O first, then the file by its name.
SNDFILE* openSf(_HFile* stream, int mode, SF_INFO* info) {
    if (!stream) return nullptr;
    const SF_INFO given = *info;
    if (SNDFILE* sf = sf_open_virtual(&kVio, mode, info, stream)) return sf;
    *info = given;
    const char* name = ZKIO_GetFileName(stream);
    if (!name || !ZKIO_IsRegularFile(name)) return nullptr;
    char* canonical = realpath(name, nullptr);
    if (!canonical) return nullptr;
    SNDFILE* sf = std::strlen(canonical) <= 512 ? sf_open(canonical, mode, info) : nullptr;
    std::free(canonical);
    return sf;
}

struct Pair {
    int ours, theirs;
};
constexpr Pair kContainers[] = {{2, SF_FORMAT_RAW},   {3, SF_FORMAT_WAV},   {7, SF_FORMAT_AU},    {9, SF_FORMAT_AIFF},
                                {12, SF_FORMAT_W64},  {13, 0x230000},       {14, SF_FORMAT_OGG},  {19, SF_FORMAT_FLAC},
                                {21, SF_FORMAT_MPC2K}, {22, SF_FORMAT_VOC}, {23, SF_FORMAT_CAF},  {38, SF_FORMAT_SD2},
                                {39, SF_FORMAT_SVX},  {40, SF_FORMAT_PAF},  {41, SF_FORMAT_NIST}, {42, SF_FORMAT_IRCAM},
                                {43, SF_FORMAT_MAT4}, {44, SF_FORMAT_MAT5}, {45, SF_FORMAT_PVF},  {46, SF_FORMAT_XI},
                                {47, SF_FORMAT_HTK},  {48, SF_FORMAT_SDS},  {49, SF_FORMAT_AVR},  {50, SF_FORMAT_WVE},
                                {3, SF_FORMAT_WAVEX}, {3, SF_FORMAT_RF64}};
struct Coding {
    int ours, theirs, bits;
};
constexpr Coding kCodings[] = {
    {1, 0x02, 16},   {2, 0x04, 32},   {3, 0x03, 24},   {4, 0x01, 8},    {5, 0x05, 8},    {6, 0x06, 32},
    {7, 0x07, 64},   {8, 0x11, 16},   {9, 0x10, 16},   {17, 0x12, 16},  {18, 0x13, 16},  {19, 0x21, 16},
    {24, 0x30, 16},  {26, 0x31, 16},  {27, 0x32, 16},  {33, 0x20, 16},  {65, 0x80, 16},  {66, 0x81, 16},
    {67, 0x82, 16},  {68, 0x60, 16},  {74, 0x64, 16},  {99, 0x70, 16},  {99, 0x71, 16},  {99, 0x72, 16},
    {99, 0x73, 16},  {176, 0x22, 16}, {177, 0x23, 16}, {178, 0x24, 16}, {179, 0x40, 16}, {180, 0x41, 16},
    {181, 0x42, 24}, {182, 0x43, 16}, {183, 0x50, 8},  {184, 0x51, 16}};

// The containers this filter claims when probing; AIFF only with the codings other filters lack.
bool claimed(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_SD2: case SF_FORMAT_SVX: case SF_FORMAT_IRCAM: case SF_FORMAT_AVR: case SF_FORMAT_NIST:
    case SF_FORMAT_PAF: case SF_FORMAT_PVF: case SF_FORMAT_MAT4: case SF_FORMAT_MAT5: case SF_FORMAT_SDS:
    case SF_FORMAT_VOC: case SF_FORMAT_HTK:
        return true;
    case SF_FORMAT_AIFF: {
        const int sub = format & SF_FORMAT_SUBMASK;
        return (sub >= SF_FORMAT_DWVW_12 && sub <= SF_FORMAT_DWVW_N) || sub == SF_FORMAT_PCM_U8;
    }
    default:
        return false;
    }
}

// Our format from libsndfile's description.
void describe(const SF_INFO& info, _audio_format* f) {
    f->sampleRate = info.samplerate;
    f->numChannels = int16_t(info.channels);
    f->bitsPerSample = 16;
    const int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
    for (const Pair& p : kContainers)
        if (p.theirs == major) {
            f->containerTag = uint16_t(p.ours);
            break;
        }
    for (const Coding& c : kCodings)
        if (c.theirs == sub) {
            f->coderTag = uint16_t(c.ours);
            f->bitsPerSample = int16_t(c.bits);
            break;
        }
    if ((info.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG) f->coderTag |= AUDIO_CODER_BIGENDIAN;
}

// libsndfile's format word for a container and coding; 0 when one is unknown.
int formatWord(int container, int coding) {
    int major = 0, sub = 0;
    for (const Pair& p : kContainers)
        if (p.ours == container) {
            major = p.theirs;
            break;
        }
    for (const Coding& c : kCodings)
        if (c.ours == (coding & 0x7FFF)) {
            sub = c.theirs;
            break;
        }
    if (!major || !sub) return 0;
    int word = major | sub;
    if (coding & AUDIO_CODER_BIGENDIAN) word |= SF_ENDIAN_BIG;
    else if (container == 40) word |= SF_ENDIAN_LITTLE;
    return word;
}

bool probeSf(_HFile* stream) {
    SF_INFO info{};
    SNDFILE* sf = openSf(stream, SFM_READ, &info);
    if (!sf) return false;
    sf_close(sf);
    return claimed(info.format);
}

void* openReadSf(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<State> attempt(error);
    State* st = attempt.get();
    if (!st) return nullptr;
    if (!format) return attempt.fail("SNDFILE: no format", AUDIOFILE_ERROR_READER);
    st->sf = openSf(AUDIO_GetFileHandle(file), SFM_READ, &st->info);
    if (!st->sf) return attempt.fail("SNDFILE: libsndfile cannot open the file", AUDIOFILE_ERROR_READER);
    if (st->info.channels < 1 || st->info.channels > AUDIO_MAX_CHANNELS || st->info.samplerate < 1)
        return attempt.fail("SNDFILE: channels or rate out of range", AUDIOFILE_ERROR_READER);
    describe(st->info, format);
    return attempt.release();
}

int bitsOfCoding(int coding, int parsed) {
    switch (coding & 0x7FFF) {
    case 1: case 180: case 184: return 16;
    case 2: case 6: return 32;
    case 3: case 181: return 24;
    case 4: case 5: case 183: return 8;
    case 7: return 64;
    default: return parsed;
    }
}

void* openReadRaw(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int* error) {
    OpenAttempt<State> attempt(error);
    State* st = attempt.get();
    if (!st) return nullptr;
    if (!format) return attempt.fail("SNDFILE: no format", AUDIOFILE_ERROR_READER);
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, params ? params : "", format);
    if (parsed.sampleRate < AUDIO_MIN_SAMPLE_RATE || parsed.sampleRate > AUDIO_MAX_SAMPLE_RATE ||
        parsed.numChannels < 1 || parsed.numChannels > AUDIO_MAX_CHANNELS)
        return attempt.fail("SNDFILE: a raw DWVW file needs a valid rate and channel count", AUDIOFILE_ERROR_READER);
    _HFile* stream = AUDIO_GetFileHandle(file);
    st->info.format = formatWord(2, parsed.coderTag);
    if (!st->info.format) return attempt.fail("SNDFILE: unknown coding", AUDIOFILE_ERROR_READER);
    st->info.samplerate = parsed.sampleRate;
    st->info.channels = parsed.numChannels;
    st->info.seekable = stream && ZKIO_IsSeekable(stream) ? 1 : 0;
    st->sf = openSf(stream, SFM_READ, &st->info);
    if (!st->sf) return attempt.fail("SNDFILE: libsndfile cannot open the file", AUDIOFILE_ERROR_READER);
    parsed.bitsPerSample = int16_t(bitsOfCoding(parsed.coderTag, parsed.bitsPerSample));
    parsed.containerTag = 2;
    *format = parsed;
    return attempt.release();
}

int closeSf(void* handle) {
    auto* st = static_cast<State*>(handle);
    if (!st) return 0;
    delete st;
    return 1;
}

int64_t readSf(void* handle, float* out, int64_t frames) {
    auto* st = static_cast<State*>(handle);
    if (!st || !out || frames <= 0) return 0;
    return sf_readf_float(st->sf, out, frames);
}

int64_t lengthSf(void* handle) {
    auto* st = static_cast<State*>(handle);
    if (!st || st->info.frames < 0 || st->info.frames >= SF_COUNT_MAX) return -1;
    return st->info.frames;
}

void* openWriteSf(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                  const char* params, int* error) {
    OpenAttempt<State> attempt(error);
    State* st = attempt.get();
    if (!st) return nullptr;
    if (!file || !format || !tag) return attempt.fail("SNDFILE: no file", AUDIOFILE_ERROR_CREATE);
    const int64_t frames = ZKSTRING_GetWord64ValueFromString(params ? params : "", "numsamples", 0);
    st->info.frames = frames > 0 ? frames : 0;
    st->info.samplerate = format->sampleRate;
    st->info.channels = format->numChannels;
    st->info.format = formatWord(tag->containerTag, tag->coderTag);
    if (!st->info.format || !sf_format_check(&st->info))
        return attempt.fail("SNDFILE: libsndfile refuses this description", AUDIOFILE_ERROR_CREATE);
    st->sf = openSf(AUDIO_GetFileHandle(file), SFM_WRITE, &st->info);
    if (!st->sf) return attempt.fail("SNDFILE: libsndfile cannot create the file", AUDIOFILE_ERROR_CREATE);
    sf_command(st->sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    format->containerTag = tag->containerTag;
    format->coderTag = tag->coderTag;
    format->bitsPerSample = int16_t(bitsOfCoding(tag->coderTag, format->bitsPerSample));
    return attempt.release();
}

int64_t writeSf(void* handle, const float* in, int64_t frames) {
    auto* st = static_cast<State*>(handle);
    if (!st || !in || frames <= 0) return 0;
    const sf_count_t n = sf_writef_float(st->sf, in, frames);
    if (sf_error(st->sf) != SF_ERR_NO_ERROR) ZKDEBUG_Error(1000, "SNDFILE: %s!", sf_strerror(st->sf));
    return n;
}

constexpr uint32_t kAll = 0x3fffff80, kMono = 0x3f2fff80;
constexpr uint32_t R = AUDIO_TAG_READ, W = AUDIO_TAG_WRITE, RW = AUDIO_TAG_READ | AUDIO_TAG_WRITE;

constexpr _sAUDIOFormatTag T(const char* name, int container, int coding, const char* description, uint32_t caps,
                             uint32_t flags, const char* dialog = nullptr, const char* ext = nullptr) {
    _sAUDIOFormatTag t{};
    for (int i = 0; name[i] && i < AUDIO_FORMAT_TAG_NAME_SIZE - 1; ++i) t.name[i] = name[i];
    t.containerTag = uint16_t(container);
    t.coderTag = uint16_t(coding);
    t.description = description;
    t.capabilities = caps;
    t.flags = flags;
    t.fileDialogFilter = dialog;
    t.extensions = ext;
    return t;
}

#define RW2(name, container, coding, description, caps) T(name, container, coding, "-", kAll, R), \
    T(name, container, coding, description, caps, W)

const _sAUDIOFormatTag kTags[] = {
    T("SD2_PCM", 38, 1, "Linear PCM 16 bits", kAll, R, "SD2 - Sound Designer II File (*.sd2)", "|sd2|"),
    T("SD2_PCM24", 38, 3, "-", kAll, R),
    T("SD2_PCM8", 38, 4, "-", kAll, R),
    T("SVX_PCM", 39, 1, "Linear PCM 16 bits", kMono, RW, "SVX - Commodore Amiga IFF File (*.svx)", "|svx|"),
    T("SVX_PCM8", 39, 4, "-", kAll, R),
    T("SVX_PCM8", 39, 4, "Linear PCM 8 bits", kMono, W),
    T("IRCAM_PCM", 42, 1, "Linear PCM 16 bits", kAll, RW, "IRCAM - Berkeley/IRCAM/CARL (*.ircam)", "|ircam|"),
    RW2("IRCAM_PCM32", 42, 2, "Linear PCM 32 bits", kAll),
    RW2("IRCAM_FLOAT", 42, 6, "PCM Linear IEEE 32 bits Float", kAll),
    RW2("IRCAM_ULAW", 42, 9, "\xce\xbc-Law companding", kAll),
    RW2("IRCAM_ALAW", 42, 8, "A-Law companding", kAll),
    T("AVR_PCM", 49, 1, "Linear PCM 16 bits", kAll, RW, "AVR - Audio Visual Research (*.avr)", "|avr|"),
    RW2("AVR_PCM8", 49, 4, "Linear PCM 8 bits", kAll),
    RW2("AVR_PCM8U", 49, 5, "Linear PCM 8 bits (unsigned)", kAll),
    T("NIST_PCM", 41, 1, "Linear PCM 16 bits", kAll, RW, "NIST - Sphere Nist (*.nist)", "|nist|"),
    RW2("NIST_PCM8", 41, 4, "Linear PCM 8 bits", kAll),
    RW2("NIST_PCM24", 41, 3, "Linear PCM 24 bits", kAll),
    RW2("NIST_PCM32", 41, 2, "Linear PCM 32 bits", kAll),
    RW2("NIST_ULAW", 41, 9, "\xce\xbc-Law companding", kAll),
    RW2("NIST_ALAW", 41, 8, "A-Law companding", kAll),
    T("PAF_PCM", 40, 32769, "Linear PCM 16 bits (BE)", kAll, RW, "PAF - Paris Audio File (*.paf)", "|paf|"),
    RW2("PAF_PCM_LE", 40, 1, "Linear PCM 16 bits", kAll),
    RW2("PAF_PCM24_LE", 40, 3, "Linear PCM 24 bits", kAll),
    RW2("PAF_PCM8", 40, 32772, "Linear PCM 8 bits", kAll),
    RW2("PAF_PCM24", 40, 32771, "Linear PCM 24 bits (BE)", kAll),
    T("PVF_PCM", 45, 1, "Linear PCM 16 bits", kAll, RW, "PVF - Portable Voice Format (*.pvf)", "|pvf|"),
    RW2("PVF_PCM8", 45, 4, "Linear PCM 8 bits", kAll),
    RW2("PVF_PCM32", 45, 2, "Linear PCM 32 bits", kAll),
    T("MAT4_PCM", 43, 1, "Linear PCM 16 bits", kAll, RW, "MAT4 - GNU Octave 2.0 (*.mat4)", "|mat4|"),
    RW2("MAT4_PCM32", 43, 2, "Linear PCM 32 bits", kAll),
    RW2("MAT4_FLOAT", 43, 6, "PCM Linear IEEE 32 bits Float", kAll),
    RW2("MAT4_FLOAT64", 43, 7, "PCM Linear IEEE 64 bits Float", kAll),
    T("MAT5_PCM", 44, 1, "Linear PCM 16 bits", kAll, RW, "MAT5 - GNU Octave 2.1 (*.mat5)", "|mat5|"),
    RW2("MAT5_PCM8U", 44, 5, "Linear PCM 8 bits (unsigned)", kAll),
    RW2("MAT5_PCM32", 44, 2, "Linear PCM 32 bits", kAll),
    RW2("MAT5_FLOAT", 44, 6, "PCM Linear IEEE 32 bits Float", kAll),
    RW2("MAT5_FLOAT64", 44, 7, "PCM Linear IEEE 64 bits Float", kAll),
    T("SDS_PCM", 48, 1, "Linear PCM 16 bits", kMono, RW, "SDS - Midi Sample Dump Standard (*.sds)", "|sds|"),
    RW2("SDS_PCM8", 48, 4, "Linear PCM 8 bits", kMono),
    RW2("SDS_PCM24", 48, 3, "Linear PCM 24 bits", kMono),
    T("VOC", 22, 1, "Linear PCM 16 bits", kAll, W, "VOC - Creative Voice (*.voc)", "|voc|"),
    T("VOC8BITS", 22, 5, "Linear PCM 8 bits", kAll, W),
    T("VOCULAW", 22, 9, "\xce\xbc-Law companding", kAll, W),
    T("VOCALAW", 22, 8, "A-Law companding", kAll, W),
    T("HTK_PCM", 47, 1, "HTK", kMono, RW, "HTK - HMM Tool Kit (*.htk)", "|htk|"),
    T("SF_AIFF_DWVW16", 9, 180, "AIFF - Audio Interchange File", kAll, R,
      "AIFF - Audio Interchange File (*.aiff *.aif)", "|aif|aiff|"),
    T("SF_AIFF_DWVW12", 9, 179, "-", kAll, R),
    T("SF_AIFF_DWVW24", 9, 181, "-", kAll, R),
    T("SF_AIFF_PCMU8", 9, 5, "-", kAll, R),
    T("SF_AIFF_DWVW16", 9, 180, "DWVW 16 bits", kMono, W),
    T("SF_AIFF_DWVW24", 9, 181, "DWVW 24 bits", kMono, W),
};

const _sAUDIOFormatTag kRawTags[] = {
    T("RAW_DWVW12", 2, 179, "12 bits", kMono, RW, "RAW - DWVW Raw File (*.dwvw)", "|dwvw|"),
    T("RAW_DWVW16", 2, 180, "16 bits", kMono, RW, "RAW - DWVW Raw File (*.dwvw)", "|dwvw|"),
    T("RAW_DWVW24", 2, 181, "24 bits", kMono, RW, "RAW - DWVW Raw File (*.dwvw)", "|dwvw|"),
};

int initializeSf() {
    return 1;
}

} // namespace

extern "C" {

const _sAUDIOFormatFilter LibSndFileFormatFilter = {"LibSndFile Encoders/Decoders",
                                                    "Filtro para leitura de multiplos formatos de arquivo.",
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    "",
                                                    kTags,
                                                    int32_t(std::size(kTags)),
                                                    0x00010000,
                                                    8192,
                                                    0x3fffff92,
                                                    0x13,
                                                    initializeSf,
                                                    nullptr,
                                                    probeSf,
                                                    openReadSf,
                                                    closeSf,
                                                    nullptr,
                                                    readSf,
                                                    nullptr,
                                                    nullptr,
                                                    lengthSf,
                                                    nullptr,
                                                    nullptr,
                                                    openWriteSf,
                                                    nullptr,
                                                    closeSf,
                                                    nullptr,
                                                    writeSf,
                                                    nullptr};

const _sAUDIOFormatFilter LibSndFileDWVWRawFilter = {"DWVW (Delta Width Variable Word)",
                                                     "Filtro para leitura de raw DWVW.",
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     "",
                                                     kRawTags,
                                                     int32_t(std::size(kRawTags)),
                                                     0x00010000,
                                                     8192,
                                                     0x3fffffa2,
                                                     0x03,
                                                     initializeSf,
                                                     nullptr,
                                                     nullptr,
                                                     openReadRaw,
                                                     closeSf,
                                                     nullptr,
                                                     readSf,
                                                     nullptr,
                                                     nullptr,
                                                     lengthSf,
                                                     nullptr,
                                                     nullptr,
                                                     openWriteSf,
                                                     nullptr,
                                                     closeSf,
                                                     nullptr,
                                                     writeSf,
                                                     nullptr};

} // extern "C"
