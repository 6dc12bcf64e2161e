#include "support/ddp_fileset.h"
#include "support/file_fixtures.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_ddp.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ddpfiles;

namespace {

constexpr int kRate = 44100;

// A fileset of three tracks: 1 at 00:02:00, an index 00 of track 2 at 00:04:00 and its start at
// 00:05:00, track 3 at 00:07:00, lead-out at 00:08:00; 8 s of audio.
class Ddp : public testing::Test {
  protected:
    ScratchDir scratch;
    std::string dir = scratch.path("master");

    void SetUp() override {
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        write("DDPID", ddpid("DDP 2.00", "0123456789012", "MASTER 7"));
        write("DDPMS", standardMap());
        std::vector<uint8_t> pq;
        append(pq, pqEntry("01", "01", 0, 2, 0, "USABC1200001"));
        append(pq, pqEntry("02", "00", 0, 4, 0, "USABC1200002"));
        append(pq, pqEntry("02", "01", 0, 5, 0));
        append(pq, pqEntry("03", "01", 0, 7, 0));
        append(pq, pqEntry("AA", "01", 0, 8, 0));
        write("PQDESCR", pq);
        std::vector<uint8_t> cd = textPacks(0x80, {"Album of the year", "First song title", "Second", "Third"});
        append(cd, textPacks(0x81, {"The Band", "Singer One"}));
        append(cd, textPacks(0x82, {"", "", "Writer Two"}));
        append(cd, textPacks(0x84, {"Arr Album", "", "Arr Two"}));
        append(cd, textPacks(0x85, {"Album note"}));
        append(cd, genrePack(14));
        write("CDTEXT.BIN", cd);
        write("IMAGE.DAT", rampFrames(8 * kRate));
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(save(dir + "/" + name, bytes));
    }
    // Moves a file's modification time to the given second.
    void touch(const std::string& name, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0);
    }
    std::string url(const std::string& suffix = "") const { return "ddp://" + dir + suffix; }
};

std::vector<float> readAll(const std::string& name, int* error = nullptr) {
    int err = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO", &err);
    if (error) *error = err;
    if (!file) return {};
    std::vector<float> out, piece(8192 * 2);
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 8192)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * 2);
    AUDIO_CloseFile(file);
    return out;
}

// Frame i of the ramp.
float left(int64_t i) {
    return float(int16_t(i % 32768)) / 32768.0f;
}

struct Region {
    std::string label, comment;
    double begin, length;
    bool pregap;
};

std::vector<Region> regionsOf(_HFile* stream) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "DDP");
    std::vector<Region> out;
    if (!f) return out;
    void* reader = f->openStream(stream, "");
    if (!reader) return out;
    const int64_t announced = f->countRegions(reader);
    _AUDIOREGION* r = nullptr;
    while (f->readRegion(reader, &r) == 1 && r) {
        out.push_back({AUDIOREGION_GetLabel(r), AUDIOREGION_GetComment(r) ? AUDIOREGION_GetComment(r) : "",
                       AUDIOREGION_Begin(r), AUDIOREGION_Length(r), AUDIOREGION_IsPregap(r)});
        AUDIOREGION_Dispose(&r);
    }
    f->closeReader(reader);
    EXPECT_EQ(announced, int64_t(out.size()));
    return out;
}

std::vector<Region> regionsOf(const std::string& name) {
    _HFile* stream = ZKIO_Open(name.c_str(), "r");
    if (!stream) return {};
    auto out = regionsOf(stream);
    ZKIO_CloseFile(stream);
    return out;
}

