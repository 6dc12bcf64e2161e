#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavosetting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>

#include "zavosignal/audio_names.h"

namespace {

// Counts Qt warnings while alive.
struct WarningCount {
    static inline int count = 0;
    static inline QtMessageHandler previous = nullptr;
    WarningCount() {
        count = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtWarningMsg) ++count;
        });
    }
    ~WarningCount() { qInstallMessageHandler(previous); }
};

using F = QZavoAudioFormat;

TEST(Startup, CountTable) {
    // Load counted once; a pair of explicit calls leaves it there.
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 1);
    QZavo::initialize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 2);
    QZavo::finalize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 1);
    QZavo::finalize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 0);
    QZavo::finalize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 0);
    QZavo::initialize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 1);
    EXPECT_FALSE(QZavoSetting::global().isNull());
    EXPECT_EQ(F::defaultSampleRates(),
              (QList<int>{6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000,
                          192000}));
}

TEST(AudioFormat, ConstructionSharingAndCompare) {
    F empty;
    EXPECT_EQ(empty.resolution(), 16);
    EXPECT_FALSE(empty.isValid());
    F null(static_cast<const _audio_format *>(nullptr));
    EXPECT_EQ(null.resolution(), 0);
    for (const F &f : {empty, null}) {
        EXPECT_TRUE(f.toString().isEmpty());
        EXPECT_EQ(f.formatString(), QStringLiteral("Format not defined"));
    }
    F a(44100, 2, 16, QStringLiteral("bitrate=192"), QStringLiteral("audio/x"));
    F b(44100, 2, 16);
    EXPECT_EQ(a, b); // texts are not compared
    EXPECT_EQ(a.mimeType(), QStringLiteral("audio/x"));
    F shared = a;
    shared.setStereo();
    shared.setMono();
    EXPECT_TRUE(a.isStereo());
    EXPECT_TRUE(shared.isMono());
    EXPECT_EQ(static_cast<const _audio_format *>(a)->formatParams,
              static_cast<const _audio_format *>(shared)->formatParams);
    EXPECT_EQ(a.toSamples(1.0), 44100);
    EXPECT_EQ(a.toSamples(0.00001), 0);
    EXPECT_DOUBLE_EQ(a.toSeconds(22050), 0.5);
    EXPECT_EQ(F(0, 2, 16).toSeconds(100), 0.0);
    // Resolution 0 or below takes the setting.
    QZavoSetting::global().change(QStringLiteral("libqtzavo.defaults.resolution"), 24);
    EXPECT_EQ(F(8000, 1, -1).resolution(), 24);
    QZavoSetting::global().remove(QStringLiteral("libqtzavo.defaults.resolution"));
    EXPECT_EQ(F(8000, 1, 0).resolution(), 16);
}

TEST(AudioFormat, TextsAndParsers) {
    const struct {
        const char *text;
        int rate, channels, bits;
    } reads[] = {
        {"sr=44100,nc=2,nbits=16", 44100, 2, 16},
        {"sr=8000,rate=16000", 16000, 0, 16},
        {"SampleRate=48000; Channels=1", 48000, 1, 16},
        {"rate = 8000", 8000, 0, 16},
        {"sr=44100,nc=65537,nbits=70000", 44100, 0, 0}, // counts beyond 16 bits read 0, not wrapped
        {"", 0, 0, 16},
        {"sr=,nc=[1,2", 0, 0, 16},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.text);
        const F f = F::fromString(r.text);
        EXPECT_EQ(f.sampleRate(), r.rate);
        EXPECT_EQ(f.numChannels(), r.channels);
        EXPECT_EQ(f.resolution(), r.bits);
    }
    const F cd(44100, 2, 16);
    EXPECT_EQ(F(cd.toString()).toString(), cd.toString());
    EXPECT_EQ(cd.fmtConvString(), QStringLiteral(":fmtconv[sr=44100,nc=2,nbits=16]"));
    EXPECT_EQ(cd.formatString(true), QStringLiteral("44.1 kHz, stereo, 16 bits"));
    EXPECT_EQ(cd.formatString(false), QStringLiteral("44100 Hz, stereo, 16 bits"));
    EXPECT_EQ(F(48000, 6, 24).formatString(true), QStringLiteral("48 kHz, 6 ch, 24 bits"));
    EXPECT_EQ(F(48000, 6, 24).numChannelsString(), QStringLiteral("6 channels"));

    const struct {
        int rate;
        bool compact;
        const char *text;
    } rates[] = {{192000, false, "192 kHz"}, {176400, false, "176.4 kHz"}, {8000, true, "8000 Hz"},
                 {16000, true, "16000 Hz"},  {12000, true, "12 kHz"},      {37850, true, "37.85 kHz"},
                 {88200, true, "88.2 kHz"},  {0, true, "0 Hz"},            {44100, false, "44100 Hz"}};
    for (const auto &r : rates) EXPECT_EQ(F::sampleRateToString(r.rate, r.compact), QLatin1String(r.text)) << r.rate;

    const struct {
        const char *text;
        int rate;
    } parsed[] = {{"44,1 kHz", 44100}, {"44.1khz", 44100}, {"22.05 kHz", 22050}, {"kHz", 0},  {"1e309 kHz", 0},
                  {"44.1", 0},         {"44100", 44100},   {"8000 Hz", 8000},    {"  ", 0},   {"x Hz", 0},
                  {"99999999999 Hz", 0}};
    for (const auto &p : parsed) EXPECT_EQ(F::sampleRateFromString(QLatin1String(p.text)), p.rate) << p.text;
    EXPECT_EQ(F::sampleRateFromString(QString(200, QLatin1Char('9'))), 0);
    for (const auto &[text, n] : std::initializer_list<std::pair<const char *, int>>{
             {"mono", 1}, {"Stereo", 2}, {"6 channels", 6}, {"5.1", 0}, {"", 0}, {"none", 0}})
        EXPECT_EQ(F::numChannelsFromString(QLatin1String(text)), n) << text;
    F r;
    r.setResolution(QStringLiteral("24"));
    EXPECT_EQ(r.resolution(), 24);
    r.setResolution(QStringLiteral("32 Bits"));
    EXPECT_EQ(r.resolution(), 32);
    r.setResolution(QStringLiteral("many"));
    EXPECT_EQ(r.resolution(), 0);

    QString s;
    QTextStream ts(&s);
    ts << cd;
    ts.flush();
    EXPECT_EQ(s, QStringLiteral("QZavoAudioFormat(44100 Hz,stereo,16 bits)"));
    QString dbg;
    QDebug(&dbg) << cd;
    EXPECT_EQ(dbg.trimmed(), QStringLiteral("QZavoAudioFormat(44100,2,16)"));
}

