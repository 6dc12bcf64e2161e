// Cross-checks of WAV tags, cues and loops with libsndfile, its programs, ffmpeg, ffprobe and sox.
#include "support/file_fixtures.h"
#include "support/signal_fixture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace sigtest;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The tools must be installed (deps/test.txt): a missing one fails the test.
void requireTools() {
    for (const char* tool : {"sndfile-metadata-set", "sndfile-metadata-get", "ffmpeg", "ffprobe", "sox"})
        ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()), 0)
            << tool << " is missing";
}

// One ffprobe format tag (empty when absent).
std::string probeTag(const std::string& file, const std::string& tag) {
    std::string v = run("ffprobe -v error -show_entries format_tags=" + tag +
                        " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

// The value after "Label : " on the line of sndfile-metadata-get that starts with label.
std::string sndfileField(const std::string& output, const std::string& label) {
    size_t at = output.find(label);
    if (at == std::string::npos) return {};
    at = output.find(": ", at);
    const size_t end = output.find('\n', at);
    return output.substr(at + 2, end - at - 2);
}

std::vector<float> tone(size_t frames) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(int(i % 400) - 200) / 1024.0f;
    return v;
}

std::string saveUntagged(ScratchDir& dir, const char* name) {
    const std::string path = dir.path(name);
    SignalPtr s = makeSignal(44100, {tone(4410), tone(4410)});
    EXPECT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
    return path;
}

SignalPtr openWithTags(const std::string& path) {
    return SignalPtr(AUDIOSIGNAL_OpenEx(path.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READMETA | AUDIOSIGNAL_OPEN_READREGIONS,
                                        nullptr, nullptr, nullptr));
}

const char* field(_AUDIOSIGNAL* s, const char* key) {
    const char* v = AUDIOSIGNAL_Metadata(s) ? AUDIOMETADATA_GetMetaData(AUDIOSIGNAL_Metadata(s), key) : nullptr;
    return v ? v : "";
}

} // namespace

TEST(WavMetaTools, FilesTaggedByLibsndfileOpenWithTheirTags) {
    requireTools();
    ScratchDir dir;
    const std::string in = saveUntagged(dir, "in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(std::system(("sndfile-metadata-set --str-title 'T\xC3\xAFtle' --bext-description D "
                           "--bext-coding-hist 'A=PCM,F=44100' '" +
                           in + "' '" + out + "' >/dev/null")
                              .c_str()),
              0);
    SignalPtr s = openWithTags(out);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(field(s.get(), AUDIOMETADATA_KEY_TITLE), "T\xC3\xAFtle");
    EXPECT_EQ(probeTag(out, "title"), field(s.get(), AUDIOMETADATA_KEY_TITLE));
    EXPECT_STREQ(field(s.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "D");
    EXPECT_EQ(std::string(field(s.get(), AUDIOMETADATA_KEY_BEXT_CODING_HISTORY)).rfind("A=PCM,F=44100", 0), 0u);
    EXPECT_EQ(probeTag(out, "time_reference"), field(s.get(), AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE));
}

TEST(WavMetaTools, FilesTaggedByFfmpegOpenWithTheirTags) {
    requireTools();
    ScratchDir dir;
    const std::string in = saveUntagged(dir, "in.wav");
    const std::string umid = "0x0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const std::string bext = dir.path("bext.wav"), rf = dir.path("rf.wav");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + in +
                           "' -write_bext 1 -metadata time_reference=480000 -metadata umid=" + umid +
                           " -metadata title=T '" + bext + "'")
                              .c_str()),
              0);
    SignalPtr s = openWithTags(bext);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(field(s.get(), AUDIOMETADATA_KEY_TITLE), "T");
    EXPECT_EQ(probeTag(bext, "umid"), field(s.get(), AUDIOMETADATA_KEY_BEXT_UMID));
    EXPECT_EQ(probeTag(bext, "time_reference"), "480000");
    EXPECT_EQ(AUDIOSIGNAL_GetTimeReference(s.get()), 480000);
    EXPECT_EQ(AUDIOSIGNAL_GetCurrentTimeline(s.get()), uint32_t(AUDIOSIGNAL_TIMELINE_TIMECODE));

    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + in + "' -rf64 always -metadata title=R '" + rf + "'").c_str()),
              0);
    SignalPtr r = openWithTags(rf);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(r.get())->containerTag, 12);
    EXPECT_STREQ(field(r.get(), AUDIOMETADATA_KEY_TITLE), "R");
    EXPECT_EQ(probeTag(rf, "title"), "R");
}