TEST_F(Ddp, NamesOfOneFolderShareOneCacheEntryUntilTheFilesChange) {
    _AUDIODDPIMAGE image;
    ASSERT_EQ(AUDIODDP_Resolve(dir.c_str(), &image), AUDIODDP_OK);
    EXPECT_EQ(std::string(image.streamPath), dir + "/IMAGE.DAT");
    EXPECT_EQ(std::string(image.pqPath), dir + "/PQDESCR");
    EXPECT_EQ(std::string(image.upc), "0123456789012");
    EXPECT_EQ(std::string(image.masterId), "MASTER 7");
    EXPECT_EQ(image.sampleRate, 44100);
    EXPECT_EQ(image.numChannels, 2);
    EXPECT_EQ(image.bitsPerSample, 16);
    touch("DDPMS", 1000000000);
    ASSERT_EQ(AUDIODDP_Resolve(dir.c_str(), &image), AUDIODDP_OK);

    // Same size and time, other stream name: the cached record still answers for every form.
    write("DDPMS", standardMap("DA", "OTHER.DAT"));
    touch("DDPMS", 1000000000);
    for (const std::string& name : {url("/DDPID"), url("/"), dir, dir + "/DDPID", dir + "//"}) {
        ASSERT_EQ(AUDIODDP_Resolve(name.c_str(), &image), AUDIODDP_OK) << name;
        EXPECT_EQ(std::string(image.streamPath), dir + "/IMAGE.DAT") << name;
    }
    char folder[AUDIODDP_PATH_SIZE];
    ASSERT_EQ(AUDIODDP_ResolveDirectory(url("/DDPID").c_str(), folder, sizeof folder), 1);
    EXPECT_EQ(std::string(folder), dir);

    // A new modification time makes the entry stale.
    touch("DDPMS", 1000000100);
    ASSERT_EQ(AUDIODDP_Resolve(url("/").c_str(), &image), AUDIODDP_OK);
    EXPECT_EQ(std::string(image.streamPath), dir + "/OTHER.DAT");
}

TEST_F(Ddp, IdentificationLevelsAndMapFaults) {
    struct Case {
        std::vector<uint8_t> id, map;
        int result;
    } cases[] = {
        {ddpid("DDP 3.00", "", ""), standardMap(), AUDIODDP_NO_DDPID},
        {ddpid("DDP 1.01", "", ""), standardMap(), AUDIODDP_OK},
        {ddpid("DDP 2.00", "", "", 85), standardMap(), AUDIODDP_NO_DDPID},
        {ddpid("DDP 2.00", "", "", 86), standardMap(), AUDIODDP_OK},
        {ddpid("DDP 2.00", "", ""), std::vector<uint8_t>(127, ' '), AUDIODDP_NO_STREAM},
        {ddpid("DDP 2.00", "", ""), standardMap("CD"), AUDIODDP_NOT_AUDIO},
        {ddpid("DDP 2.00", "", ""), mapPacket("S0", "PQ DESCR", "", "PQDESCR"), AUDIODDP_NO_STREAM},
        {ddpid("DDP 2.00", "", ""), mapPacket("D0", "", "DA", "IMAGE.DAT", "XXXM"), AUDIODDP_NO_STREAM},
        // Names that leave the folder are not taken.
        {ddpid("DDP 2.00", "", ""), mapPacket("D0", "", "DA", "../IMAGE.DAT"), AUDIODDP_NO_STREAM},
        {ddpid("DDP 2.00", "", ""), mapPacket("D0", "", "DA", "sub/IMAGE.DAT"), AUDIODDP_NO_STREAM},
    };
    int i = 0;
    for (const Case& c : cases) {
        write("DDPID", c.id);
        write("DDPMS", c.map);
        touch("DDPMS", 1000000000 + i++); // a fresh cache key per case
        _AUDIODDPIMAGE image;
        EXPECT_EQ(AUDIODDP_Resolve(dir.c_str(), &image), c.result) << i;
        if (c.result != AUDIODDP_OK && c.result != AUDIODDP_NOT_AUDIO) {
            EXPECT_EQ(image.streamPath[0], '\0');
        }
        EXPECT_EQ(AUDIODDP_IsDDP(dir.c_str()), c.result == AUDIODDP_OK || c.result == AUDIODDP_NOT_AUDIO) << i;
    }
    // A map beyond 1 MiB is read only to there.
    std::vector<uint8_t> big(1 << 20, ' ');
    append(big, mapPacket("D0", "", "DA", "IMAGE.DAT"));
    write("DDPID", ddpid("DDP 2.00", "", ""));
    write("DDPMS", big);
    _AUDIODDPIMAGE image;
    EXPECT_EQ(AUDIODDP_Resolve(dir.c_str(), &image), AUDIODDP_NO_STREAM);
    EXPECT_EQ(AUDIODDP_Resolve(nullptr, &image), AUDIODDP_BAD_INPUT);
    EXPECT_EQ(AUDIODDP_Resolve(url().c_str(), nullptr), AUDIODDP_BAD_INPUT);
    EXPECT_EQ(AUDIODDP_Resolve(("ddp://" + url()).c_str(), &image), AUDIODDP_BAD_INPUT);
    EXPECT_EQ(AUDIODDP_Resolve("ddp://popen://true|DDPID", &image), AUDIODDP_BAD_INPUT);
    EXPECT_EQ(AUDIODDP_IsDDP("ddp://popen://true"), 0);
    EXPECT_EQ(ZKIO_FileKind("ddp://popen://true"), ZKIO_KIND_MISSING);
}

