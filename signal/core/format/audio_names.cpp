// Names of container numbers, coding numbers and channel bits.
#include "zavosignal/audio_names.h"

#include "core/format/param_text.h"

#include <array>
#include <bit>
#include <cstdio>

using namespace zavo::signal;

namespace {

struct ContainerNames {
    const char* plain;
    const char* shortName;
    const char* extended;
};

constexpr int kMaxContainer = 60;

constexpr std::array<ContainerNames, kMaxContainer + 1> makeContainers() {
    std::array<ContainerNames, kMaxContainer + 1> t{};
    t[1] = {"ASIG", "ASIG", "ASIG - AudioSignal File (*.asig)"};
    t[2] = {nullptr, "RAW", "RAW - Headerless Audio File (*.pcm)"};
    t[3] = {"WAV", "WAV", "WAV - Waveform Audio File Format (*.wav)"};
    t[4] = {"AVI", "AVI", "AVI - Audio Video Interleave (*.avi)"};
    t[5] = {"NSP", "CSL NSP", "NSP - Computerized Speech Lab NSP File (*.nsp)"};
    t[6] = {"MP4", "MP4", "MP4 - MPEG-4 Audio File Format (*.m4a)"};
    t[7] = {"NeXT/Sun", "NeXT/Sun", "AU - NeXT/Sun file format (*.au)"};
    t[8] = {"Text", "Text", "TXT - Text File (*.txt)"};
    t[9] = {"AIFF", "AIFF", "AIFF - Audio Interchange File Format (*.aif)"};
    t[12] = {"WAV 64", "WAV64", "RF64 - Waveform Audio File 64 bits (*.wav)"};
    t[13] = {nullptr, "MPG", "MP3/MP2 - Moving Picture Experts Group (*.mp3)"};
    t[14] = {"OGG", "OGG", "OGG - Ogg Stream Audio File Format (*.ogg)"};
    t[15] = {"OGG", "OGG", "OGG - Ogg Stream Audio File Format (*.ogg)"};
    t[16] = {"OGG", "OGG", "OGG - Ogg Stream Audio File Format (*.ogg)"};
    t[17] = {"ASF", "ASF", "ASF - Advanced Systems Format (*.asf)"};
    t[18] = {"ZAVO Link", "ZAVO Link", "ZAVO Link (*.zavo)"};
    t[19] = {nullptr, "FLAC", "FLAC - Free Lossless Audio Codec (*.flac)"};
    t[20] = {nullptr, "WavPack", "WavPack - Hybrid Lossless Audio Compression (*.wv)"};
    t[21] = {nullptr, "MPC", "MPC - Musepack (*.mpc)"};
    t[22] = {"VOC", "VOC", "VOC - Creative Voice (*.voc)"};
    t[23] = {"CAF", "CAF", "CAF - Core Audio Format (*.caf)"};
    t[24] = {"WSIG", "WSIG", "WSIG - PALVER EVA Wsig (*.wsig)"};
    t[25] = {nullptr, "TTA", "TTA - The True Audio Lossless Compressor (*.tta)"};
    t[26] = {"SONY W64", "SONY W64", "W64 - Sony's Wave64 format (*.w64)"};
    t[27] = {nullptr, "APE", "APE - Monkey's Audio (*.ape)"};
    t[28] = {"QCP", "QCP", "QCP - QualComm PureVoice audio file (*.qcp)"};
    t[29] = {"QuickTime", "QuickTime", "QT - QuickTime (*.qt)"};
    t[30] = {"MKV", "Matroska", "MKV - Matroska (*.mkv)"};
    t[31] = {"AD4", "AD4V1", "AD4 - Header V1 (*.ad4)"};
    t[32] = {"AD4", "AD4V2", "AD4 - Header V2 (*.ad4)"};
    t[33] = {nullptr, "AC3", "AC3 - Dolby Digital (*.ac3)"};
    t[34] = {nullptr, "EAC3", "EAC3 - Enhanced Dolby Digital (*.eac3)"};
    t[35] = {nullptr, "DTS", "DTS - Digital Surround (*.dts)"};
    t[36] = {nullptr, "GSM AMR", "AMR - GSM-AMR Compressed File (*.amr)"};
    t[38] = {"SD2", "SD2", "SD2 - Sound Designer II (*.sd2)"};
    t[39] = {"SVX", "SVX", "SVX - Commodore Amiga IFF (*.svx)"};
    t[40] = {"PAF", "PAF", "PAF - Paris Audio File (*.paf)"};
    t[41] = {"NIST", "NIST", "NIST - Sphere Nist (*.nist)"};
    t[42] = {"IRCAM", "IRCAM", "IRCAM - Berkeley/IRCAM/CARL (*.ircam)"};
    t[43] = {"MAT4", "MAT4", "MAT4 - GNU Octave 2.0 (*.mat4)"};
    t[44] = {"MAT5", "MAT5", "MAT5 - GNU Octave 2.1 (*.mat5)"};
    t[45] = {"PVF", "PVF", "PVF - Portable Voice Format (*.pvf)"};
    t[46] = {"XI", "XI", "XI - Fasttracker 2 (*.xi)"};
    t[47] = {"HTK", "HTK", "HTK - HMM Tool Kit (*.htk)"};
    t[48] = {"SDS", "SDS", "SDS - Midi Sample Dump Standard (*.sds)"};
    t[49] = {"AVR", "AVR", "AVR - Audio Visual Research (*.avr)"};
    t[50] = {"WVE", "WVE", "WVE - Psion WVE format (*.wve)"};
    t[52] = {"DDP", "DDP", "DDP - Disc Description Protocol (read-only)"};
    t[53] = {"MPEG-TS", "MPEG-TS", "MPEG-TS - MPEG Transport Stream (read-only) (*.ts)"};
    t[54] = {"xWMA", "xWMA", "xWMA - Xbox Media Audio (*.xwma)"};
    t[56] = {"RealAudio", "RealAudio", "RealAudio - RealMedia (*.ra *.rm)"};
    t[57] = {"MLP", "MLP", "MLP - Dolby MLP / Meridian Lossless (*.mlp)"};
    t[58] = {"TrueHD", "TrueHD", "Dolby TrueHD (*.thd)"};
    t[59] = {"TAK", "TAK", "TAK - Tom's lossless Audio Kompressor (*.tak)"};
    t[60] = {"DSD", "DSD", "DSD - Direct Stream Digital (*.dsf *.dff)"};
    return t;
}

constexpr auto kContainers = makeContainers();

const ContainerNames* container(int number) {
    return (number >= 0 && number <= kMaxContainer) ? &kContainers[size_t(number)] : nullptr;
}

struct CoderName {
    int coder;
    const char* text;
};

constexpr CoderName kCoders[] = {
    {1, "Linear PCM"},
    {2, "Linear PCM (32 bits)"},
    {3, "Linear PCM (24 bits)"},
    {4, "Linear PCM (Signed 8 bits)"},
    {5, "Linear PCM (Unsigned 8 bits)"},
    {6, "IEEE Float PCM"},
    {7, "IEEE Float PCM (double)"},
    {8, "A-Law companding"},
    {9, "\xCE\xBC-Law companding"},
    {17, "IMA ADPCM"},
    {18, "MS ADPCM"},
    {19, "OKI ADPCM"},
    {20, "Creative ADPCM"},
    {21, "Creative ADPCM (32 kbps)"},
    {22, "Creative ADPCM (24 kbps)"},
    {23, "Creative ADPCM (16 kbps)"},
    {24, "G.721 ADPCM (32 kbps)"},
    {26, "G.723 ADPCM (24 kbps)"},
    {27, "G.723 ADPCM (40 kbps)"},
    {28, "G.722 ADPCM"},
    {29, "ADPCM 4-bit"},
    {30, "IMA4"},
    {33, "GSM 06.10"},
    {34, "GSM-AMR"},
    {35, "G.729 (8.0 kpbs)"},
    {36, "G.729 Annex D (6.4 kpbs)"},
    {37, "G.729 Annex E (11.8 kpbs)"},
    {38, "G.723.1 (6.3/5.3 kbps)"},
    {39, "iLBC (15.20 kbps)"},
    {40, "iLBC (13.33 kbps)"},
    {41, "iSAC"},
    {42, "GSMAMR-WB (G.722.2)"},
    {43, "GSM HR 06.20"},
    {44, "GSM EFR 06.60"},
    {45, "G.722.1"},
    {46, "G.711.1"},
    {47, "G.729.1"},
    {48, "EVRC"},
    {49, "QCELP 13K"},
    {65, "MPEG Layer1"},
    {66, "MPEG Layer2"},
    {67, "MPEG Layer3"},
    {68, "VORBIS"},
    {69, "WMA V1"},
    {70, "WMA V2"},
    {71, "WMA PRO"},
    {72, "WMA VOICE"},
    {73, "MPC"},
    {74, "OPUS"},
    {97, "FLAC"},
    {98, "WavPack"},
    {99, "Apple Lossless"},
    {100, "TTA Lossless Audio Codec"},
    {101, "Monkey's Audio"},
    {102, "WMA Lossless"},
    {128, "AAC Low Complexity"},
    {129, "AAC Main Profile"},
    {130, "AAC Low Complexity"},
    {131, "AAC Scalable Sample Rate"},
    {132, "AAC Long Term Prediction"},
    {133, "AAC High Efficiency Profile"},
    {134, "AAC Low Complexity"},
    {135, "AAC High Efficiency Profile"},
    {136, "AAC High Efficiency Profile v2"},
    {160, "Dolby Digital (AC-3)"},
    {161, "Enhanced Dolby Digital (EAC-3)"},
    {162, "DTS Digital Surround"},
    {176, "NMS G721 (16 kbps)"},
    {177, "NMS G721 (24 kbps)"},
    {178, "NMS G721 (32 kbps)"},
    {179, "12 bit DWVW"},
    {180, "16 bit DWVW"},
    {181, "24 bit DWVW"},
    {182, "N bit DWVW"},
    {183, "8 bit DPCM"},
    {184, "16 bit DPCM"},
    {185, "RealAudio Cook"},
    {186, "RealAudio Sipro"},
    {187, "RealAudio"},
    {188, "Dolby MLP"},
    {189, "Dolby TrueHD"},
    {190, "TAK"},
    {191, "MPEG-4 ALS"},
    {192, "ASR Audio Features"},
    {209, "IMA ADPCM (2 bit)"},
    {210, "IMA ADPCM (3 bit)"},
    {211, "IMA ADPCM (5 bit)"},
    {212, "DSD"},
    {32769, "Linear PCM (BE)"},
    {32770, "Linear PCM (BE 32 bits)"},
    {32771, "Linear PCM (BE 24 bits)"},
    {32772, "Linear PCM (Signed 8 bits)"},
    {32773, "Linear PCM (Unsigned 8 bits)"},
    {32774, "IEEE Float PCM (BE)"},
    {32775, "IEEE Float PCM (BE double)"},
};

struct PositionName {
    const char* longName;
    const char* shortName;
};

// Bits 32 and up; null where a bit has no name.
constexpr PositionName kPositions[] = {
    {"Front Left", "FL"},       {"Front Right", "FR"},
    {"Front Center", "C"},      {"Low Frequency Effects", "LFE"},
    {"Back Left", "RL"},        {"Back Right", "RR"},
    {nullptr, nullptr},         {nullptr, nullptr},
    {"Back Center", "BC"},      {"Side Left", "SL"},
    {"Side Right", "SR"},       {"Top Center", "TC"},
    {"Top Front Left", "TFL"},  {"Top Front Center", "TFC"},
    {"Top Front Right", "TFR"}, {"Top Back Left", "TBL"},
    {"Top Back Center", "TBC"}, {"Top Back Right", "TBR"},
};

constexpr std::array<const char*, 32> makeGeneric(bool longForm) {
    std::array<const char*, 32> t{};
    constexpr const char* longNames[32] = {
        "Channel #0",  "Channel #1",  "Channel #2",  "Channel #3",  "Channel #4",  "Channel #5",
        "Channel #6",  "Channel #7",  "Channel #8",  "Channel #9",  "Channel #10", "Channel #11",
        "Channel #12", "Channel #13", "Channel #14", "Channel #15", "Channel #16", "Channel #17",
        "Channel #18", "Channel #19", "Channel #20", "Channel #21", "Channel #22", "Channel #23",
        "Channel #24", "Channel #25", "Channel #26", "Channel #27", "Channel #28", "Channel #29",
        "Channel #30", "Channel #31"};
    constexpr const char* shortNames[32] = {"#0",  "#1",  "#2",  "#3",  "#4",  "#5",  "#6",  "#7",
                                            "#8",  "#9",  "#10", "#11", "#12", "#13", "#14", "#15",
                                            "#16", "#17", "#18", "#19", "#20", "#21", "#22", "#23",
                                            "#24", "#25", "#26", "#27", "#28", "#29", "#30", "#31"};
    for (int bit = 0; bit < 32; ++bit) {
        // Generic channels 30 and 31 sit on bits 31 and 30.
        const int channel = bit == 30 ? 31 : bit == 31 ? 30 : bit;
        t[size_t(bit)] = longForm ? longNames[channel] : shortNames[channel];
    }
    return t;
}

constexpr auto kGenericLong = makeGeneric(true);
constexpr auto kGenericShort = makeGeneric(false);

const char* channelName(uint64_t bit, int numChannels, bool longForm) {
    if (std::has_single_bit(bit) && bit < (1ull << 32))
        return (longForm ? kGenericLong : kGenericShort)[size_t(std::countr_zero(bit))];
    if (numChannels == 1) return longForm ? "Center" : "C";
    if (numChannels == 2) {
        if (bit == AUDIO_CHANNEL_FRONT_LEFT) return longForm ? "Left" : "L";
        if (bit == AUDIO_CHANNEL_FRONT_RIGHT) return longForm ? "Right" : "R";
        return nullptr;
    }
    if (!std::has_single_bit(bit)) return nullptr;
    const size_t index = size_t(std::countr_zero(bit)) - 32;
    if (index >= std::size(kPositions)) return nullptr;
    return longForm ? kPositions[index].longName : kPositions[index].shortName;
}

// Rate bits 8 .. 19 in order.
constexpr int kMaskRates[] = {192000, 96000, 48000, 44100, 32000, 24000,
                              22050,  16000, 12000, 11025, 8000,  6000};

} // namespace

