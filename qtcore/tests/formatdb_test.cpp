#include "qtzavocore/qzavoformatdatabase.h"

#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstdio>
#include <stdexcept>

namespace {

using DB = QZavoFormatDatabase;

_sAUDIOFormatTag makeTag(const char *name, const char *description, uint32_t caps, uint32_t flags,
                         const char *extensions = nullptr) {
    _sAUDIOFormatTag t{};
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.description = description;
    t.capabilities = caps;
    t.flags = flags;
    t.extensions = extensions;
    return t;
}

TEST(FormatTag, CapabilityMask) {
    const struct {
        uint32_t caps;
        QList<int> rates, channels, resolutions;
    } cases[] = {
        {0, {}, {}, {}},
        {1u << 7, {-1}, {}, {}},
        {(1u << 19) | (1u << 8) | (1u << 7), {6000, 192000, -1}, {}, {}},
        {(1u << 20) | (1u << 21), {}, {1, 2}, {}},
        {(1u << 20) | (1u << 21) | (1u << 22), {}, {1, 2, 51}, {}},
        {(1u << 25) | (1u << 26) | (1u << 27) | (1u << 29) | (1u << 24) | (1u << 28), {}, {}, {8, 16, 24, 32}},
    };
    for (const auto &c : cases) {
        const _sAUDIOFormatTag record = makeTag("T", "t", c.caps, AUDIO_TAG_READ);
        const DB::Tag tag(nullptr, &record);
        EXPECT_EQ(tag.supportedSampleRates(), c.rates) << c.caps;
        EXPECT_EQ(tag.supportedNumChannels(), c.channels) << c.caps;
        EXPECT_EQ(tag.supportedResolutions(), c.resolutions) << c.caps;
    }
    const _sAUDIOFormatTag many = makeTag("T", "t", (1u << 20) | (1u << 21) | (1u << 23) | (1u << 30) | (1u << 31), 1);
    const DB::Tag tag(nullptr, &many);
    EXPECT_EQ(tag.supportedNumChannels().size(), 32);
    EXPECT_TRUE(tag.supportsDithering() && tag.supportsBitRate());
    const _sAUDIOFormatTag none = makeTag("T", "t", 0, 1);
    const DB::Tag empty(nullptr, &none);
    EXPECT_FALSE(empty.supportsFormat(44100, 2, 16, {}));
    EXPECT_TRUE(empty.supportsFormat(44100, 2, 16, DB::IgnoreSampleRate | DB::IgnoreNumChannels));
    const _sAUDIOFormatTag cd = makeTag("T", "t", (1u << 11) | (1u << 20) | (1u << 24), 1);
    EXPECT_TRUE(DB::Tag(nullptr, &cd).supportsFormat(44100, 2, 24, {}));
    EXPECT_FALSE(DB::Tag(nullptr, &cd).supportsFormat(44100, 2, 24, DB::CheckResolution));
    EXPECT_TRUE(DB::Tag().isNull());
    EXPECT_THROW(DB::Tag(nullptr, nullptr), std::logic_error);
    EXPECT_THROW(DB::Filter(nullptr), std::logic_error);
}

TEST(FormatFilter, TagsAliasesAndExtensions) {
    const _sAUDIOFormatTag tags[] = {makeTag("WAV", "Wave", 0, AUDIO_TAG_READ | AUDIO_TAG_WRITE, "|wav|bwf|"),
                                     makeTag("WAVALIAS", "-", 0, AUDIO_TAG_READ, "|alias|"),
                                     makeTag("WAVOUT", "Out only", 0, AUDIO_TAG_WRITE, "|out|")};
    _sAUDIOFormatFilter descriptor{};
    descriptor.name = "Test filter";
    descriptor.extensions = "|wav|";
    descriptor.capabilities = AUDIO_CAP_SELFDESCRIBING;
    descriptor.tags = tags;
    descriptor.numTags = 3;
    const DB::Filter filter(&descriptor);
    EXPECT_FALSE(filter.isNull());
    EXPECT_TRUE(DB::Filter().isNull());
    EXPECT_EQ(filter.extensions(), (QStringList{"wav", "bwf"}));
    ASSERT_EQ(filter.readerTags().size(), 1);
    ASSERT_EQ(filter.writerTags().size(), 2);
    EXPECT_EQ(filter.readerTags().first().formatTag(), filter.writerTags().first().formatTag());
    EXPECT_TRUE(filter.supportsReader("WAV"));
    EXPECT_FALSE(filter.supportsReader("wav"));
    EXPECT_FALSE(filter.supportsReader("WAVALIAS"));
    EXPECT_TRUE(filter.supportsWriter("WAVOUT"));
    EXPECT_EQ(filter.type(), DB::FilterTypes(DB::FileFilter));
    EXPECT_EQ(filter.writerTags().at(1).extension(), QStringLiteral("out"));
}

TEST(FormatDatabase, ExtensionFromFormat) {
    const DB db;
    ASSERT_FALSE(db.filters().isEmpty());
    for (const char *text : {"WAVPCM", "wavpcm", "WavPcm[skipmetadata=1]", "WAVPCM:FMTCONV[sr=44100]", "wavpcm,x"})
        EXPECT_EQ(db.extensionFromFormat(QString::fromUtf8(text), DB::WriteSupport), QStringLiteral("wav")) << text;
    EXPECT_TRUE(db.extensionFromFormat(QString(), DB::WriteSupport).isNull());
    EXPECT_TRUE(db.extensionFromFormat(QStringLiteral("NOSUCHTAG"), DB::WriteSupport).isNull());
    EXPECT_TRUE(db.extensionFromFormat(QStringLiteral("TONE"), DB::ReadSupport).isNull());  // generators stay out
    const QStringList extensions = db.supportedExtensions(DB::FileFilter | DB::RawFilter | DB::TextFilter);
    EXPECT_EQ(extensions.size(), QSet<QString>(extensions.begin(), extensions.end()).size());
    for (const DB::Filter &f : db.filters(DB::ReadSupport, DB::FileFilter | DB::RawFilter | DB::TextFilter))
        EXPECT_FALSE(f.readerTags().isEmpty()) << f.name().toStdString();
}

TEST(FormatDatabase, ListText) {
    const DB db;
    for (const auto options : {DB::SupportOptions(DB::ReadSupport), DB::SupportOptions(DB::WriteSupport)}) {
        const QString text = db.formatsListText(options);
        const QStringList lines = text.split('\n');
        ASSERT_GT(lines.size(), 6);
        EXPECT_TRUE(text.endsWith('\n'));
        EXPECT_EQ(lines[0], QString(72, '-'));
        EXPECT_EQ(lines[1].size(), 72);
        EXPECT_EQ(lines[1].trimmed(),
                  options & DB::ReadSupport ? QStringLiteral("List of Read Filters") : QStringLiteral("List of Write Filters"));
        EXPECT_EQ(lines[1].indexOf('L'), options & DB::ReadSupport ? 26 : 25);
        EXPECT_EQ(lines[2], QString(72, '-'));
        EXPECT_TRUE(lines[4].startsWith("    "));
        EXPECT_EQ(lines[4].size() >= 36, true);
    }
    EXPECT_TRUE(db.formatsListText(DB::WriteSupport).contains("    WAVPCM          "));
}

}  // namespace