TEST_F(Ddp, OnlyAWholeLastComponentDdpidIsDropped) {
    // A folder whose name merely ends in the five letters is itself the fileset.
    const std::string odd = scratch.path("mixDDPID");
    ASSERT_EQ(rename(dir.c_str(), odd.c_str()), 0);
    _AUDIODDPIMAGE image;
    ASSERT_EQ(AUDIODDP_Resolve(odd.c_str(), &image), AUDIODDP_OK);
    EXPECT_EQ(std::string(image.streamPath), odd + "/IMAGE.DAT");
    ASSERT_EQ(AUDIODDP_Resolve((odd + "/DDPID").c_str(), &image), AUDIODDP_OK);
    EXPECT_EQ(std::string(image.streamPath), odd + "/IMAGE.DAT");
}

TEST_F(Ddp, AnotherCdModeIsRecognisedButNotOpened) {
    write("DDPMS", standardMap("CD"));
    EXPECT_EQ(AUDIODDP_IsDDP(url().c_str()), 1);
    int error = 0;
    EXPECT_TRUE(readAll(url(), &error).empty());
    EXPECT_EQ(error, AUDIOFILE_ERROR_NO_FILTER);
}

TEST_F(Ddp, NameForms) {
    char inner[AUDIODDP_PATH_SIZE];
    struct Case {
        const char* name;
        const char* inner;
        int track, image;
    } cases[] = {
        {"ddp:///m|track=2", "/m", 1, 0},
        {"ddp:///m", "/m", 0, 1},
        {"ddp:///m|x", "/m|x", 0, 1},          // no "=": part of the path
        {"ddp:///a|b|track=3", "/a|b", 1, 0},  // only the last "|" starts parameters
        {"/m/DDPID", "/m/DDPID", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AUDIODDP_UrlToInnerPath(c.name, inner, sizeof inner), 1) << c.name;
        EXPECT_STREQ(inner, c.inner);
        EXPECT_EQ(AUDIODDP_IsTrackUrl(c.name), c.track) << c.name;
        EXPECT_EQ(AUDIODDP_IsImageUrl(c.name), c.image) << c.name;
    }
    EXPECT_EQ(AUDIODDP_UrlToInnerPath("ddp://", inner, sizeof inner), 0);
    char joined[64];
    AUDIODDP_JoinInnerPath(joined, sizeof joined, "zip://a.zip", "DDPID");
    EXPECT_STREQ(joined, "zip://a.zip|DDPID");
    AUDIODDP_JoinInnerPath(joined, sizeof joined, "zip://a.zip|master", "DDPID");
    EXPECT_STREQ(joined, "zip://a.zip|master/DDPID");
    AUDIODDP_JoinInnerPath(joined, sizeof joined, "/m", "DDPID");
    EXPECT_STREQ(joined, "/m/DDPID");
    EXPECT_EQ(AUDIODDP_IsDDP(scratch.path("nothing").c_str()), 0);
    EXPECT_EQ(AUDIODDP_IsDDP((dir + "/IMAGE.DAT").c_str()), 0);
}

