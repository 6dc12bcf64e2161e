#include "qtzavocore/qzavoformatdatabase.h"
#include "qtzavocore/qzavoregiondatabase.h"

#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_regionfilter.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QSet>
#include <QVariant>

#include <cstdio>
#include <cstring>

namespace {

using DB = QZavoFormatDatabase;
using AF = QZavoAudioFormat;

constexpr uint32_t kRate44k = 1u << 11, kRate48k = 1u << 10, kMono = 1u << 21, kStereo = 1u << 20,
                   kRes16 = 1u << 24;

_sAUDIOFormatTag makeTag(const char *name, AF::Container container, uint32_t caps, uint32_t flags,
                         const char *extensions = nullptr, const char *description = "test tag") {
    _sAUDIOFormatTag t{};
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.containerTag = uint16_t(AF::fromQZavoContainer(container));
    t.coderTag = uint16_t(AF::fromQZavoAudioCodec(AF::Pcm));
    t.description = description;
    t.capabilities = caps;
    t.flags = flags;
    t.extensions = extensions;
    return t;
}

// Run-time descriptors, registered before the first handle takes its snapshot.
const _sAUDIOFormatTag rwTags[] = {
    makeTag("CTRW", AF::Wav, kRate44k | kStereo | kRes16, AUDIO_TAG_READ | AUDIO_TAG_WRITE, "|ctrw|"),
    makeTag("CTRWALIAS", AF::Wav, kRate44k | kStereo, AUDIO_TAG_READ, "|ctalias|", "-"),
    makeTag("CTRWCAF", AF::Caf, kRate48k | kMono, AUDIO_TAG_WRITE, "|ctcaf|"),
};
const _sAUDIOFormatTag woTags[] = {
    makeTag("CTWO", AF::Aif, kRate44k | kStereo, AUDIO_TAG_WRITE, "|ctwo|"),
    makeTag("CTDUP", AF::Aif, kRate44k | kStereo, AUDIO_TAG_WRITE, "|first|"),
};
const _sAUDIOFormatTag dupTags[] = {makeTag("CTDUP", AF::Aif, kRate44k | kStereo, AUDIO_TAG_WRITE, "|second|")};
// A tag that lies about its name: 48 bytes and no terminator.
_sAUDIOFormatTag longNameTag() {
    _sAUDIOFormatTag t = makeTag("X", AF::Raw, 0xFFFFFFFFu, AUDIO_TAG_READ | AUDIO_TAG_WRITE);
    std::memset(t.name, 'N', sizeof t.name);
    return t;
}
const _sAUDIOFormatTag hostileTags[] = {longNameTag()};

bool rejectThreeChannels(const _audio_format *format, void *) { return format && format->numChannels != 3; }

_sAUDIOFormatFilter makeFilter(const char *name, const _sAUDIOFormatTag *tags, int count, uint32_t kind) {
    _sAUDIOFormatFilter f{};
    f.name = name;
    f.description = name;
    f.fileDialogFilter = "Test (*.ct)";
    f.tags = tags;
    f.numTags = count;
    f.capabilities = kind;
    return f;
}

_sAUDIOFormatFilter rwFilter = makeFilter("Catalogue RW", rwTags, 3, 0x10);
_sAUDIOFormatFilter woFilter = makeFilter("Catalogue WO", woTags, 2, 0x10);
_sAUDIOFormatFilter dupFilter = makeFilter("Catalogue DUP", dupTags, 1, 0x10);
_sAUDIOFormatFilter emptyFilter = makeFilter("Catalogue EMPTY", nullptr, 0, 0x20);
_sAUDIOFormatFilter hostileFilter = makeFilter("Catalogue HOSTILE", hostileTags, 1, 0x40);

const bool registered = [] {
    woFilter.checkFormat = rejectThreeChannels;
    for (_sAUDIOFormatFilter *f : {&rwFilter, &woFilter, &dupFilter, &emptyFilter, &hostileFilter})
        AUDIO_AddFormatFilter(f);
    return true;
}();

DB::Filter findFilter(const char *name) {
    for (const DB::Filter &f : DB().filters())
        if (f.name() == QLatin1String(name)) return f;
    return {};
}

QStringList names(const QList<DB::Filter> &filters) {
    QStringList out;
    for (const DB::Filter &f : filters) out << f.name();
    return out;
}

QStringList names(const QList<DB::Tag> &tags) {
    QStringList out;
    for (const DB::Tag &t : tags) out << t.formatTag();
    return out;
}

const AF cd(44100, 2, 16);

TEST(Catalogue, FiltersByDirection) {
    ASSERT_TRUE(registered);
    const DB db;
    const DB::FilterTypes all = DB::FileFilter | DB::RawFilter | DB::TextFilter;
    const QStringList readers = names(db.filters(DB::ReadSupport, all));
    const QStringList writers = names(db.filters(DB::WriteSupport, all));
    const QStringList both = names(db.filters(DB::ReadSupport | DB::WriteSupport, all));
    EXPECT_TRUE(readers.contains("Catalogue RW"));
    EXPECT_FALSE(readers.contains("Catalogue WO"));  // write-only stays out of reader queries
    EXPECT_TRUE(writers.contains("Catalogue WO"));
    EXPECT_TRUE(both.contains("Catalogue WO") && both.contains("Catalogue RW"));
    EXPECT_FALSE(both.contains("Catalogue EMPTY"));
    EXPECT_TRUE(db.filters({}, all).isEmpty());
    EXPECT_TRUE(db.filters(DB::WriteSupport, DB::FilterTypes()).isEmpty());
    EXPECT_TRUE(names(db.filters(DB::ReadSupport, DB::TextFilter)).contains("Catalogue HOSTILE"));
    // Filters and tags travel in variants under their own names.
    EXPECT_TRUE(QMetaType::fromName("QZavoFormatDatabase::Filter").isValid());
    EXPECT_TRUE(QMetaType::fromName("QZavoFormatDatabase::Tag").isValid());
    const QVariant v = QVariant::fromValue(findFilter("Catalogue RW"));
    EXPECT_EQ(v.value<DB::Filter>().name(), QStringLiteral("Catalogue RW"));
}

TEST(Catalogue, ContainersAndFileFilters) {
    const DB db;
    const QList<AF::Container> writable = db.containers(DB::WriteSupport, cd, {});
    EXPECT_TRUE(writable.contains(AF::Wav));
    EXPECT_TRUE(writable.contains(AF::Aif));
    EXPECT_EQ(writable.size(), QSet<AF::Container>(writable.begin(), writable.end()).size());
    EXPECT_EQ(db.containers(DB::WriteSupport, cd, {AF::Aif}), QList<AF::Container>{AF::Aif});
    EXPECT_TRUE(db.containers({}, cd, {}).isEmpty());
    // The write-only filter's own check refuses three channels; its tags are then not asked.
    const AF three(44100, 3, 16);
    EXPECT_FALSE(findFilter("Catalogue WO").supportsFormat(three, DB::IgnoreNumChannels));
    EXPECT_TRUE(findFilter("Catalogue RW").supportsFormat(three, DB::IgnoreNumChannels));
    EXPECT_FALSE(findFilter("Catalogue EMPTY").supportsFormat(cd, DB::IgnoreSampleRate | DB::IgnoreNumChannels));
    EXPECT_EQ(names(findFilter("Catalogue RW").writerTags(AF(48000, 1, 16), {})), QStringList{"CTRWCAF"});

    QList<AF::Container> list{AF::Mkv, AF::Ogg};
    const QStringList texts = db.containersFileFilter(DB::WriteSupport, cd, &list);
    ASSERT_EQ(texts.size(), list.size());
    EXPECT_FALSE(list.contains(AF::Mkv) && !writable.contains(AF::Mkv));
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], AF::containerLabel(list[i], false));
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size());
    EXPECT_EQ(db.containersFileFilter(DB::WriteSupport, cd, nullptr), texts);
    QList<AF::Container> cleared{AF::Mkv};
    EXPECT_TRUE(db.containersFileFilter({}, cd, &cleared).isEmpty());
    EXPECT_TRUE(cleared.isEmpty());
}