TEST(WavMetaTools, SavedTagsReadBackInOtherTools) {
    requireTools();
    ScratchDir dir;
    for (const char* format : {"WAV[nbits=16]", "WAVRF64PCM[nbits=16]"}) {
        SCOPED_TRACE(format);
        const std::string path = dir.path("tagged.wav");
        SignalPtr s = makeSignal(44100, {tone(4410), tone(4410)});
        ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
        _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(s.get());
        AUDIOMETADATA_SetTitle(m, "Caf\xC3\xA9");
        AUDIOMETADATA_SetArtist(m, "Band");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "Desc");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ORIGINATOR, "Zavo");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY, "A=PCM,F=44100\r\n");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, "0");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, "1");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_TITLE, "Spot");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ARTIST, "Voice");
        ASSERT_EQ(AUDIOSIGNAL_ResetTimeReferenceEx(s.get(), 480000), 1);
        ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), format, 0, nullptr), 1);

        EXPECT_EQ(probeTag(path, "title"), "Caf\xC3\xA9");
        EXPECT_EQ(probeTag(path, "artist"), "Band");
        EXPECT_EQ(probeTag(path, "time_reference"), "480000");
        const std::string got = run("sndfile-metadata-get --str-title --str-artist --bext-description "
                                    "--bext-originator '" + path + "'");
        EXPECT_EQ(sndfileField(got, "Name"), "Caf\xC3\xA9") << got;
        EXPECT_EQ(sndfileField(got, "Artist"), "Band") << got;
        EXPECT_EQ(sndfileField(got, "Description"), "Desc") << got;
        EXPECT_EQ(sndfileField(got, "Originator "), "Zavo") << got;

        SF_INFO info{};
        SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
        SF_BROADCAST_INFO bi{};
        ASSERT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, &bi, sizeof bi), SF_TRUE);
        EXPECT_STREQ(std::string(bi.description, 256).c_str(), "Desc");
        EXPECT_EQ(bi.time_reference_low, 480000u);
        EXPECT_EQ(std::string(bi.coding_history, bi.coding_history_size).rfind("A=PCM,F=44100", 0), 0u);
        SF_CART_INFO ci{};
        ASSERT_EQ(sf_command(sf, SFC_GET_CART_INFO, &ci, sizeof ci), SF_TRUE);
        EXPECT_STREQ(std::string(ci.title, 64).c_str(), "Spot");
        EXPECT_STREQ(std::string(ci.artist, 64).c_str(), "Voice");
        const char* title = sf_get_string(sf, SF_STR_TITLE);
        EXPECT_STREQ(title ? title : "", "Caf\xC3\xA9");
        EXPECT_EQ(info.frames, 4410);
        sf_close(sf);
        std::remove(path.c_str());
    }
}

TEST(WavMetaTools, CuesAndLoopsCrossLibsndfile) {
    requireTools();
    ScratchDir dir;
    // libsndfile's cues open as markers.
    const std::string theirs = dir.path("theirs.wav");
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open(theirs.c_str(), SFM_WRITE, &info);
        ASSERT_NE(sf, nullptr);
        SF_CUES_VAR(2) cues{};
        cues.cue_count = 2;
        for (uint32_t i = 0; i < 2; ++i) {
            cues.cue_points[i].indx = int32_t(i + 1);
            cues.cue_points[i].position = 12000 * (i + 1);
            cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
            cues.cue_points[i].sample_offset = 12000 * (i + 1);
        }
        ASSERT_EQ(sf_command(sf, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
        std::vector<short> pcm(48000, 100);
        ASSERT_EQ(sf_write_short(sf, pcm.data(), sf_count_t(pcm.size())), sf_count_t(pcm.size()));
        sf_close(sf);
    }
    SignalPtr s = openWithTags(theirs);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioMarkers(s.get()), 2);

    // Ours read back through libsndfile; the samples stay exact in sox.
    const std::string ours = dir.path("ours.wav");
    std::vector<float> samples = tone(96000);
    SignalPtr o = makeSignal(48000, {samples});
    ASSERT_NE(AUDIOSIGNAL_AddRegion(o.get(), "Verse", nullptr, 0.25, 0.75), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddMarker(o.get(), "Hit", 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddLoop(o.get(), "Round", 1.0, 2.0), nullptr);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(o.get(), ours.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
    SF_INFO info{};
    SNDFILE* sf = sf_open(ours.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(sf_command(sf, SFC_GET_CUE_COUNT, &count, sizeof count), SF_TRUE);
    EXPECT_EQ(count, 2u);
    SF_CUES cues{};
    ASSERT_EQ(sf_command(sf, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
    EXPECT_EQ(cues.cue_points[0].sample_offset, 12000u);
    EXPECT_EQ(cues.cue_points[1].sample_offset, 72000u);
    SF_INSTRUMENT inst{};
    ASSERT_EQ(sf_command(sf, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    ASSERT_EQ(inst.loop_count, 1);
    EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(inst.loops[0].start, 48000u);
    EXPECT_EQ(inst.loops[0].end, 96000u); // libsndfile reports the end past the last frame
    sf_close(sf);
    const std::string raw = run("sox '" + ours + "' -t s16 -L -");
    ASSERT_EQ(raw.size(), samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t v = 0;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        ASSERT_EQ(v, int16_t(std::lround(samples[i] * 32768.0f))) << i;
    }
}