TEST_F(Ddp, SchemeAnswersForFolders) {
    EXPECT_EQ(ZKIO_FileKind(url().c_str()), ZKIO_KIND_FOLDER);
    EXPECT_EQ(ZKIO_FileKind(url("|track=1").c_str()), ZKIO_KIND_FOLDER);
    EXPECT_EQ(ZKIO_FileKind(("ddp://" + scratch.path("none")).c_str()), ZKIO_KIND_MISSING);
    _HFile* stream = ZKIO_Open(url().c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(ZKIO_GetMimeType(stream), "application/x-ddp");
    EXPECT_EQ(ZKIO_FileSize(stream), 8 * kRate * 4);
    ZKIO_CloseFile(stream);
    EXPECT_EQ(ZKIO_Open(url().c_str(), "w"), nullptr);
    EXPECT_EQ(ZKIO_Open(url("|track=9").c_str(), "r"), nullptr);
}

TEST_F(Ddp, ImageAndTracksReadSampleExact) {
    const std::vector<float> all = readAll(url());
    ASSERT_EQ(all.size(), size_t(8 * kRate * 2));
    for (int64_t i : {int64_t(0), int64_t(1), int64_t(32767), int64_t(8 * kRate - 1)}) {
        EXPECT_EQ(all[size_t(2 * i)], left(i));
        EXPECT_EQ(all[size_t(2 * i + 1)], -left(i));
    }
    struct Case {
        int track;
        int64_t first, frames;
    } cases[] = {{1, 2 * kRate, 3 * kRate}, {2, 5 * kRate, 2 * kRate}, {3, 7 * kRate, 1 * kRate}};
    for (const Case& c : cases) {
        const std::vector<float> t = readAll(url("|track=" + std::to_string(c.track)));
        ASSERT_EQ(t.size(), size_t(2 * c.frames)) << c.track;
        EXPECT_EQ(t[0], left(c.first));
        EXPECT_EQ(t[t.size() - 2], left(c.first + c.frames - 1));
    }
}

TEST_F(Ddp, TrackLengthAndReadsInPieces) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(url("|track=2").c_str(), "AUTO", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 2 * kRate);
    std::vector<float> frames(2 * 1000);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(file, frames.data(), 1000), 1000);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(file, frames.data(), 1000), 1000);
    EXPECT_EQ(frames[0], left(5 * kRate + 1000));
    EXPECT_EQ(frames[1], -left(5 * kRate + 1000));
    AUDIO_CloseFile(file);
}

TEST_F(Ddp, TrackWithoutLeadOutRunsToTheStreamEnd) {
    std::vector<uint8_t> pq;
    append(pq, pqEntry("01", "01", 0, 2, 0));
    append(pq, pqEntry("02", "01", 0, 6, 0));
    write("PQDESCR", pq);
    _AUDIODDPTRACK* tracks = nullptr;
    ASSERT_EQ(AUDIORGNddp_ParseTracks((dir + "/PQDESCR").c_str(), &tracks), 2);
    EXPECT_EQ(tracks[0].end, 6.0);
    EXPECT_EQ(tracks[1].end, -1.0);
    AUDIORGNddp_FreeTracks(tracks);
    const std::vector<float> t = readAll(url("|track=2"));
    EXPECT_EQ(t.size(), size_t(2 * 2 * kRate));
    const auto regions = regionsOf(url());
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_DOUBLE_EQ(regions[1].begin, 6.0);
    EXPECT_DOUBLE_EQ(regions[1].length, 2.0);
}