TEST(Catalogue, TagQueries) {
    const DB db;
    const struct {
        const char *what;
        QList<DB::Tag> got;
        bool hasRw, hasCaf, hasWo;
    } cases[] = {
        {"write by container", db.tags(DB::WriteSupport, AF::Caf), false, true, false},
        {"read by container", db.tags(DB::ReadSupport, AF::Wav), true, false, false},
        {"read+write reads", db.tags(DB::ReadSupport | DB::WriteSupport, AF::Aif), false, false, false},
        {"write by format", db.tags(DB::WriteSupport, cd), true, false, true},
        {"write by container and format", db.tags(DB::WriteSupport, AF::Aif, cd), false, false, true},
        {"write by codec and format", db.tags(DB::WriteSupport, AF::Pcm, AF(48000, 1, 16)), false, true, false},
        {"three channels, filter check", db.tags(DB::WriteSupport | DB::IgnoreNumChannels, AF(44100, 3, 16)), true,
         false, false},
        {"neither direction", db.tags({}, AF::Wav), false, false, false},
    };
    for (const auto &c : cases) {
        const QStringList got = names(c.got);
        EXPECT_EQ(got.contains("CTRW"), c.hasRw) << c.what;
        EXPECT_EQ(got.contains("CTRWCAF"), c.hasCaf) << c.what;
        EXPECT_EQ(got.contains("CTWO"), c.hasWo) << c.what;
        EXPECT_FALSE(got.contains("CTRWALIAS")) << c.what;
    }
    const QList<DB::Tag> byCodec = db.tags(DB::WriteSupport, AF::Pcm);
    EXPECT_TRUE(names(byCodec).contains("CTRWCAF"));
}