TEST(AudioFormat, CodecParametersAndLabels) {
    const F joint(44100, 2, 16, QStringLiteral("bitrate=128,mode=joint"));
    EXPECT_EQ(joint.codecExtendedInfo(QStringLiteral("vbr_mode|mode")), QStringLiteral("joint"));
    EXPECT_EQ(joint.codecExtendedInfo(QString()), QStringLiteral("bitrate=128,mode=joint"));
    EXPECT_TRUE(F(44100, 2, 16).codecExtendedInfo(QStringLiteral("mode")).isEmpty());
    const struct {
        const char *params;
        const char *label;
    } labels[] = {{"use_vbr=1,min_bitrate=128,max_bitrate=128", "128 kbps (VBR)"},
                  {"use_vbr=1,min_bitrate=96,max_bitrate=128", "96 - 128 kbps (VBR)"},
                  {"bitrate=0,avg_bitrate=191.7", "191 kbps"},
                  {"use_vbr=1", ""},
                  {"quality=5", ""}};
    for (const auto &l : labels)
        EXPECT_EQ(F(44100, 2, 16, QLatin1String(l.params)).bitRateLabel(), QLatin1String(l.label)) << l.params;
    EXPECT_EQ(F(44100, 2, 16, QStringLiteral("quality=5")).codecQuality(), 5);
    EXPECT_EQ(F(44100, 2, 16).codecBitRate(7), 7);
}

TEST(Containers, TablesAndTexts) {
    EXPECT_EQ(F::containerToString(F::Container(53)), QStringLiteral("User_0"));
    EXPECT_EQ(F::containerToString(F::Container(-1)), QStringLiteral("Undefined"));
    const struct {
        const char *text;
        int value;
    } names[] = {{"User_7", 60}, {"User_a_7", 60}, {"User_x", 53}, {"User_", 53},
                 {"wav", 0},     {"Undefined", 0}, {"Wav", 2},     {"LastExported", 52}};
    for (const auto &n : names) EXPECT_EQ(F::stringToContainer(QLatin1String(n.text)), n.value) << n.text;
    EXPECT_EQ(F::fromQZavoContainer(F::Container(54)), 2u);
    EXPECT_EQ(F::fromQZavoContainer(F::Container(53)), 0u);
    EXPECT_EQ(F::fromQZavoContainer(F::Container(-3)), 2u);
    EXPECT_EQ(F::toQZavoContainer(16), F::Ogg);
    EXPECT_EQ(F::toQZavoContainer(61), F::Raw);
    EXPECT_EQ(F::toQZavoContainer(0), F::Undefined);
    for (int c = 1; c <= 52; ++c) {
        if (c <= 49) {
            EXPECT_EQ(F::toQZavoContainer(F::fromQZavoContainer(F::Container(c))), c);
        }
        EXPECT_EQ(F::stringToContainer(F::containerToString(F::Container(c))), c);
    }
    // Without a library label: the fixed fall-backs.
    if (!AUDIODEF_ContainerStringShort(20)) {
        EXPECT_EQ(F::containerLabel(F::WvPck, true), QStringLiteral("WavPack"));
    }
    if (!AUDIODEF_ContainerStringExtended(60)) {
        EXPECT_EQ(F::containerLabel(F::Dsd, false), QStringLiteral("Stream"));
    }
}