TEST_F(Ddp, TrackInformation) {
    double seconds = -1;
    ASSERT_EQ(AUDIODDP_GetTrackOffset(url("|track=1").c_str(), &seconds), 1);
    EXPECT_EQ(seconds, 0.0);
    ASSERT_EQ(AUDIODDP_GetTrackOffset(url("|track=2").c_str(), &seconds), 1);
    EXPECT_EQ(seconds, 3.0);
    EXPECT_EQ(AUDIODDP_GetTrackOffset(url("|track=0").c_str(), &seconds), 0);
    EXPECT_EQ(AUDIODDP_GetTrackOffset(url("|track=4").c_str(), &seconds), 0);
    ASSERT_EQ(AUDIODDP_GetProgramStart(url().c_str(), &seconds), 1);
    EXPECT_EQ(seconds, 2.0);

    _AUDIODDPTRACKINFO info;
    ASSERT_EQ(AUDIODDP_GetTrackInfo(url("|track=2").c_str(), &info), 1);
    EXPECT_EQ(info.duration, 2.0);
    EXPECT_EQ(info.trackCount, 3);
    EXPECT_STREQ(info.isrc, "USABC1200002"); // from the index 00 entry
    char text[256];
    EXPECT_EQ(AUDIODDP_GetTrackTitle(url("|track=1").c_str(), text, sizeof text), 1);
    EXPECT_STREQ(text, "First song title");
    EXPECT_EQ(AUDIODDP_GetTrackComposer(url("|track=2").c_str(), text, sizeof text), 1);
    EXPECT_STREQ(text, "Writer Two"); // the songwriter when no composer
    EXPECT_EQ(AUDIODDP_GetTrackPerformer(url("|track=2").c_str(), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(AUDIODDP_GetAlbumTitle(url().c_str(), text, sizeof text), 1);
    EXPECT_STREQ(text, "Album of the year");

    // Without CD-TEXT the title is made up and not reported as CD-TEXT.
    ZKIOUTILS_DeleteFile((dir + "/CDTEXT.BIN").c_str());
    EXPECT_EQ(AUDIODDP_GetTrackTitle(url("|track=1").c_str(), text, sizeof text), 0);
    ASSERT_EQ(AUDIODDP_GetTrackInfo(url("|track=1").c_str(), &info), 1);
    EXPECT_STREQ(info.title, "Track 01");
}

TEST_F(Ddp, PqDescriptorFields) {
    std::vector<uint8_t> pq;
    append(pq, pqEntry("01", "01", 0, 2, 0));
    append(pq, std::vector<uint8_t>(64, 'x')); // not an entry
    append(pq, pqEntry("02", "01", 1, 0, 37));
    std::vector<uint8_t> odd = pqEntry("x3", "01", 2, 0, 0); // number not digits: 0
    odd[12] = 'q';                                          // seconds not digits: counted as 0
    append(pq, odd);
    append(pq, pqEntry("AA", "01", 3, 0, 0));
    append(pq, pqEntry("09", "01", 4, 0, 0)); // after the lead-out: ignored
    pq.resize(pq.size() + 63, ' ');           // a part entry
    write("PQDESCR", pq);
    _AUDIODDPTRACK* t = nullptr;
    ASSERT_EQ(AUDIORGNddp_ParseTracks((dir + "/PQDESCR").c_str(), &t), 3);
    EXPECT_EQ(t[1].number, 2u);
    EXPECT_DOUBLE_EQ(t[1].start, 60 + 37 / 75.0);
    EXPECT_DOUBLE_EQ(t[0].end, t[1].start);
    EXPECT_EQ(t[2].number, 0u);
    EXPECT_DOUBLE_EQ(t[2].start, 120.0);
    EXPECT_DOUBLE_EQ(t[2].end, 180.0);
    EXPECT_EQ(t[0].pregapStart, -1.0);
    AUDIORGNddp_FreeTracks(t);
    write("PQDESCR", std::vector<uint8_t>(63, ' '));
    t = reinterpret_cast<_AUDIODDPTRACK*>(1);
    EXPECT_EQ(AUDIORGNddp_ParseTracks((dir + "/PQDESCR").c_str(), &t), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(AUDIORGNddp_ParseTracks(scratch.path("none").c_str(), &t), 0);
}

TEST_F(Ddp, RegionsWithAndWithoutPregapMarkers) {
    auto regions = regionsOf(url());
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].label, "First song title");
    EXPECT_EQ(regions[0].comment, "USABC1200001");
    EXPECT_DOUBLE_EQ(regions[0].begin, 2.0);
    EXPECT_DOUBLE_EQ(regions[0].length, 2.0); // ends where track 2's pregap begins
    EXPECT_EQ(regions[1].label, "Second");
    EXPECT_DOUBLE_EQ(regions[2].length, 1.0);

    ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.import.ddp.pregap_markers=1");
    regions = regionsOf(url());
    ZKSETTINGS_DeleteEx(nullptr, "app.zavoaudio.import.ddp.pregap_markers");
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].label, "First song title");
    EXPECT_EQ(regions[1].label, "Pregap 02");
    EXPECT_TRUE(regions[1].pregap);
    EXPECT_DOUBLE_EQ(regions[1].begin, 4.0);
    EXPECT_DOUBLE_EQ(regions[1].length, 1.0);
    EXPECT_EQ(regions[2].label, "Second");
    EXPECT_DOUBLE_EQ(regions[2].begin, 5.0);

    // Without CD-TEXT, and straight from the PQ file.
    ZKIOUTILS_DeleteFile((dir + "/CDTEXT.BIN").c_str());
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, "DDP");
    ASSERT_NE(f, nullptr);
    void* reader = f->openFile((dir + "/PQDESCR").c_str(), "");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(f->countRegions(reader), 3);
    _AUDIOREGION* r = nullptr;
    ASSERT_EQ(f->readRegion(reader, &r), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "Track 01");
    AUDIOREGION_Dispose(&r);
    f->closeReader(reader);
}