extern "C" {

const char* AUDIODEF_ContainerString(int number) {
    const ContainerNames* c = container(number);
    return c ? c->plain : nullptr;
}

const char* AUDIODEF_ContainerStringShort(int number) {
    const ContainerNames* c = container(number);
    return c ? c->shortName : nullptr;
}

const char* AUDIODEF_ContainerStringExtended(int number) {
    const ContainerNames* c = container(number);
    return c ? c->extended : nullptr;
}

const char* AUDIODEF_AudioFormatString(int coder) {
    for (const CoderName& entry : kCoders)
        if (entry.coder == coder) return entry.text;
    return nullptr;
}

const char* AUDIODEF_ChannelString(uint64_t bit, int numChannels) {
    return channelName(bit, numChannels, true);
}

const char* AUDIODEF_ShortChannelString(uint64_t bit, int numChannels) {
    return channelName(bit, numChannels, false);
}

bool AUDIODEF_ComposeFormatLabel(const _audio_format* format, char* buffer, int size) {
    if (!format || !buffer || size <= 0) return false;
    const char* coding = AUDIODEF_AudioFormatString(format->coderTag);
    if (!coding) return false;
    const char* box = AUDIODEF_ContainerString(format->containerTag);
    if (box)
        std::snprintf(buffer, size_t(size), "%s / %s", box, coding);
    else
        copyText(coding, buffer, size);
    return true;
}

uint32_t AUDIODEF_ChannelDefaultLayout(int numChannels) {
    if (numChannels < 1 || numChannels > 32) return 0;
    if (numChannels == 32) return 0xffffffffu;
    if (numChannels == 31) return 0xbfffffffu;
    return (1u << numChannels) - 1u;
}

int AUDIODEF_GetSampleRate(uint32_t mask) {
    const uint32_t rates = mask & 0xFFF80u;
    if (!std::has_single_bit(rates) || rates == 0x80u) return 0;
    return kMaskRates[std::countr_zero(rates) - 8];
}

int AUDIODEF_GetNumChannels(uint32_t mask) {
    switch (mask & 0xF00000u) {
    case 1u << 20:
        return 2;
    case 1u << 21:
        return 1;
    case 1u << 22:
        return 6;
    default:
        return 0;
    }
}

} // extern "C"
