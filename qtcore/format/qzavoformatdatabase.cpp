#include "qtzavocore/qzavoformatdatabase.h"

#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_filter.h"

#include <QRegularExpression>
#include <QSharedData>
#include <QTextStream>

#include <cstring>
#include <stdexcept>

class QZavoFormatDatabase::TagData : public QSharedData {
public:
    bool null = true;
    const _sAUDIOFormatFilter *filter = nullptr;
    const _sAUDIOFormatTag *record = nullptr;
    QString description, formatTag, mimeTypes, specificParams, extension;
    QStringList extensions;
    QZavoAudioFormat::Container container = QZavoAudioFormat::Undefined;
    QZavoAudioFormat::AudioCodec codec = QZavoAudioFormat::UnknownCodec;
    QList<int> rates, channels, resolutions;
    bool dithering = false, bitRate = false;
};

class QZavoFormatDatabase::FilterData : public QSharedData {
public:
    QString name, description, fileDialogFilter;
    QStringList extensions;
    FilterTypes type;
    QList<Tag> readers, writers;
    const _sAUDIOFormatFilter *descriptor = nullptr;
};

namespace {

QString utf8(const char *text) {
    return text ? QString::fromUtf8(text) : QString();
}

QStringList splitExtensions(const char *text) {
    if (!text) return {};
    QStringList list = QString::fromLatin1(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    list.removeDuplicates();
    return list;
}

void addOnce(QList<int> &list, int value) {
    if (!list.contains(value)) list.append(value);
}

}  // namespace

QZavoFormatDatabase::Tag::Tag() : d(new TagData) {}

QZavoFormatDatabase::Tag::Tag(const _sAUDIOFormatFilter *filter, const _sAUDIOFormatTag *record) : d(new TagData) {
    if (!record) throw std::logic_error("Null formatTag in Tag constructor!");
    d->null = false;
    d->filter = filter;
    d->record = record;
    d->formatTag = QString::fromUtf8(record->name, int(strnlen(record->name, AUDIO_FORMAT_TAG_NAME_SIZE)));
    d->description = utf8(record->description);
    d->specificParams = utf8(record->defaultParams);
    d->mimeTypes = record->mimeType ? utf8(record->mimeType) : utf8(filter ? filter->mimeTypes : nullptr);
    d->container = QZavoAudioFormat::toQZavoContainer(AUDIO_FormatTagContainer(record));
    d->codec = QZavoAudioFormat::toQZavoAudioCodec(AUDIO_FormatTagAudioCoder(record));
    const uint32_t caps = record->capabilities;
    const int rates[] = {6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, 192000};
    for (int i = 0; i < 12; ++i)
        if (caps & (1u << (19 - i))) addOnce(d->rates, rates[i]);
    if (caps & (1u << 7)) addOnce(d->rates, -1);
    if (caps & (1u << 21)) addOnce(d->channels, 1);
    if (caps & (1u << 20)) addOnce(d->channels, 2);
    if (caps & (1u << 23))
        for (int c = 3; c <= 32; ++c) addOnce(d->channels, c);
    else if (caps & (1u << 22))
        addOnce(d->channels, 51);
    if (caps & ((1u << 25) | (1u << 26))) addOnce(d->resolutions, 8);
    if (caps & (1u << 24)) addOnce(d->resolutions, 16);
    if (caps & (1u << 28)) addOnce(d->resolutions, 24);
    if (caps & ((1u << 27) | (1u << 29))) addOnce(d->resolutions, 32);
    d->dithering = caps & (1u << 30);
    d->bitRate = caps & (1u << 31);
    d->extensions = splitExtensions(record->extensions ? record->extensions : (filter ? filter->extensions : nullptr));
    d->extension = d->extensions.isEmpty() ? QString() : d->extensions.first();
}

QZavoFormatDatabase::Tag::Tag(const Tag &other) = default;
QZavoFormatDatabase::Tag &QZavoFormatDatabase::Tag::operator=(const Tag &other) = default;
QZavoFormatDatabase::Tag::~Tag() = default;

bool QZavoFormatDatabase::Tag::isNull() const { return d->null; }
const QString &QZavoFormatDatabase::Tag::formatTag() const { return d->formatTag; }
QString QZavoFormatDatabase::Tag::description() const { return d->description; }
QString QZavoFormatDatabase::Tag::mimeTypes() const { return d->mimeTypes; }
QString QZavoFormatDatabase::Tag::specificParams() const { return d->specificParams; }
QString QZavoFormatDatabase::Tag::extension() const { return d->extension; }
QStringList QZavoFormatDatabase::Tag::extensions() const { return d->extensions; }
QZavoAudioFormat::Container QZavoFormatDatabase::Tag::container() const { return d->container; }
QZavoAudioFormat::AudioCodec QZavoFormatDatabase::Tag::codec() const { return d->codec; }
QList<int> QZavoFormatDatabase::Tag::supportedSampleRates() const { return d->rates; }
QList<int> QZavoFormatDatabase::Tag::supportedNumChannels() const { return d->channels; }
QList<int> QZavoFormatDatabase::Tag::supportedResolutions() const { return d->resolutions; }
bool QZavoFormatDatabase::Tag::supportsDithering() const { return d->dithering; }
bool QZavoFormatDatabase::Tag::supportsBitRate() const { return d->bitRate; }

bool QZavoFormatDatabase::Tag::supportSampleRate(int rate) const {
    return d->rates.contains(-1) || d->rates.contains(rate);
}

bool QZavoFormatDatabase::Tag::supportsFormat(int sampleRate, int numChannels, int resolution,
                                              SupportOptions options) const {
    if (!options.testFlag(IgnoreSampleRate) && !supportSampleRate(sampleRate)) return false;
    if (!options.testFlag(IgnoreNumChannels) && !d->channels.contains(numChannels)) return false;
    if (options.testFlag(CheckResolution) && !d->resolutions.contains(resolution)) return false;
    return true;
}

bool QZavoFormatDatabase::Tag::supportsFormat(const QZavoAudioFormat &format, SupportOptions options) const {
    return supportsFormat(format.sampleRate(), format.numChannels(), format.resolution(), options);
}

QZavoFormatDatabase::Filter::Filter() : d(new FilterData) {}

QZavoFormatDatabase::Filter::Filter(const _sAUDIOFormatFilter *descriptor) : d(new FilterData) {
    if (!descriptor) throw std::logic_error("Null formatFilter in Filter constructor!");
    d->descriptor = descriptor;
    d->name = utf8(descriptor->name);
    d->description = utf8(descriptor->description);
    d->fileDialogFilter = utf8(descriptor->fileDialogFilter);
    d->extensions = splitExtensions(descriptor->extensions);
    const uint32_t kind = descriptor->capabilities & 0xFF;
    if (kind & 0x10) d->type |= FileFilter;
    if (kind & 0x20) d->type |= RawFilter;
    if (kind & 0x40) d->type |= TextFilter;
    const int count = descriptor->tags ? descriptor->numTags : 0;
    for (int i = 0; i < count; ++i) {
        const _sAUDIOFormatTag *record = &descriptor->tags[i];
        if (record->description && std::strcmp(record->description, "-") == 0) continue;  // alias
        const Tag tag(descriptor, record);
        if (record->flags & AUDIO_TAG_READ) {
            d->readers.append(tag);
            d->extensions += splitExtensions(record->extensions);
        }
        if (record->flags & AUDIO_TAG_WRITE) d->writers.append(tag);
    }
    d->extensions.removeDuplicates();
}

QZavoFormatDatabase::Filter::Filter(const Filter &other) = default;
QZavoFormatDatabase::Filter &QZavoFormatDatabase::Filter::operator=(const Filter &other) = default;
QZavoFormatDatabase::Filter::~Filter() = default;

bool QZavoFormatDatabase::Filter::isNull() const { return d->descriptor == nullptr; }
const QString &QZavoFormatDatabase::Filter::name() const { return d->name; }
QString QZavoFormatDatabase::Filter::description() const { return d->description; }
QString QZavoFormatDatabase::Filter::fileDialogFilter() const { return d->fileDialogFilter; }
QZavoFormatDatabase::FilterTypes QZavoFormatDatabase::Filter::type() const { return d->type; }
QStringList QZavoFormatDatabase::Filter::extensions() const { return d->extensions; }
QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::Filter::readerTags() const { return d->readers; }
QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::Filter::writerTags() const { return d->writers; }

bool QZavoFormatDatabase::Filter::supportsReader(const QString &formatTag) const {
    for (const Tag &t : d->readers)
        if (t.formatTag() == formatTag) return true;
    return false;
}

bool QZavoFormatDatabase::Filter::supportsWriter(const QString &formatTag) const {
    for (const Tag &t : d->writers)
        if (t.formatTag() == formatTag) return true;
    return false;
}

bool QZavoFormatDatabase::Filter::supportsExtension(const QString &extension) const {
    return d->extensions.contains(extension);
}

bool QZavoFormatDatabase::Filter::supportsFormat(const QZavoAudioFormat &format, SupportOptions options) const {
    if (d->descriptor && d->descriptor->checkFormat) {
        const _audio_format record = format;
        if (!d->descriptor->checkFormat(&record, nullptr)) return false;
    }
    for (const Tag &t : d->writers)
        if (t.supportsFormat(format, options)) return true;
    return false;
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::Filter::writerTags(const QZavoAudioFormat &format,
                                                                        SupportOptions options) const {
    QList<Tag> out;
    for (const Tag &t : d->writers)
        if (t.supportsFormat(format, options)) out.append(t);
    return out;
}

namespace {

const QList<QZavoFormatDatabase::Filter> &catalogue() {
    static const QList<QZavoFormatDatabase::Filter> filters = [] {
        QList<QZavoFormatDatabase::Filter> list;
        const int count = AUDIO_CountFormatFilters();
        for (int i = 0; i < count; ++i) {
            const _sAUDIOFormatFilter *descriptor = AUDIO_GetFormatFilter(i);
            if (!descriptor || !(descriptor->capabilities & 0x70)) continue;  // generators stay out
            list.append(QZavoFormatDatabase::Filter(descriptor));
        }
        return list;
    }();
    return filters;
}

QList<QZavoFormatDatabase::Tag> directionTags(const QZavoFormatDatabase::Filter &filter,
                                              QZavoFormatDatabase::SupportOptions options) {
    return options.testFlag(QZavoFormatDatabase::ReadSupport) ? filter.readerTags() : filter.writerTags();
}

// Readers when asked to read, else writers when asked to write, else none.
QList<QZavoFormatDatabase::Tag> queryTags(const QZavoFormatDatabase::Filter &filter,
                                          QZavoFormatDatabase::SupportOptions options) {
    if (options.testFlag(QZavoFormatDatabase::ReadSupport)) return filter.readerTags();
    if (options.testFlag(QZavoFormatDatabase::WriteSupport)) return filter.writerTags();
    return {};
}

const int formatDatabaseMetaTypes = [] {
    qRegisterMetaType<QZavoFormatDatabase::Filter>("QZavoFormatDatabase::Filter");
    qRegisterMetaType<QZavoFormatDatabase::Tag>("QZavoFormatDatabase::Tag");
    return 0;
}();

}  // namespace

QZavoFormatDatabase::QZavoFormatDatabase() : m_filters(&catalogue()) { (void)formatDatabaseMetaTypes; }

QList<QZavoAudioFormat::Container> QZavoFormatDatabase::containers(
    SupportOptions options, const QZavoAudioFormat &format, const QList<QZavoAudioFormat::Container> &allowed) const {
    QList<QZavoAudioFormat::Container> out;
    for (const Filter &f : *m_filters) {
        QList<Tag> candidates;
        if (options.testFlag(ReadSupport))
            candidates = f.readerTags();
        else if (options.testFlag(WriteSupport) && f.supportsFormat(format, options))
            candidates = f.writerTags();
        for (const Tag &t : candidates) {
            if (!allowed.isEmpty() && !allowed.contains(t.container())) continue;
            if (t.supportsFormat(format, options) && !out.contains(t.container())) out.append(t.container());
        }
    }
    return out;
}

QStringList QZavoFormatDatabase::containersFileFilter(SupportOptions options, const QZavoAudioFormat &format,
                                                      QList<QZavoAudioFormat::Container> *containerList) const {
    if (containerList) containerList->clear();
    QStringList out;
    for (QZavoAudioFormat::Container c : containers(options, format, {})) {
        const QString label = QZavoAudioFormat::containerLabel(c, false);
        if (out.contains(label)) continue;
        out.append(label);
        if (containerList) containerList->append(c);
    }
    return out;
}

template <typename Test>
static QList<QZavoFormatDatabase::Tag> collectTags(const QList<QZavoFormatDatabase::Filter> &filters,
                                                   QZavoFormatDatabase::SupportOptions options,
                                                   const QZavoAudioFormat *format, Test test) {
    QList<QZavoFormatDatabase::Tag> out;
    const bool reading = options.testFlag(QZavoFormatDatabase::ReadSupport);
    for (const QZavoFormatDatabase::Filter &f : filters) {
        if (format && !reading && !f.supportsFormat(*format, options)) continue;  // writers only
        for (const QZavoFormatDatabase::Tag &t : queryTags(f, options))
            if (test(t) && (!format || t.supportsFormat(*format, options))) out.append(t);
    }
    return out;
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::tags(SupportOptions options,
                                                          const QZavoAudioFormat::AudioCodec &codec) const {
    return collectTags(*m_filters, options, nullptr, [&](const Tag &t) { return t.codec() == codec; });
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::tags(SupportOptions options,
                                                          const QZavoAudioFormat::Container &container) const {
    return collectTags(*m_filters, options, nullptr, [&](const Tag &t) { return t.container() == container; });
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::tags(SupportOptions options,
                                                          const QZavoAudioFormat &format) const {
    return collectTags(*m_filters, options, &format, [](const Tag &) { return true; });
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::tags(SupportOptions options,
                                                          const QZavoAudioFormat::Container &container,
                                                          const QZavoAudioFormat &format) const {
    return collectTags(*m_filters, options, &format, [&](const Tag &t) { return t.container() == container; });
}

QList<QZavoFormatDatabase::Tag> QZavoFormatDatabase::tags(SupportOptions options,
                                                          const QZavoAudioFormat::AudioCodec &codec,
                                                          const QZavoAudioFormat &format) const {
    return collectTags(*m_filters, options, &format, [&](const Tag &t) { return t.codec() == codec; });
}

const QList<QZavoFormatDatabase::Filter> &QZavoFormatDatabase::filters() const {
    return *m_filters;
}

QList<QZavoFormatDatabase::Filter> QZavoFormatDatabase::filters(SupportOptions options,
                                                                const FilterTypes &types) const {
    QList<Filter> out;
    for (const Filter &f : *m_filters) {
        if (!(f.type() & types)) continue;
        if ((options.testFlag(ReadSupport) && !f.readerTags().isEmpty()) ||
            (options.testFlag(WriteSupport) && !f.writerTags().isEmpty()))
            out.append(f);
    }
    return out;
}

QStringList QZavoFormatDatabase::supportedExtensions(const FilterTypes &types) const {
    QStringList out;
    for (const Filter &f : *m_filters)
        if (f.type() & types) out += f.extensions();
    out.removeDuplicates();
    return out;
}

QString QZavoFormatDatabase::extensionFromFormat(const QString &format, SupportOptions options) const {
    static const QRegularExpression re(QStringLiteral("^(.+?)[,:[]"));
    const QRegularExpressionMatch m = re.match(format + QLatin1Char(','));
    if (!m.hasMatch()) return QString();
    const QString name = m.captured(1).toUpper();
    for (const Filter &f : *m_filters)
        for (const Tag &t : directionTags(f, options))
            if (t.formatTag().toUpper() == name) return t.extension();
    return QString();
}

QString QZavoFormatDatabase::formatsListText(SupportOptions options) const {
    QString text;
    QTextStream out(&text);
    const QString dashes(72, QLatin1Char('-'));
    const QString title = options.testFlag(ReadSupport) ? QStringLiteral("List of Read Filters")
                                                        : QStringLiteral("List of Write Filters");
    const int left = (72 - int(title.size())) / 2;
    out << dashes << '\n'
        << QString(left, QLatin1Char(' ')) << title << QString(72 - left - int(title.size()), QLatin1Char(' '))
        << '\n'
        << dashes << '\n';
    for (const Filter &f : *m_filters) {
        const QList<Tag> tags = directionTags(f, options);
        if (tags.isEmpty()) continue;
        out << f.name() << '\n';
        for (const Tag &t : tags)
            out << "    " << t.formatTag().leftJustified(16, QLatin1Char(' '))
                << t.description().leftJustified(16, QLatin1Char(' ')) << '\n';
        out << dashes << '\n';
    }
    out.flush();
    return text;
}