TEST_F(Ddp, TrackNamesAndShortStreamsLimitRegions) {
    EXPECT_TRUE(regionsOf(url("|track=1")).empty());
    _HFile* stream = ZKIO_Open(url("|track=1").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "DDP");
    EXPECT_EQ(f->probe(stream), 1);
    EXPECT_EQ(f->openStream(stream, ""), nullptr);
    ZKIO_CloseFile(stream);
    // A main stream of 6 s: track 3 (at 7 s) is left out and track 2 ends at the stream's end.
    write("IMAGE.DAT", rampFrames(6 * kRate));
    const auto regions = regionsOf(url());
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_DOUBLE_EQ(regions[1].length, 1.0);
}

TEST(DdpCdText, PacksTracksAndGenres) {
    // A title pack holding the end of track 1's title, its zero byte and the start of track 2's.
    std::vector<uint8_t> cd = textPacks(0x80, {"", "Longer title 1", "Next one"});
    append(cd, genrePack(14));
    _AUDIOCDTEXT* t = AUDIOCDTEXT_FromBytes(cd.data(), int64_t(cd.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(AUDIOCDTEXT_TrackTitle(t, 1), "Longer title 1");
    EXPECT_STREQ(AUDIOCDTEXT_TrackTitle(t, 2), "Next one");
    EXPECT_STREQ(AUDIOCDTEXT_AlbumGenre(t), "Jazz");
    EXPECT_STREQ(AUDIOCDTEXT_TrackTitle(t, 100), "");
    EXPECT_STREQ(AUDIOCDTEXT_TrackTitle(t, -1), "");
    AUDIOCDTEXT_Destroy(t);
    EXPECT_STREQ(AUDIOCDTEXT_AlbumTitle(nullptr), "");

    struct Case {
        std::vector<uint8_t> bytes;
        std::string genre;
    } genres[] = {{genrePack(26), "Spoken Word"}, {genrePack(27), ""}, {genrePack(1), ""},
                  {genrePack(14, "Cool jazz"), "Cool jazz"}};
    for (const Case& c : genres) {
        t = AUDIOCDTEXT_FromBytes(c.bytes.data(), int64_t(c.bytes.size()));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(AUDIOCDTEXT_AlbumGenre(t)), c.genre);
        AUDIOCDTEXT_Destroy(t);
    }

    // Unterminated texts stop at 159 characters; track numbers of 100 and more end the pass.
    std::vector<uint8_t> hostile;
    for (int i = 0; i < 40; ++i) {
        uint8_t pack[18] = {0x81, 5, uint8_t(i), 0};
        std::memset(pack + 4, 'a', 12);
        hostile.insert(hostile.end(), pack, pack + 18);
    }
    uint8_t far[18] = {0x80, 120, 0, 0, 'x', 'y'};
    hostile.insert(hostile.end(), far, far + 18);
    t = AUDIOCDTEXT_FromBytes(hostile.data(), int64_t(hostile.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(AUDIOCDTEXT_TrackPerformer(t, 5)), std::string(159, 'a'));
    for (int track = 0; track < 100; ++track)
        EXPECT_STREQ(AUDIOCDTEXT_TrackTitle(t, track), "");
    AUDIOCDTEXT_Destroy(t);
    EXPECT_EQ(AUDIOCDTEXT_FromBytes(hostile.data(), 17), nullptr);
    EXPECT_EQ(AUDIOCDTEXT_OpenFile("/nonexistent/CDTEXT.BIN"), nullptr);
}

TEST_F(Ddp, SignalOpenTakesTracksAsRegionsAndCdTextAsTags) {
    int error = 0;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(url().c_str(), "AUTO",
                                         AUDIOSIGNAL_OPEN_READREGIONS | AUDIOSIGNAL_OPEN_READMETA, nullptr,
                                         nullptr, &error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 8 * kRate);
    EXPECT_EQ(AUDIOSIGNAL_NumRegions(s, 0), 3); // on track 0
    _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(s);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumName(m), "Album of the year");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "DDP_UPC"), "0123456789012");
    AUDIOSIGNAL_Destroy(s);
}