TEST(Catalogue, ExtensionsAndHostileRecords) {
    const DB db;
    EXPECT_EQ(db.extensionFromFormat("ctdup", DB::WriteSupport), QStringLiteral("first"));
    EXPECT_EQ(db.extensionFromFormat("CTRW", DB::ReadSupport | DB::WriteSupport), QStringLiteral("ctrw"));
    EXPECT_TRUE(db.extensionFromFormat("CTWO", DB::ReadSupport).isNull());
    EXPECT_EQ(db.extensionFromFormat("CTWO", {}), QStringLiteral("ctwo"));
    const QStringList extensions = db.supportedExtensions(DB::FileFilter);
    EXPECT_TRUE(extensions.contains("ctrw"));
    EXPECT_FALSE(extensions.contains("ctalias"));
    EXPECT_FALSE(extensions.contains("ctcaf"));  // writer records add no extensions
    EXPECT_EQ(extensions.size(), QSet<QString>(extensions.begin(), extensions.end()).size());
    const DB::Filter hostile = findFilter("Catalogue HOSTILE");
    ASSERT_EQ(hostile.readerTags().size(), 1);
    const DB::Tag tag = hostile.readerTags().first();
    EXPECT_EQ(tag.formatTag(), QString(48, QLatin1Char('N')));
    EXPECT_EQ(tag.supportedNumChannels().size(), 32);
    EXPECT_FALSE(tag.supportedNumChannels().contains(51));
    EXPECT_EQ(tag.supportedResolutions(), (QList<int>{8, 16, 24, 32}));
    EXPECT_EQ(tag.supportedSampleRates().last(), -1);
    EXPECT_TRUE(findFilter("Catalogue EMPTY").readerTags().isEmpty());
    EXPECT_FALSE(db.formatsListText(DB::ReadSupport).contains("Catalogue EMPTY"));
    EXPECT_FALSE(db.formatsListText(DB::ReadSupport).contains("Catalogue WO\n"));
    EXPECT_TRUE(db.formatsListText({}).contains("Catalogue WO\n"));
}

