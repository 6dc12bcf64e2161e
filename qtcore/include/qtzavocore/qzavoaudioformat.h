// Implicitly shared audio format value over the signal library's format record.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QTextStream>

#include "zavosignal/audio_format.h"

class QZAVOCORE_EXPORT QZavoAudioFormat {
public:
    enum Container {
        Undefined = 0, Raw, Wav, Avi, Nsp, Mp4, Snd, Txt, Aif, Wav64, SonyW64, Mpeg, Ogg, Asf, Flac, WvPck, Mpc,
        Voc, Caf, Ape, Tta, Mkv, Ad4v1, Ad4v2, Ac3, Eac3, Dts, GsmAmr, Wsig, Sd2, Svx, Paf, Nist, Ircam, Mat4, Mat5,
        Pvf, Xi, Htk, Sds, Avr, Wve, Ddp, MpegTS, XWma, Rm, Mlp, TrueHD, Tak, Dsd, FromFile, LastSaved,
        LastExported, User = 53
    };
    // Codec values 0 to 87; the names follow their machine texts.
    enum AudioCodec {
        UnknownCodec = 0, ALaw, ULaw, Pcm8s, Pcm8u, Pcm, Pcm24, Pcm32, Float, Float64, ImaAdpcm, MsAdpcm,
        OkiAdpcm, CreatAdpcm, CreatAdpcm4, CreatAdpcm3, CreatAdpcm2, G721Adpcm, G723Adpcm3, G723Adpcm5,
        G722Adpcm, Gsm, GsmAmr_, G729, G729d, G729e, G7231, Ilbc20, Ilbc30, Mp1, Mp2, Mp3, Vorbis, WmaV1, WmaV2,
        WmaPro, WmaVoice, WmaLossless, Mpc_, Opus, Flac_, WvPack, Alac, Aac, AacMain, AacLc, AacSsr, AacLtp, AacHe,
        ApeStream, TtaStream, Adpcm4, Ima4, Ac3_, Eac3_, Dts_, Evrc, Qcelp13k, G722_1, GsmAmrWb, GsmHr620,
        GsmEfr660, G711_1, G729_1, Isac, NmsAdpcm16, NmsAdpcm24, NmsAdpcm32, Dwvw12, Dwvw16, Dwvw24, DwvwN,
        Dpcm8, Dpcm16, Cook, Sipr, Ra, Mlp_, TrueHd_, Tak_, Als, AacLc2, AacHe2, AacHe3, ImaAdpcm2Bit,
        ImaAdpcm3Bit, ImaAdpcm5Bit, Dsd_
    };

    QZavoAudioFormat();
    QZavoAudioFormat(const _audio_format *format);
    QZavoAudioFormat(int sampleRate, int numChannels, int resolution, const QString &params = QString(),
                     const QString &mimeType = QString());
    explicit QZavoAudioFormat(const QString &text);
    QZavoAudioFormat(const QZavoAudioFormat &other);
    QZavoAudioFormat &operator=(const QZavoAudioFormat &other);
    ~QZavoAudioFormat();

    static QZavoAudioFormat fromString(const char *text);
    static QZavoAudioFormat fromString(const QString &text);

    operator _audio_format() const;
    operator const _audio_format *() const;
    operator _audio_format *();
    operator QString() const { return toString(); }

    bool isValid() const;
    int sampleRate() const;
    int numChannels() const;
    int resolution() const;
    bool isMono() const;
    bool isStereo() const;
    QString mimeType() const;
    bool operator==(const QZavoAudioFormat &other) const;
    bool operator!=(const QZavoAudioFormat &other) const { return !(*this == other); }
    long long toSamples(double seconds) const;
    double toSeconds(long long samples) const;

    void setSampleRate(int rate);
    void setNumChannels(int channels);
    void setNumChannels(const QString &text);
    void setResolution(int bits);
    void setResolution(const QString &text);
    void setMono();
    void setStereo();
    QZavoAudioFormat toMono() const;
    QZavoAudioFormat toStereo() const;

    bool hasCodecExtendedInfo() const;
    QString codecExtendedInfo(const QString &key) const;
    int codecBitRate(int def) const;
    float codecAvgRate() const;
    int codecMaxBitRate() const;
    int codecMinBitRate() const;
    int codecQuality() const;
    bool codecVBR() const;

    QString toString() const;
    QString fmtConvString() const;
    QString formatString(bool compact = false) const;
    QString sampleRateString(bool compact = false) const;
    QString numChannelsString(bool compact = false) const;
    QString resolutionString() const;
    QString bitRateLabel() const;
    static QString sampleRateToString(int rate, bool compact = false);
    static QString numChannelsToString(int channels, bool compact = false);
    static int sampleRateFromString(const QString &text);
    static int numChannelsFromString(const QString &text);
    static const QList<int> &defaultSampleRates();

    // Containers and codecs.
    static unsigned int fromQZavoContainer(Container container);
    static Container toQZavoContainer(unsigned int tag);
    static unsigned int fromQZavoAudioCodec(AudioCodec codec);
    static AudioCodec toQZavoAudioCodec(unsigned int tag);
    static QString containerToString(Container container);
    static Container stringToContainer(const QString &text);
    static const QString &toString(AudioCodec codec);
    static QString containerLabel(Container container, bool shortLabel);
    static QString audioCodecString(AudioCodec codec);
    Container container() const;
    QString containerLabel() const;
    AudioCodec audioCodec() const;
    QString audioCodecLabel() const;

    class Data;

private:
    void detach();
    Data *d;
};

QZAVOCORE_EXPORT QDebug operator<<(QDebug debug, const QZavoAudioFormat &format);
QZAVOCORE_EXPORT QTextStream &operator<<(QTextStream &stream, const QZavoAudioFormat &format);
