// The FFmpeg filter's format table: which codec in which demuxer gives which container and coder,
// which rows are written with which muxer and encoder, and the tags made from the named rows.
#include "codecformats/ffmpeg_internal.h"

#include "zavokit/zk_debug.h"
#include "zavosignal/audio_catalog.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

#define MP4D "|mov,mp4,m4a,3gp,3g2,mj2|"
#define MKVD "|matroska,webm|"
#define AVID "|avi|"
#define ASFD "|asf|"
#define TSD "|mpegts|"
#define RMD "|rm|"
#define PCMD "|avi|matroska,webm|mov,mp4,m4a,3gp,3g2,mj2|"
#define MP4X "|m4a|mov|mp4|3gp|3g2|mj2|"
#define MKVX "|mkv|webm|"
#define AVIX "|avi|"
#define ASFX "|asf|wma|"

constexpr uint32_t kAny = 0x3fffff80;
constexpr uint32_t kMp3 = 0x3f37fc00;
constexpr uint32_t kAc3 = 0x3ff01c00;
constexpr uint32_t kEac3 = 0x3ff01f00;
constexpr uint32_t kMlp = 0x3ff00f00;

// Read-only rows: named (with default extensions) and unnamed.
#define RN(cont, coder, codec, dem, tag, desc, ext) \
    {cont, coder, AV_CODEC_ID_##codec, nullptr, dem, nullptr, tag, desc, kAny, 1, nullptr, nullptr, ext, 0}
#define RU(cont, coder, codec, dem) \
    {cont, coder, AV_CODEC_ID_##codec, nullptr, dem, nullptr, nullptr, nullptr, kAny, 1, nullptr, nullptr, nullptr, 0}
// Writable rows.
#define WN(cont, coder, codec, dir, mux, dem, enc, tag, desc, mask, label, ext, flags) \
    {cont, coder, AV_CODEC_ID_##codec, mux, dem, enc, tag, desc, mask, dir, nullptr, label, ext, flags}

constexpr const char* kPcm8U = "Linear PCM 8 bits (unsigned)";
constexpr const char* kPcm8 = "Linear PCM 8 bits";
constexpr const char* kPcm16 = "Linear PCM 16 bits";
constexpr const char* kPcm24 = "Linear PCM 24 bits";
constexpr const char* kPcm32 = "Linear PCM 32 bits";
constexpr const char* kPcmFlt = "PCM Linear IEEE 32 bits Float";
constexpr const char* kPcmFlt64 = "PCM Linear IEEE 64 bits Float";
constexpr const char* kALaw = "A-Law companding";
constexpr const char* kULaw = "\xce\xbc-Law companding";

} // namespace

extern "C" {

constexpr _sFFmpegFormatEntry AUDIOffmpeg_FormatTable[] = {
    // MP4 PCM; 5.1's mp4 muxer refuses PCM, so the writable ones go through "mov".
    {6, 5, AV_CODEC_ID_PCM_U8, nullptr, MP4D, nullptr, "MP4PCM8U", kPcm8U, kAny, 1, nullptr,
     "MP4 PCM 8 bits (unsigned) File (*.mp4)", MP4X, 0},
    {6, 4, AV_CODEC_ID_PCM_S8, nullptr, MP4D, nullptr, "MP4PCM8", kPcm8, kAny, 1, nullptr, "MP4 PCM 8 bits File (*.mp4)",
     MP4X, 0},
    WN(6, 1, PCM_S16LE, 3, "mov", MP4D, nullptr, "MP4PCM16", kPcm16, kAny, "MP4 PCM 16 bits File (*.mp4)", MP4X, 0),
    WN(6, 3, PCM_S24LE, 3, "mov", MP4D, nullptr, "MP4PCM24", kPcm24, kAny, "MP4 PCM 24 bits File (*.mp4)", MP4X, 0),
    WN(6, 2, PCM_S32LE, 3, "mov", MP4D, nullptr, "MP4PCM32", kPcm32, kAny, "MP4 PCM 32 bits File (*.mp4)", MP4X, 0),
    WN(6, 6, PCM_F32LE, 3, "mov", MP4D, nullptr, "MP4PCMFLT", kPcmFlt, kAny, "MP4 PCM IEEE Float File (*.mp4)", MP4X, 0),
    WN(6, 7, PCM_F64LE, 3, "mov", MP4D, nullptr, "MP4PCMFLT64", kPcmFlt64, kAny, "MP4 PCM IEEE Float 64 File (*.mp4)",
       MP4X, 0),
    // Matroska PCM
    WN(30, 1, PCM_S16LE, 11, "matroska", MKVD, nullptr, "MKVPCM16", kPcm16, kAny, "Matroska PCM 16 bits File (*.mkv)",
       MKVX, 0),
    WN(30, 3, PCM_S24LE, 11, "matroska", MKVD, nullptr, "MKVPCM24", kPcm24, kAny, "Matroska PCM 24 bits File (*.mkv)",
       MKVX, 0),
    WN(30, 2, PCM_S32LE, 11, "matroska", MKVD, nullptr, "MKVPCM32", kPcm32, kAny, "Matroska PCM 32 bits File (*.mkv)",
       MKVX, 0),
    WN(30, 8, PCM_ALAW, 11, "matroska", MKVD, nullptr, "MKVPCMALAW", kALaw, kAny, "Matroska PCM a-law File (*.mkv)",
       MKVX, 0),
    WN(30, 9, PCM_MULAW, 11, "matroska", MKVD, nullptr, "MKVPCMULAW", kULaw, kAny, "Matroska PCM u-law File (*.mkv)",
       MKVX, 0),
    WN(30, 6, PCM_F32LE, 11, "matroska", MKVD, nullptr, "MKVPCMFLT", kPcmFlt, kAny,
       "Matroska PCM IEEE Float File (*.mkv)", MKVX, 0),
    WN(30, 7, PCM_F64LE, 11, "matroska", MKVD, nullptr, "MKVPCMFLT64", kPcmFlt64, kAny,
       "Matroska PCM IEEE Float 64 File (*.mkv)", MKVX, 0),
    // AVI PCM (14-19)
    RN(4, 1, PCM_S16LE, AVID, "AVIPCM16", kPcm16, AVIX),
    RN(4, 5, PCM_U8, AVID, "AVIPCM8U", kPcm8U, AVIX),
    RN(4, 3, PCM_S24LE, AVID, "AVIPCM24", kPcm24, AVIX),
    RN(4, 2, PCM_S32LE, AVID, "AVIPCM32", kPcm32, AVIX),
    RN(4, 6, PCM_F32LE, AVID, "AVIPCMFLT", kPcmFlt, AVIX),
    RN(4, 7, PCM_F64LE, AVID, "AVIPCMFLT64", kPcmFlt64, AVIX),
    // Big-endian, planar and DAUD PCM (20-30): container from the demuxer
    RU(0, 0x8001, PCM_S16BE, PCMD),
    RU(0, 0x8003, PCM_S24BE, PCMD),
    RU(0, 0x8002, PCM_S32BE, PCMD),
    RU(0, 0x8006, PCM_F32BE, PCMD),
    RU(0, 0x8007, PCM_F64BE, PCMD),
    RU(0, 4, PCM_S8_PLANAR, PCMD),
    RU(0, 1, PCM_S16LE_PLANAR, PCMD),
    RU(0, 1, PCM_S16BE_PLANAR, PCMD),
    RU(0, 3, PCM_S24LE_PLANAR, PCMD),
    RU(0, 2, PCM_S32LE_PLANAR, PCMD),
    RU(0, 3, PCM_S24DAUD, PCMD),
    // ASF, AVI and Matroska PCM (31-41)
    RN(17, 8, PCM_ALAW, ASFD, "ASFPCMALAW", kALaw, ASFX),
    RN(17, 9, PCM_MULAW, ASFD, "ASFPCMULAW", kULaw, ASFX),
    RN(17, 5, PCM_U8, ASFD, "ASFPCM8U", kPcm8U, ASFX),
    RN(17, 1, PCM_S16LE, ASFD, "ASFPCM16", kPcm16, ASFX),
    RN(17, 3, PCM_S24LE, ASFD, "ASFPCM24", kPcm24, ASFX),
    RN(17, 2, PCM_S32LE, ASFD, "ASFPCM32", kPcm32, ASFX),
    RN(17, 6, PCM_F32LE, ASFD, "ASFPCMFLT", kPcmFlt, ASFX),
    RN(17, 7, PCM_F64LE, ASFD, "ASFPCMFLT64", kPcmFlt64, ASFX),
    RN(4, 8, PCM_ALAW, AVID, "AVIPCMALAW", kALaw, AVIX),
    RN(4, 9, PCM_MULAW, AVID, "AVIPCMULAW", kULaw, AVIX),
    RN(30, 5, PCM_U8, MKVD, "MKVPCM8U", kPcm8U, MKVX),
    // ADPCM and GSM (42-47)
    RU(4, 17, ADPCM_IMA_WAV, "|avi|mov,mp4,m4a,3gp,3g2,mj2|"),
    RU(6, 30, ADPCM_IMA_QT, MP4D),
    RU(4, 18, ADPCM_MS, "|avi|matroska,webm|asf|"),
    RU(6, 33, GSM, "|mov,mp4,m4a,3gp,3g2,mj2|matroska,webm|"),
    WN(17, 17, ADPCM_IMA_WAV, 11, "asf", ASFD, nullptr, "ASFIMAADPCM", "IMA ADPCM", kAny, "ASF IMA ADPCM File (*.asf)",
       ASFX, 0),
    WN(30, 17, ADPCM_IMA_WAV, 11, "matroska", MKVD, nullptr, "MKVIMAADPCM", "IMA ADPCM", kAny,
       "Matroska IMA ADPCM File (*.mkv)", MKVX, 0),
    // AAC, MP3, MP2, Vorbis, Opus (48-59)
    {6, 128, AV_CODEC_ID_AAC, nullptr, MP4D, nullptr, "MP4AAC", "MP4/AAC", kAny, 1, nullptr, "MP4 AAC File (*.mp4)",
     MP4X, 0},
    WN(30, 130, AAC, 11, "matroska", MKVD, nullptr, "MKVAAC", "AAC Low Complexity", kAny,
       "Matroska AAC Low Complexity (*.mkv)", MKVX, 0),
    WN(30, 67, MP3, 11, "matroska", MKVD, "libmp3lame", "MKVMP3", "MPEG Audio Layer 3", kMp3,
       "Matroska MPEG Audio Layer 3 (*.mkv)", MKVX, 2),
    RU(13, 66, MP2, "|mp3|matroska,webm|mov,mp4,m4a,3gp,3g2,mj2|"),
    RU(30, 68, VORBIS, "|matroska,webm|mov,mp4,m4a,3gp,3g2,mj2|"),
    RU(30, 74, OPUS, "|matroska,webm|mov,mp4,m4a,3gp,3g2,mj2|"),
    RN(4, 67, MP3, AVID, "AVIMP3", "MPEG Audio Layer 3", AVIX),
    RN(4, 160, AC3, AVID, "AVIAC3", "Dolby AC-3", AVIX),
    RN(4, 128, AAC, AVID, "AVIAAC", "AVI/AAC", AVIX),
    RU(53, 128, AAC, TSD),
    RU(53, 67, MP3, TSD),
    RU(53, 66, MP2, TSD),
    // RealMedia (60-64)
    RU(56, 185, COOK, RMD),
    RU(56, 186, SIPR, RMD),
    RU(56, 187, RA_288, RMD),
    RU(56, 187, RA_144, RMD),
    RU(56, 187, RALF, RMD),
    // ASF writable and AVI (65-74)
    WN(17, 128, AAC, 11, "asf", ASFD, nullptr, "ASFAAC", "ASF/AAC", kAny, "ASF AAC File (*.asf)", ASFX, 0),
    WN(17, 160, AC3, 11, "asf", ASFD, nullptr, "ASFAC3", "Dolby AC-3", kAny, "ASF Dolby AC-3 File (*.asf)", ASFX, 0),
    WN(17, 161, EAC3, 11, "asf", ASFD, nullptr, "ASFEAC3", "Dolby Digital Plus", kAny, "ASF Dolby Digital Plus (*.asf)",
       ASFX, 0),
    WN(17, 66, MP2, 11, "asf", ASFD, nullptr, "ASFMP2", "MPEG Audio Layer 2", kAny, "ASF MPEG Audio Layer 2 (*.asf)",
       ASFX, 0),
    WN(17, 67, MP3, 11, "asf", ASFD, "libmp3lame", "ASFMP3", "MPEG Audio Layer 3", kMp3,
       "ASF MPEG Audio Layer 3 (*.asf)", ASFX, 2),
    RN(4, 161, EAC3, AVID, "AVIEAC3", "Dolby Digital Plus", AVIX),
    RN(4, 66, MP2, AVID, "AVIMP2", "MPEG Audio Layer 2", AVIX),
    RN(56, 128, AAC, RMD, "RMAAC", "RealMedia/AAC", "|rm|ra|"),
    RN(56, 160, AC3, RMD, "RMAC3", "Dolby AC-3", "|rm|ra|"),
    WN(6, 67, MP3, 3, "mp4", MP4D, "libmp3lame", "MP4MP3", "MPEG Audio Layer 3", kMp3, "MP4 MPEG Audio Layer 3 (*.mp4)",
       MP4X, 2),
    // Lossless (75-81)
    RU(30, 97, FLAC, "|matroska,webm|mov,mp4,m4a,3gp,3g2,mj2|"),
    RU(6, 99, ALAC, "|mov,mp4,m4a,3gp,3g2,mj2|matroska,webm|"),
    RU(17, 102, WMALOSSLESS, ASFD),
    {59, 190, AV_CODEC_ID_TAK, nullptr, "|tak|", nullptr, nullptr, nullptr, kAny, 1, nullptr, nullptr, "|tak|", 4},
    RU(6, 191, MP4ALS, MP4D),
    WN(17, 97, FLAC, 11, "asf", ASFD, nullptr, "ASFFLAC", "FLAC", kAny, "ASF FLAC File (*.asf)", ASFX, 0),
    RN(4, 97, FLAC, AVID, "AVIFLAC", "FLAC", AVIX),
    // Raw Dolby and DTS, and AC-3 family in MP4 and Matroska (82-88)
    {33, 160, AV_CODEC_ID_AC3, nullptr, "|ac3|", nullptr, "AC3", "AC3", kAc3, 1, nullptr, nullptr, "|ac3|", 0},
    WN(34, 161, EAC3, 3, "eac3", "|eac3|", nullptr, "EAC3", "EAC3", kEac3, "EAC3 File (*.ac3)", "|eac3|", 0),
    {35, 162, AV_CODEC_ID_DTS, nullptr, "|dts|", nullptr, "DTS", "DTS", kAc3, 1, nullptr, "DTS File (*.dts)", "|dts|",
     0},
    WN(6, 160, AC3, 3, "mp4", MP4D, nullptr, "MP4AC3", "Dolby Digital (AC-3)", kAc3, "MP4 Dolby Digital (AC-3) (*.mp4)",
       MP4X, 0),
    WN(6, 161, EAC3, 3, "mp4", MP4D, nullptr, "MP4EAC3", "Enhanced Dolby Digital (EAC-3)", kAc3,
       "MP4 Enhanced Dolby Digital (EAC-3) (*.mp4)", MP4X, 0),
    WN(30, 160, AC3, 11, "matroska", MKVD, nullptr, "MKVAC3", "Dolby Digital (AC-3)", kAc3,
       "Matroska Dolby Digital (AC-3) (*.mkv)", MKVX, 0),
    WN(30, 161, EAC3, 11, "matroska", MKVD, nullptr, "MKVEAC3", "Enhanced Dolby Digital (EAC-3)", kEac3,
       "Matroska Enhanced Dolby Digital (EAC-3) (*.mkv)", MKVX, 0),
    // WMA (89-94)
    WN(17, 69, WMAV1, 11, "asf", ASFD, nullptr, "WMAV1", "Windows Media Audio 1", kAny,
       "WMA - Windows Media Audio (*.wma)", "|wma|", 0),
    WN(17, 70, WMAV2, 11, "asf", ASFD, nullptr, "WMAV2", "Windows Media Audio 2", kAny,
       "WMA - Windows Media Audio (*.wma)", "|wma|", 0),
    RN(17, 71, WMAPRO, ASFD, "WMAPRO", "WMA Pro", nullptr),
    RN(17, 72, WMAVOICE, ASFD, "WMAVOICE", "Voice", nullptr),
    RN(54, 70, WMAV2, "|xwma|", "WMAV2", "xWMA (WMA v2)", nullptr),
    RN(54, 71, WMAPRO, "|xwma|", "WMAPRO", "xWMA (WMA Pro)", nullptr),
    RU(53, 160, AC3, TSD),
    RU(53, 161, EAC3, TSD),
    // MLP and TrueHD (97-98)
    WN(57, 188, MLP, 3, "mlp", "|mlp|", nullptr, "MLP", "Dolby MLP (Meridian Lossless)", kMlp, "Dolby MLP (*.mlp)",
       "|mlp|", 5),
    WN(58, 189, TRUEHD, 3, "truehd", "|truehd|", nullptr, "TRUEHD", "Dolby TrueHD", kMlp, "Dolby TrueHD (*.thd)",
       "|thd|", 5),
    // DSD (99-103)
    RN(60, 212, DSD_LSBF, "|dsf|", "DSF", "DSD (DSF)", "|dsf|"),
    RN(60, 212, DSD_LSBF_PLANAR, "|dsf|", "DSF", "DSD (DSF)", "|dsf|"),
    RN(60, 212, DSD_MSBF, "|iff|", "DSDIFF", "DSD (DSDIFF)", "|dff|"),
    RN(60, 212, DSD_MSBF_PLANAR, "|iff|", "DSDIFF", "DSD (DSDIFF)", "|dff|"),
    RN(60, 212, DST, "|iff|", "DSDIFF", "DSD (DSDIFF/DST)", "|dff|"),
    // DTS and WMA in other containers (104-111)
    RN(17, 162, DTS, ASFD, "ASFDTS", "DTS", ASFX),
    RN(4, 162, DTS, AVID, "AVIDTS", "DTS", AVIX),
    RN(30, 162, DTS, MKVD, "MKVDTS", "DTS", MKVX),
    RN(6, 162, DTS, MP4D, "MP4DTS", "DTS", MP4X),
    RN(4, 69, WMAV1, AVID, "AVIWMAV1", "Windows Media Audio 1", AVIX),
    RN(4, 70, WMAV2, AVID, "AVIWMAV2", "Windows Media Audio 2", AVIX),
    WN(30, 69, WMAV1, 11, "matroska", MKVD, nullptr, "MKVWMAV1", "Windows Media Audio 1", kAny,
       "Matroska Windows Media Audio 1 (*.mkv)", MKVX, 0),
    WN(30, 70, WMAV2, 11, "matroska", MKVD, nullptr, "MKVWMAV2", "Windows Media Audio 2", kAny,
       "Matroska Windows Media Audio 2 (*.mkv)", MKVX, 0),
};

const int AUDIOffmpeg_FormatTableSize = int(std::size(AUDIOffmpeg_FormatTable));

} // extern "C"

namespace {

constexpr int kNamedRows = [] {
    int n = 0;
    for (const auto& row : AUDIOffmpeg_FormatTable)
        if (row.tagName) ++n;
    return n;
}();
static_assert(std::size(AUDIOffmpeg_FormatTable) == 112);
static_assert(kNamedRows == 79);

// The tags are built at compile time: the descriptor is a constant record, so they are there
// before the filter starts.
constexpr std::array<_sAUDIOFormatTag, kNamedRows> buildTags() {
    std::array<_sAUDIOFormatTag, kNamedRows> tags{};
    int n = 0;
    for (const auto& row : AUDIOffmpeg_FormatTable) {
        if (!row.tagName) continue;
        _sAUDIOFormatTag& t = tags[size_t(n++)];
        for (int i = 0; i < AUDIO_FORMAT_TAG_NAME_SIZE - 1 && row.tagName[i]; ++i)
            t.name[i] = row.tagName[i];
        t.containerTag = uint16_t(row.container);
        t.coderTag = row.coder;
        t.description = row.description;
        t.capabilities = row.mask;
        t.flags = row.direction;
        t.mimeType = row.mimeType;
        t.defaultParams = nullptr;
        t.fileDialogFilter = row.label;
        t.extensions = row.extensions;
    }
    return tags;
}


// Whether the "|"-framed list holds name as a whole item.
bool hasItem(const char* list, const char* name) {
    if (!list || !name) return false;
    const size_t len = std::strlen(name);
    for (const char* p = std::strchr(list, '|'); p && p[1]; p = std::strchr(p + 1, '|')) {
        const char* end = std::strchr(p + 1, '|');
        if (!end) break;
        if (size_t(end - p - 1) == len && std::memcmp(p + 1, name, len) == 0) return true;
    }
    return false;
}

} // namespace

namespace zavo::ff {

constexpr std::array<_sAUDIOFormatTag, 79> kFormatTags = buildTags();

const _sFFmpegFormatEntry* rowByTag(const char* name) {
    if (!name) return nullptr;
    for (const auto& row : AUDIOffmpeg_FormatTable)
        if (row.tagName && std::strcmp(row.tagName, name) == 0) return &row;
    return nullptr;
}

} // namespace zavo::ff

extern "C" {

const _sAUDIOFormatTag* AUDIOffmpeg_BuildFormatTags(int* count) {
    if (count) *count = kNamedRows;
    return zavo::ff::kFormatTags.data();
}

int AUDIOffmpeg_ContainerFromDemuxer(const char* name) {
    if (!name) return 0;
    static const struct {
        const char* name;
        int container;
    } kMap[] = {{"ac3", 33},           {"eac3", 34},
                {"asf", 17},           {"dts", 35},
                {"avi", 4},            {"mp3", 13},
                {"matroska,webm", 30}, {"mov,mp4,m4a,3gp,3g2,mj2", 6},
                {"mpegts", 53},        {"xwma", 54},
                {"rm", 56},            {"mlp", 57},
                {"truehd", 58},        {"tak", 59}};
    for (const auto& m : kMap)
        if (std::strcmp(m.name, name) == 0) return m.container;
    return 0;
}

const _sFFmpegFormatEntry* AUDIOffmpeg_ResolveRead(const char* demuxerName, int codec) {
    if (!demuxerName) return nullptr;
    for (const auto& row : AUDIOffmpeg_FormatTable)
        if ((row.direction & 1) && row.codec == codec && hasItem(row.demuxers, demuxerName)) return &row;
    return nullptr;
}

const _sFFmpegFormatEntry* AUDIOffmpeg_ResolveWrite(int container, int coder) {
    for (const auto& row : AUDIOffmpeg_FormatTable)
        if ((row.direction & 2) && uint16_t(row.container) == uint16_t(container) &&
            row.coder == uint16_t(coder))
            return &row;
    return nullptr;
}

int AUDIO_ffCheckFormatSupport(const _audio_format* format, int flags) {
    if (!format) return 0;
    const _sFFmpegFormatEntry* row = AUDIOffmpeg_ResolveWrite(format->containerTag, format->coderTag);
    if (!row) return 1;
    const AVCodec* enc = row->encoder ? avcodec_find_encoder_by_name(row->encoder) : nullptr;
    if (!enc) enc = avcodec_find_encoder(AVCodecID(row->codec));
    if (!(flags & 1)) {
        if (!AUDIO_SupportSampleRate(row->mask, format->sampleRate)) return 0;
        // Rates the encoder itself refuses would fail only when the file is made.
        if (enc && enc->supported_samplerates) {
            bool found = false;
            for (const int* r = enc->supported_samplerates; *r; ++r)
                found = found || *r == format->sampleRate;
            if (!found) return 0;
        }
    }
    if (flags & 2) return 1;
    const int ch = format->numChannels;
    if (enc && enc->ch_layouts) {
        bool found = false;
        for (const AVChannelLayout* l = enc->ch_layouts; l->nb_channels; ++l)
            found = found || l->nb_channels == ch;
        if (!found) return 0;
    }
    constexpr uint32_t kChannelBits = 0xF00000;
    if ((row->mask & kChannelBits) == kChannelBits) return 1;
    if (ch == 1) return (row->mask & (1u << 21)) ? 1 : 0;
    if (ch == 2) return (row->mask & (1u << 20)) ? 1 : 0;
    return 0;
}

} // extern "C"
