// The catalogue of the signal library's readable and writable formats, shaped for the Qt layer.
#pragma once

#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavocore_global.h"

#include <QExplicitlySharedDataPointer>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct _sAUDIOFormatFilter;
struct _sAUDIOFormatTag;

class QZAVOCORE_EXPORT QZavoFormatDatabase {
public:
    enum SupportOption {
        IgnoreSampleRate = 1,
        IgnoreNumChannels = 2,
        CheckResolution = 4,
        ReadSupport = 8,
        WriteSupport = 16
    };
    Q_DECLARE_FLAGS(SupportOptions, SupportOption)

    enum FilterType { FileFilter = 1, RawFilter = 2, TextFilter = 4 };
    Q_DECLARE_FLAGS(FilterTypes, FilterType)

    class TagData;
    class QZAVOCORE_EXPORT Tag {
    public:
        Tag();
        Tag(const _sAUDIOFormatFilter *filter, const _sAUDIOFormatTag *record);
        Tag(const Tag &other);
        Tag &operator=(const Tag &other);
        ~Tag();

        bool isNull() const;
        const QString &formatTag() const;
        operator const QString &() const { return formatTag(); }
        QString description() const;
        QString mimeTypes() const;
        QString specificParams() const;
        QString extension() const;
        QStringList extensions() const;
        QZavoAudioFormat::Container container() const;
        QZavoAudioFormat::AudioCodec codec() const;
        QList<int> supportedSampleRates() const;
        QList<int> supportedNumChannels() const;
        QList<int> supportedResolutions() const;
        bool supportsDithering() const;
        bool supportsBitRate() const;
        bool supportSampleRate(int rate) const;
        // Whether the tag takes audio of this rate, channel count and resolution.
        bool supportsFormat(int sampleRate, int numChannels, int resolution, SupportOptions options) const;
        bool supportsFormat(const QZavoAudioFormat &format, SupportOptions options) const;

    private:
        QExplicitlySharedDataPointer<TagData> d;
    };

    class FilterData;
    class QZAVOCORE_EXPORT Filter {
    public:
        Filter();
        explicit Filter(const _sAUDIOFormatFilter *descriptor);
        Filter(const Filter &other);
        Filter &operator=(const Filter &other);
        ~Filter();

        bool isNull() const;
        const QString &name() const;
        operator const QString &() const { return name(); }
        QString description() const;
        QString fileDialogFilter() const;
        FilterTypes type() const;
        QStringList extensions() const;
        QList<Tag> readerTags() const;
        QList<Tag> writerTags() const;
        bool supportsReader(const QString &formatTag) const;
        bool supportsWriter(const QString &formatTag) const;
        bool supportsExtension(const QString &extension) const;
        // Whether the filter can write this format: its own check, then any writer tag.
        bool supportsFormat(const QZavoAudioFormat &format, SupportOptions options) const;
        QList<Tag> writerTags(const QZavoAudioFormat &format, SupportOptions options) const;

    private:
        QExplicitlySharedDataPointer<FilterData> d;
    };

    QZavoFormatDatabase();

    const QList<Filter> &filters() const;
    QList<Filter> filters(SupportOptions options, const FilterTypes &types) const;
    QList<QZavoAudioFormat::Container> containers(SupportOptions options, const QZavoAudioFormat &format,
                                                  const QList<QZavoAudioFormat::Container> &allowed) const;
    // File-dialog texts of the containers that take the format; the optional list receives the
    // containers in the same order.
    QStringList containersFileFilter(SupportOptions options, const QZavoAudioFormat &format,
                                     QList<QZavoAudioFormat::Container> *containerList = nullptr) const;
    QStringList supportedExtensions(const FilterTypes &types) const;
    QList<Tag> tags(SupportOptions options, const QZavoAudioFormat::AudioCodec &codec) const;
    QList<Tag> tags(SupportOptions options, const QZavoAudioFormat::Container &container) const;
    QList<Tag> tags(SupportOptions options, const QZavoAudioFormat &format) const;
    QList<Tag> tags(SupportOptions options, const QZavoAudioFormat::Container &container,
                    const QZavoAudioFormat &format) const;
    QList<Tag> tags(SupportOptions options, const QZavoAudioFormat::AudioCodec &codec,
                    const QZavoAudioFormat &format) const;
    // The default extension of the writer (or, with ReadSupport, reader) tag that the format
    // string names; a null text when none does.
    QString extensionFromFormat(const QString &format, SupportOptions options) const;
    QString formatsListText(SupportOptions options) const;

private:
    const QList<Filter> *m_filters;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QZavoFormatDatabase::SupportOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(QZavoFormatDatabase::FilterTypes)
Q_DECLARE_METATYPE(QZavoFormatDatabase::Filter)
Q_DECLARE_METATYPE(QZavoFormatDatabase::Tag)
