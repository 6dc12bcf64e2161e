// The audio format value, its texts and parsers, and the container and codec tables.
#include "qtzavocore/qzavoaudioformat.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavosetting.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_names.h"

class QZavoAudioFormat::Data {
public:
    QAtomicInt ref{1};
    _audio_format format{};
};

namespace qzavoaudioformat_tables {

struct CodecRow {
    int text;
    unsigned int tag;
};
struct ContainerRow {
    const char *text;
    unsigned int tag;
};

// Machine texts of the codecs, each once.
const char *const kCodecTexts[] = {
    "unknown",
    "alaw",
    "ulaw",
    "pcm8s",
    "pcm8u",
    "pcm",
    "pcm24",
    "pcm32",
    "float",
    "float64",
    "imaadpcm",
    "msadpcm",
    "okiadpcm",
    "creatadpcm",
    "creatadpcm4",
    "creatadpcm3",
    "creatadpcm2",
    "g721adpcm",
    "g723adpcm3",
    "g723adpcm5",
    "g722adpcm",
    "gsm",
    "gsmamr",
    "g729",
    "g729d",
    "g729e",
    "g7231",
    "ilbc_20",
    "ilbc_30",
    "mp1",
    "mp2",
    "mp3",
    "vorbis",
    "wmav1",
    "wmav2",
    "wmapro",
    "wmavoice",
    "wmalossless",
    "mpc",
    "opus",
    "flac",
    "wvpack",
    "alac",
    "aac",
    "aac_main",
    "aac_lc",
    "aac_ssr",
    "aac_ltp",
    "aac_he",
    "ape_stream",
    "tta_stream",
    "adpcm4",
    "ima4",
    "ac3",
    "eac3",
    "dts",
    "evrc",
    "qcelp13k",
    "g722_1",
    "gsmamw_wb",
    "gsmhr620",
    "gsmefr660",
    "g711_1",
    "g729_1",
    "isac",
    "nms_adpcm_16",
    "nms_adpcm_24",
    "nms_adpcm_32",
    "dwvw_12",
    "dwvw_16",
    "dwvw_24",
    "dwvw_n",
    "dpcm_8",
    "dpcm_16",
    "cook",
    "sipr",
    "ra",
    "mlp",
    "truehd",
    "tak",
    "als",
    "ima_adpcm_2bit",
    "ima_adpcm_3bit",
    "ima_adpcm_5bit",
    "dsd",
};
// Per codec value: its text (index into kCodecTexts) and coder tag.
const CodecRow kCodecRows[] = {
    {0, 0},
    {1, 8},
    {2, 9},
    {3, 4},
    {4, 5},
    {5, 1},
    {6, 3},
    {7, 2},
    {8, 6},
    {9, 7},
    {10, 17},
    {11, 18},
    {12, 19},
    {13, 20},
    {14, 21},
    {15, 22},
    {16, 23},
    {17, 24},
    {18, 26},
    {19, 27},
    {20, 28},
    {21, 33},
    {22, 34},
    {23, 35},
    {24, 36},
    {25, 37},
    {26, 38},
    {27, 39},
    {28, 40},
    {29, 65},
    {30, 66},
    {31, 67},
    {32, 68},
    {33, 69},
    {34, 70},
    {35, 71},
    {36, 72},
    {37, 102},
    {38, 73},
    {39, 74},
    {40, 97},
    {41, 98},
    {42, 99},
    {43, 128},
    {44, 129},
    {45, 130},
    {46, 131},
    {47, 132},
    {48, 133},
    {49, 101},
    {50, 100},
    {51, 29},
    {52, 30},
    {53, 160},
    {54, 161},
    {55, 162},
    {56, 48},
    {57, 49},
    {58, 45},
    {59, 42},
    {60, 43},
    {61, 44},
    {62, 46},
    {63, 47},
    {64, 41},
    {65, 176},
    {66, 177},
    {67, 178},
    {68, 179},
    {69, 180},
    {70, 181},
    {71, 182},
    {72, 183},
    {73, 184},
    {74, 185},
    {75, 186},
    {76, 187},
    {77, 188},
    {78, 189},
    {79, 190},
    {80, 191},
    {45, 134},
    {48, 135},
    {48, 136},
    {81, 209},
    {82, 210},
    {83, 211},
    {84, 212},
};
const ContainerRow kContainerRows[] = {
    {"Undefined", 0},
    {"Raw", 2},
    {"Wav", 3},
    {"Avi", 4},
    {"Nsp", 5},
    {"Mp4", 6},
    {"Snd", 7},
    {"Txt", 8},
    {"Aif", 9},
    {"Wav64", 12},
    {"SonyW64", 26},
    {"Mpeg", 13},
    {"Ogg", 14},
    {"Asf", 17},
    {"Flac", 19},
    {"WvPck", 20},
    {"Mpc", 21},
    {"Voc", 22},
    {"Caf", 23},
    {"Ape", 27},
    {"Tta", 25},
    {"Mkv", 30},
    {"Ad4v1", 31},
    {"Ad4v2", 32},
    {"Ac3", 33},
    {"Eac3", 34},
    {"Dts", 35},
    {"GsmAmr", 36},
    {"Wsig", 24},
    {"Sd2", 38},
    {"Svx", 39},
    {"Paf", 40},
    {"Nist", 41},
    {"Ircam", 42},
    {"Mat4", 43},
    {"Mat5", 44},
    {"Pvf", 45},
    {"Xi", 46},
    {"Htk", 47},
    {"Sds", 48},
    {"Avr", 49},
    {"Wve", 50},
    {"Ddp", 52},
    {"MpegTS", 53},
    {"XWma", 54},
    {"Rm", 56},
    {"Mlp", 57},
    {"TrueHD", 58},
    {"Tak", 59},
    {"Dsd", 60},
    {"FromFile", 0},
    {"LastSaved", 0},
    {"LastExported", 0},
};

constexpr int kCodecCount = 88;
constexpr int kCodecTextCount = int(sizeof kCodecTexts / sizeof kCodecTexts[0]);

QStringList makeCodecNames() {
    QStringList names;
    for (const char *text : kCodecTexts) names.append(QString::fromLatin1(text));
    return names;
}

// Built at load, after the start-up count and before the default rates (see the start-up file).
__attribute__((init_priority(201))) const QStringList codecNames = makeCodecNames();

QString tr(const char *text) { return QCoreApplication::translate("QObject", text); }

// "(-?\d+(?:[\.,]\d+(?:e\d+)?)?)": the first number-like run of a text, read as an integer.
int firstInteger(const QString &text) {
    static const QRegularExpression number(QStringLiteral("(-?\\d+(?:[\\.,]\\d+(?:e\\d+)?)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const int v = m.captured(1).toInt(&ok);
    return ok ? v : 0;
}

// A 16-bit field keeps a count that fits it; anything else reads 0 rather than a wrapped value.
int16_t narrow16(int v) { return (v < INT16_MIN || v > INT16_MAX) ? int16_t(0) : int16_t(v); }

}  // namespace qzavoaudioformat_tables

using namespace qzavoaudioformat_tables;

// Value and sharing.
QZavoAudioFormat::QZavoAudioFormat() : d(new Data) { d->format.bitsPerSample = 16; }

QZavoAudioFormat::QZavoAudioFormat(const _audio_format *format) : d(new Data) {
    if (format) d->format = *format;
}

QZavoAudioFormat::QZavoAudioFormat(int sampleRate, int numChannels, int resolution, const QString &params,
                                   const QString &mimeType)
    : QZavoAudioFormat() {
    if (resolution <= 0)
        resolution = QZavoSetting::global().getInt(QStringLiteral("libqtzavo.defaults.resolution"), 16);
    setSampleRate(sampleRate);
    setNumChannels(numChannels);
    setResolution(resolution);
    if (!params.isEmpty()) d->format.formatParams = GetBString(params.toUtf8().constData(), 1);
    if (!mimeType.isEmpty()) d->format.mimeType = GetBString(mimeType.toLatin1().constData(), 1);
}

QZavoAudioFormat::QZavoAudioFormat(const QString &text) : QZavoAudioFormat() {
    QString t = text.toLower();
    t.replace(QLatin1Char(';'), QLatin1Char(',')).remove(QLatin1Char(' '));
    // The readers of QZavo::getIntegerValueFromString, on one Latin-1 copy of the text.
    const QByteArray latin = t.toLatin1();
    const char *p = latin.constData();
    int rate = 0, channels = 0, bits = 16;
    for (const char *key : {"sr", "samplerate", "rate"}) rate = ZKSTRING_GetIntegerValueFromString(p, key, rate);
    for (const char *key : {"nc", "nch", "numchannels", "channels"})
        channels = ZKSTRING_GetIntegerValueFromString(p, key, channels);
    for (const char *key : {"nbits", "numbits", "resolution"}) bits = ZKSTRING_GetIntegerValueFromString(p, key, bits);
    d->format.sampleRate = rate;
    d->format.numChannels = narrow16(channels);
    d->format.bitsPerSample = narrow16(bits);
}

QZavoAudioFormat QZavoAudioFormat::fromString(const char *text) { return QZavoAudioFormat(QString::fromUtf8(text)); }
QZavoAudioFormat QZavoAudioFormat::fromString(const QString &text) { return QZavoAudioFormat(text); }

QZavoAudioFormat::QZavoAudioFormat(const QZavoAudioFormat &other) : d(other.d) { d->ref.ref(); }

QZavoAudioFormat &QZavoAudioFormat::operator=(const QZavoAudioFormat &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoAudioFormat::~QZavoAudioFormat() {
    if (!d->ref.deref()) delete d;
}

void QZavoAudioFormat::detach() {
    if (d->ref.loadAcquire() == 1) return;
    Data *copy = new Data;
    copy->format = d->format;
    if (!d->ref.deref()) delete d;
    d = copy;
}

QZavoAudioFormat::operator _audio_format() const { return d->format; }
QZavoAudioFormat::operator const _audio_format *() const { return &d->format; }
QZavoAudioFormat::operator _audio_format *() {
    detach();
    return &d->format;
}

// Queries.
bool QZavoAudioFormat::isValid() const { return AUDIO_IsValidFormat(&d->format); }
int QZavoAudioFormat::sampleRate() const { return d->format.sampleRate; }
int QZavoAudioFormat::numChannels() const { return d->format.numChannels; }
int QZavoAudioFormat::resolution() const { return d->format.bitsPerSample; }
bool QZavoAudioFormat::isMono() const { return d->format.numChannels == 1; }
bool QZavoAudioFormat::isStereo() const { return d->format.numChannels == 2; }
QString QZavoAudioFormat::mimeType() const {
    return d->format.mimeType ? QString::fromUtf8(d->format.mimeType) : QString();
}
bool QZavoAudioFormat::operator==(const QZavoAudioFormat &other) const {
    return d == other.d || (d->format.sampleRate == other.d->format.sampleRate &&
                            d->format.bitsPerSample == other.d->format.bitsPerSample &&
                            d->format.numChannels == other.d->format.numChannels);
}
long long QZavoAudioFormat::toSamples(double seconds) const { return AUDIO_Time2Sample(&d->format, seconds); }
double QZavoAudioFormat::toSeconds(long long samples) const { return AUDIO_Sample2Time(&d->format, samples); }

// Setters.
void QZavoAudioFormat::setSampleRate(int rate) {
    detach();
    d->format.sampleRate = rate;
}
void QZavoAudioFormat::setNumChannels(int channels) {
    detach();
    d->format.numChannels = static_cast<int16_t>(channels);
}
void QZavoAudioFormat::setNumChannels(const QString &text) { setNumChannels(numChannelsFromString(text)); }
void QZavoAudioFormat::setResolution(int bits) {
    detach();
    d->format.bitsPerSample = static_cast<int16_t>(bits);
}
void QZavoAudioFormat::setResolution(const QString &text) {
    bool ok = false;
    const int bits = text.toInt(&ok);
    if (ok) {
        setResolution(bits);
        return;
    }
    setResolution(0);
    const QString lower = text.toLower();
    for (int n : {16, 32, 8})
        if (lower == tr("%1 bits").arg(n)) {
            setResolution(n);
            return;
        }
}
void QZavoAudioFormat::setMono() { setNumChannels(1); }
void QZavoAudioFormat::setStereo() { setNumChannels(2); }
QZavoAudioFormat QZavoAudioFormat::toMono() const {
    QZavoAudioFormat f(*this);
    f.setMono();
    return f;
}
QZavoAudioFormat QZavoAudioFormat::toStereo() const {
    QZavoAudioFormat f(*this);
    f.setStereo();
    return f;
}

// Codec parameters.
bool QZavoAudioFormat::hasCodecExtendedInfo() const { return d->format.formatParams != nullptr; }

QString QZavoAudioFormat::codecExtendedInfo(const QString &key) const {
    if (!d->format.formatParams) return QString();
    if (key.isEmpty()) return QString::fromUtf8(d->format.formatParams);
    for (const QString &alt : key.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        char buffer[256] = {0};
        if (ZKSTRING_GetStringValueFromString(d->format.formatParams, alt.toLatin1().constData(), "", buffer,
                                              sizeof buffer) == 1)
            return QString::fromUtf8(buffer);
    }
    return QString();
}

int QZavoAudioFormat::codecBitRate(int def) const {
    const char *p = d->format.formatParams;
    if (!p) return def;
    const int rate = ZKSTRING_GetIntegerValueFromString(p, "bitrate", def);
    if (rate >= 1) return rate;
    return static_cast<int>(ZKSTRING_GetFloatValueFromString(p, "avg_bitrate", static_cast<float>(rate)));
}
float QZavoAudioFormat::codecAvgRate() const {
    return d->format.formatParams ? ZKSTRING_GetFloatValueFromString(d->format.formatParams, "avg_bitrate", 0.0f)
                                  : 0.0f;
}
int QZavoAudioFormat::codecMaxBitRate() const {
    if (!d->format.formatParams) return 0;
    const int v = ZKSTRING_GetIntegerValueFromString(d->format.formatParams, "max_bitrate", 0);
    return v < 1 ? codecBitRate(0) : v;
}
int QZavoAudioFormat::codecMinBitRate() const {
    if (!d->format.formatParams) return 0;
    const int v = ZKSTRING_GetIntegerValueFromString(d->format.formatParams, "min_bitrate", 0);
    return v < 1 ? codecBitRate(0) : v;
}
int QZavoAudioFormat::codecQuality() const {
    return d->format.formatParams ? ZKSTRING_GetIntegerValueFromString(d->format.formatParams, "quality", 0) : 0;
}
bool QZavoAudioFormat::codecVBR() const {
    return d->format.formatParams && ZKSTRING_GetBooleanValueFromString(d->format.formatParams, "use_vbr", false);
}

// Texts.
QString QZavoAudioFormat::toString() const {
    if (!isValid()) return QString();
    return QStringLiteral("sr=%1,nc=%2,nbits=%3").arg(sampleRate()).arg(numChannels()).arg(resolution());
}
QString QZavoAudioFormat::fmtConvString() const { return QStringLiteral(":fmtconv[%1]").arg(toString()); }
QString QZavoAudioFormat::formatString(bool compact) const {
    if (!isValid()) return tr("Format not defined");
    return QStringLiteral("%1, %2, %3").arg(sampleRateString(compact), numChannelsString(compact), resolutionString());
}
QString QZavoAudioFormat::sampleRateString(bool compact) const { return sampleRateToString(sampleRate(), compact); }
QString QZavoAudioFormat::numChannelsString(bool compact) const {
    return numChannelsToString(numChannels(), compact);
}
QString QZavoAudioFormat::resolutionString() const { return QStringLiteral("%1 bits").arg(resolution()); }

QString QZavoAudioFormat::bitRateLabel() const {
    if (codecVBR()) {
        const int hi = codecMaxBitRate(), lo = codecMinBitRate();
        if (hi <= 0 || lo <= 0) return QString();
        if (lo < hi) return QStringLiteral("%1 - %2 kbps (VBR)").arg(lo).arg(hi);
        return QStringLiteral("%1 kbps (VBR)").arg(qMax(lo, hi));
    }
    const int rate = codecBitRate(0);
    return rate <= 0 ? QString() : QStringLiteral("%1 kbps").arg(rate);
}

QString QZavoAudioFormat::sampleRateToString(int rate, bool compact) {
    const auto hz = [](int r) { return tr("%1 Hz").arg(r); };
    const auto khz = [](const QString &x) { return tr("%1 kHz").arg(x); };
    const auto decimals = [](int r, int places) { return QString::number(r / 1000.0, 'f', places); };
    if (rate <= 99999 && !compact) return hz(rate);
    switch (rate) {
    case 44100:
    case 88200: return khz(decimals(rate, 1));
    case 32000:
    case 48000:
    case 96000:
    case 192000: return khz(QString::number(rate / 1000));
    case 6000:
    case 8000:
    case 11025:
    case 16000:
    case 22050: return hz(rate);
    default: break;
    }
    if (rate <= 9999) return hz(rate);
    if (rate % 1000 == 0) return khz(QString::number(rate / 1000));
    if (rate % 100 == 0) return khz(decimals(rate, 1));
    return khz(decimals(rate, 2));
}

QString QZavoAudioFormat::numChannelsToString(int channels, bool compact) {
    if (channels == 1) return tr("mono");
    if (channels == 2) return tr("stereo");
    return (compact ? tr("%1 ch") : tr("%1 channels")).arg(channels);
}

int QZavoAudioFormat::sampleRateFromString(const QString &text) {
    if (text.trimmed().isEmpty()) return 0;
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("khz"))) {
        QString rest = lower;
        rest.remove(QLatin1String("khz"));
        rest = rest.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const float v = rest.toFloat(&ok);
        const float scaled = (ok ? v : 0.0f) * 1000.0f;
        // Out of the int range (or not finite) reads as no rate.
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
        return static_cast<int>(scaled);
    }
    if (lower.contains(QLatin1String("hz"))) {
        QString rest = lower;
        rest.remove(QLatin1String("hz"));
        bool ok = false;
        const int v = rest.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    return firstInteger(text);
}

int QZavoAudioFormat::numChannelsFromString(const QString &text) {
    if (text.trimmed().isEmpty()) return 0;
    const QString lower = text.toLower();
    if (lower == tr("mono")) return 1;
    if (lower == tr("stereo")) return 2;
    if (lower == QLatin1String("mono")) return 1;
    if (lower == QLatin1String("stereo")) return 2;
    return firstInteger(text);
}

// Containers and codecs.
unsigned int QZavoAudioFormat::fromQZavoContainer(Container container) {
    const int c = container;
    if (c < 0 || c > 53) return 2;
    if (c == 53) return 0;
    return kContainerRows[c].tag;
}

QZavoAudioFormat::Container QZavoAudioFormat::toQZavoContainer(unsigned int tag) {
    if (tag > 60) return Raw;
    switch (tag) {
    case 0: return Undefined;
    case 1:
    case 10:
    case 11:
    case 18:
    case 28:
    case 29:
    case 37:
    case 51:
    case 55: return Raw;
    case 15:
    case 16: return Ogg;
    default: break;
    }
    for (int c = 1; c <= 49; ++c)
        if (kContainerRows[c].tag == tag) return Container(c);
    return Raw;
}

unsigned int QZavoAudioFormat::fromQZavoAudioCodec(AudioCodec codec) {
    const int c = codec;
    return (c < 0 || c >= kCodecCount) ? 0u : kCodecRows[c].tag;
}

QZavoAudioFormat::AudioCodec QZavoAudioFormat::toQZavoAudioCodec(unsigned int tag) {
    const unsigned int masked = tag & 0x7FFFu;
    if (masked == 0) return UnknownCodec;
    for (int c = 0; c < kCodecCount; ++c)
        if (kCodecRows[c].tag == masked) return AudioCodec(c);
    const char *name = AUDIODEF_AudioFormatString(static_cast<int>(tag));
    qWarning() << "QZavoAudioFormat::toQZavoAudioCodec: Missing QZavoAudioFormat for codec:"
               << (name ? QString::fromUtf8(name) : QString()) << "(" << tag << ")";
    return UnknownCodec;
}

QString QZavoAudioFormat::containerToString(Container container) {
    const int c = container;
    if (c < 0) return QStringLiteral("Undefined");
    if (c >= 53) return QStringLiteral("User_%1").arg(c - 53);
    return QString::fromLatin1(kContainerRows[c].text);
}

QZavoAudioFormat::Container QZavoAudioFormat::stringToContainer(const QString &text) {
    for (int c = 1; c <= 52; ++c)
        if (text == QLatin1String(kContainerRows[c].text)) return Container(c);
    if (text.startsWith(QLatin1String("User_"))) {
        bool ok = false;
        const int n = text.split(QLatin1Char('_')).last().toInt(&ok);
        return Container(53 + (ok ? n : 0));
    }
    return Undefined;
}

const QString &QZavoAudioFormat::toString(AudioCodec codec) {
    const int c = codec;
    const int index = (c < 0 || c >= kCodecCount) ? 0 : kCodecRows[c].text;
    return codecNames.at(index < kCodecTextCount ? index : 0);
}

QString QZavoAudioFormat::containerLabel(Container container, bool shortLabel) {
    const int tag = static_cast<int>(fromQZavoContainer(container));
    const char *label = shortLabel ? AUDIODEF_ContainerStringShort(tag) : AUDIODEF_ContainerStringExtended(tag);
    if (label) return QString::fromUtf8(label);
    if (container == Flac) return QStringLiteral("Flac");
    if (container == WvPck) return QStringLiteral("WavPack");
    return QStringLiteral("Stream");
}

QString QZavoAudioFormat::audioCodecString(AudioCodec codec) {
    const char *name = AUDIODEF_AudioFormatString(static_cast<int>(fromQZavoAudioCodec(codec)));
    return name ? QString::fromUtf8(name) : QString();
}

QZavoAudioFormat::Container QZavoAudioFormat::container() const {
    return toQZavoContainer(static_cast<unsigned int>(AUDIO_FormatContainer(&d->format)));
}
QString QZavoAudioFormat::containerLabel() const { return containerLabel(container(), false); }
QZavoAudioFormat::AudioCodec QZavoAudioFormat::audioCodec() const {
    return toQZavoAudioCodec(static_cast<unsigned int>(AUDIO_FormatAudioCoder(&d->format)));
}
QString QZavoAudioFormat::audioCodecLabel() const { return audioCodecString(audioCodec()); }

// Streams.
QDebug operator<<(QDebug debug, const QZavoAudioFormat &format) {
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QZavoAudioFormat(" << format.sampleRate() << "," << format.numChannels() << ","
                    << format.resolution() << ")";
    return debug;
}

QTextStream &operator<<(QTextStream &stream, const QZavoAudioFormat &format) {
    stream << "QZavoAudioFormat(" << format.sampleRateString(false) << "," << format.numChannelsString(false) << ","
           << format.resolutionString() << ")";
    return stream;
}