// Region filters with files of their own, registered at run time (listed before the built-ins).
_AUDIOREGIONFILTER makeRegionFilter(const char *name, const char *dialog, uint32_t flags, uint32_t mask) {
    _AUDIOREGIONFILTER f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.dialogFilter = dialog;
    f.flags = flags | (1u << 6);
    f.writeSelection = mask;
    return f;
}

TEST(RegionDatabase, Listings) {
    static _AUDIOREGIONFILTER importOnly = makeRegionFilter("CTIMP", "Import only (*.cti)", 1u, 0xFFFFF);
    static _AUDIOREGIONFILTER noText = makeRegionFilter("CTNOTEXT", nullptr, 1u | 8u, 0xFFFFF);
    static _AUDIOREGIONFILTER partial = makeRegionFilter("CTPART", "Partial (*.ctp)", 1u | 8u, 0xFFFFE);
    static _AUDIOREGIONFILTER full = makeRegionFilter("CTFULL", "Full (*.ctf)", 8u, 0xFFFFFFFF);
    for (_AUDIOREGIONFILTER *f : {&importOnly, &noText, &partial, &full}) ASSERT_NE(AUDIO_AddRegionFilter(f), 0);

    const QStringList imports = QZavoRegionDatabase::importFormatFilters();
    EXPECT_TRUE(imports.contains("Import only (*.cti)"));
    EXPECT_TRUE(imports.contains("Partial (*.ctp)"));
    EXPECT_FALSE(imports.contains("Full (*.ctf)"));
    const QStringList every = QZavoRegionDatabase::formatFilters(0);
    EXPECT_FALSE(every.contains("Import only (*.cti)"));
    EXPECT_TRUE(every.contains("Partial (*.ctp)") && every.contains("Full (*.ctf)"));
    const QStringList allTracks = QZavoRegionDatabase::formatFilters(0xFFFFF);
    EXPECT_FALSE(allTracks.contains("Partial (*.ctp)"));
    EXPECT_TRUE(allTracks.contains("Full (*.ctf)"));
    EXPECT_EQ(QZavoRegionDatabase::tagForFilter("Partial (*.ctp)"), QStringLiteral("CTPART"));
    EXPECT_TRUE(QZavoRegionDatabase::tagForFilter("partial (*.ctp)").isNull());
    EXPECT_TRUE(QZavoRegionDatabase::tagForFilter(QString()).isNull());

    // Beyond the first 32 nothing is seen; 40 more filters push the ones above out of sight.
    static _AUDIOREGIONFILTER extra[40];
    static char dialogs[40][32];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(dialogs[i], sizeof dialogs[i], "Extra %d (*.x%d)", i, i);
        char name[16];
        std::snprintf(name, sizeof name, "CTX%d", i);
        extra[i] = makeRegionFilter(name, dialogs[i], 1u, 0);
        ASSERT_NE(AUDIO_AddRegionFilter(&extra[i]), 0);
    }
    const QStringList seen = QZavoRegionDatabase::importFormatFilters();
    EXPECT_LE(seen.size(), 32);
    EXPECT_FALSE(seen.contains("Extra 39 (*.x39)"));
    EXPECT_TRUE(QZavoRegionDatabase::tagForFilter("Extra 39 (*.x39)").isNull());
    for (int i = 0; i < 40; ++i) AUDIO_DelRegionFilter(&extra[i]);
    for (_AUDIOREGIONFILTER *f : {&importOnly, &noText, &partial, &full}) AUDIO_DelRegionFilter(f);
}

}  // namespace