TEST_F(Ddp, MetadataOfImageAndTrack) {
    _AUDIOMETADATA* m = AUDIOMETAddp_ReadFromPath(dir.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumName(m), "Album of the year");
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumArtist(m), "The Band");
    EXPECT_STREQ(AUDIOMETADATA_GetComments(m), "Album note");
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(m), "Jazz");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "libmirva.metafield.arranger"), "Arr Album");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "DDP_UPC"), "0123456789012");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "DDP_MasterID"), "MASTER 7");
    const char* composer = AUDIOMETADATA_GetComposer(m);
    EXPECT_TRUE(!composer || !*composer);
    AUDIOMETADATA_Destroy(m);

    _HFile* stream = ZKIO_Open(url("|track=2").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    m = DDP_MetaFilter.readFromHandle(stream, "");
    ZKIO_CloseFile(stream);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Second");
    EXPECT_STREQ(AUDIOMETADATA_GetComposer(m), "Writer Two");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "libmirva.metafield.arranger"), "Arr Two");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "libmirva.metafield.isrc"), "USABC1200002");
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumName(m), "Album of the year");
    AUDIOMETADATA_Destroy(m);

    m = DDP_MetaFilter.readFromPath(url("|track=1").c_str(), "");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "First song title");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Singer One");
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(AUDIOMETAddp_ReadFromPath(scratch.path("none").c_str()), nullptr);
}

} // namespace