TEST(Codecs, TablesAndWarnings) {
    for (int c = 0; c < 88; ++c) {
        EXPECT_EQ(F::toQZavoAudioCodec(F::fromQZavoAudioCodec(F::AudioCodec(c))), c);
        if (c) {
            EXPECT_NE(F::toString(F::AudioCodec(c)), QStringLiteral("unknown")) << c;
        }
    }
    EXPECT_EQ(&F::toString(F::AudioCodec(81)), &F::toString(F::AudioCodec(45)));
    EXPECT_EQ(F::toString(F::AudioCodec(81)), QStringLiteral("aac_lc"));
    EXPECT_EQ(F::toString(F::AudioCodec(200)), QStringLiteral("unknown"));
    EXPECT_EQ(F::fromQZavoAudioCodec(F::AudioCodec(88)), 0u);
    WarningCount warnings;
    EXPECT_EQ(F::toQZavoAudioCodec(0x8004), F::Pcm8s);
    EXPECT_EQ(WarningCount::count, 0);
    EXPECT_EQ(F::toQZavoAudioCodec(25), F::UnknownCodec);
    EXPECT_EQ(WarningCount::count, 1);
}

TEST(ParamText, ValuesVectorsAndCodecs) {
    EXPECT_EQ(QZavo::getIntegerValueFromString(QStringLiteral("a=1"), QStringLiteral("b"), 42), 42);
    EXPECT_EQ(QZavo::getIntegerValueFromString(QStringLiteral("caf\xe9=3"), QString::fromLatin1("caf\xe9"), 0), 3);
    EXPECT_EQ(QZavo::getStringValueFromString(QStringLiteral("fftlen=512"), QStringLiteral("wintype"),
                                              QStringLiteral("Hann")),
              QStringLiteral("Hann"));
    EXPECT_EQ(QZavo::getStringValueFromString(QStringLiteral("fftlen=512,wintype=Hamming"), QStringLiteral("wintype"),
                                              QStringLiteral("Hann")),
              QStringLiteral("Hamming"));
    EXPECT_EQ(QZavo::getDoubleVectorFromString(QStringLiteral("v=[1.5,2]"), QStringLiteral("v")),
              (QList<double>{1.5, 2.0}));
    EXPECT_TRUE(QZavo::getInt32VectorFromString(QStringLiteral("v=[1,x]"), QStringLiteral("v")).isEmpty());
    EXPECT_TRUE(QZavo::getFloatVectorFromString(QStringLiteral("v=1"), QStringLiteral("w")).isEmpty());
    EXPECT_EQ(QZavo::getInt32MatrixFromString(QStringLiteral("m=[[1,2,3],[4,5,6]]"), QStringLiteral("m")),
              (QList<QList<int>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(QZavo::getDoubleMatrixFromString(QStringLiteral("m=[[1,2],[3]]"), QStringLiteral("m")).isEmpty());

    for (const char *text : {"a,b=c[d]", "caf\xc3\xa9 \xe2\x82\xac 100%", "", "%41"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(QZavo::unescapeFieldValue(QZavo::escapeFieldValue(t)), t) << text;
        EXPECT_EQ(QZavo::stringDecode(QZavo::stringEncode(t)), t) << text;
        EXPECT_EQ(QZavo::urlDecode(QZavo::urlEncode(t)), t) << text;
    }
    EXPECT_EQ(QZavo::urlDecode(QString::fromUtf8("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(QZavo::urlEncode(QStringLiteral("a b/c")), QStringLiteral("a%20b%2Fc"));
    EXPECT_EQ(QZavo::capitalize(QStringLiteral("hello world_foo")), QStringLiteral("Hello World_Foo"));
    EXPECT_EQ(QZavo::capitalize(QStringLiteral("a  b")), QStringLiteral("A  B"));
    EXPECT_EQ(QZavo::capitalize(QString()), QString());

    EXPECT_EQ(QZavo::formattedDataSize(-1, 2), QStringLiteral("-"));
    const QString c = QZavo::formattedDataSize(1536, 2);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QZavo::formattedDataSize(1536, 2), c);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(c, QStringLiteral("1.50 kB"));

    QBuffer one, two;
    const QString a = QZavo::toFileDescr(&one), b = QZavo::toFileDescr(&two);
    EXPECT_TRUE(a.startsWith(QStringLiteral("qiodevice://")));
    EXPECT_NE(a, b);
    EXPECT_EQ(QZavo::maxNumChannels(), 32);
    EXPECT_EQ(QZavo::minSampleRate(), 10);
    EXPECT_FALSE(QZavo::defaultDithering().isEmpty());
    EXPECT_EQ(QZavo::QByteArrayList_join({"a", "b"}, ","), QByteArray("a,b"));
}

}  // namespace
