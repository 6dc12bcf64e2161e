// ASF tags written by mutagen and Matroska tags and covers written by mkvpropedit, the audio
// stream lists of files made by mkvmerge and ffmpeg, and the packet-copy utilities checked with
// ffprobe, including inputs and outputs they must refuse.
#include "support/log_capture.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Packet times (seconds) of a file's packets, as ffprobe reports them.
std::vector<double> packetTimes(const std::string& name, const std::string& select = "") {
    std::istringstream in(captureStdout("ffprobe -v error " + select + " -show_entries packet=pts_time -of csv=p=0 '" +
                                  name + "'"));
    std::vector<double> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "N/A") out.push_back(std::stod(line));
    return out;
}

std::string field(_AUDIOMETADATA* m, const std::string& name) {
    const char* v = AUDIOMETADATA_GetMetaData(m, (std::string(AUDIOMETADATA_FIELD_PREFIX) + name).c_str());
    return v ? v : "";
}

bool logged(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class FfExtras : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        AUDIO_Initialize();
        dir = new sigtest::ToolDir("ffextras");
        const std::string q = "ffmpeg -v error -y -fflags +bitexact ";
        dir->run(q + "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=10' -ac 2 -c:a pcm_s16le " +
                 path("src.wav"));
        dir->run(q + "-i " + path("src.wav") + " -c:a wmav2 -map_metadata -1 -fflags +bitexact -flags +bitexact " +
                 path("plain.wma"));
        dir->run("cp " + path("plain.wma") + " " + path("tagged.wma"));
        dir->run("/usr/bin/python3 -c \"from mutagen.asf import ASF\nf=ASF('" + path("tagged.wma") +
                 "')\nf['WM/Year']=['2004']\nf['WM/Lyrics']=['la la']\nf['MyOddKey']=['odd']\nf['WM/AlbumTitle']=['Alb']"
                 "\nf.save()\"");
        dir->run(q + "-f lavfi -i color=red:s=16x16 -frames:v 1 " + path("cover.png"));
        dir->run(q + "-i " + path("src.wav") + " -c:a aac -b:a 96k -map_metadata -1 -flags +bitexact " +
                 path("a.m4a"));
        dir->run(q + "-i " + path("src.wav") + " -c:a mp3 -b:a 96k " + path("ten.mp3"));
        dir->run(q + "-f lavfi -i 'testsrc=size=64x48:rate=10:duration=10' -c:v mpeg4 " + path("video.mkv"));
        dir->run("mkvmerge -q -o " + path("plain.mkv") + " " + path("a.m4a"));
        dir->run("mkvmerge -q -o " + path("tagged.mkv") + " " + path("a.m4a"));
        std::ofstream(path("tags.xml"))
            << "<?xml version=\"1.0\"?>\n<Tags><Tag><Simple><Name>title</Name><String>Mkv Song</String></Simple>"
               "<Simple><Name>DATE_RELEASED</Name><String>2004</String></Simple><Simple><Name>ENCODER</Name>"
               "<String>enc</String></Simple><Simple><Name>ODD_ONE</Name><String>x</String></Simple></Tag></Tags>\n";
        dir->run("mkvpropedit " + path("tagged.mkv") + " --tags global:" + path("tags.xml") +
                 " --attachment-mime-type image/png --attachment-name cover.png --add-attachment " + path("cover.png"));
        // Matroska's muxing and writing applications show as a tag: a file without tags has them
        // under identifiers nobody knows.
        dir->run(q + "-i " + path("a.m4a") + " -c copy -map_metadata -1 -fflags +bitexact -flags +bitexact " +
                 path("cover-only.mkv"));
        std::vector<uint8_t> b = dir->read("cover-only.mkv");
        for (const uint8_t id : {uint8_t(0x80), uint8_t(0x41)}) {
            for (size_t i = 0; i + 6 < b.size(); ++i)
                if (b[i] == (id == 0x80 ? 0x4D : 0x57) && b[i + 1] == id && b[i + 3] == 'L') {
                    b[i + 1] = uint8_t(id + 1);
                    break;
                }
        }
        dir->write("cover-only.mkv", b);
        dir->run("mkvpropedit " + path("cover-only.mkv") +
                 " --attachment-mime-type image/png --attachment-name cover.png --add-attachment " + path("cover.png"));
        dir->run("mkvmerge -q -o " + path("multi.mkv") + " " + path("video.mkv") +
                 " --track-name 0:Commentary --language 0:eng " + path("a.m4a") +
                 " --track-name 0:" + std::string(300, 'T') + " --language 0:ger " + path("a.m4a"));
        dir->run(q + "-i " + path("video.mkv") + " -i " + path("a.m4a") + " -i " + path("a.m4a") +
                 " -map 0:v -map 1:a -map 2:a -c copy " + path("multi.mp4"));
        dir->run(q + "-i " + path("video.mkv") + " -i " + path("a.m4a") + " -map 0:v -map 1:a -c copy " +
                 path("movie.mp4"));
        dir->run(q + "-i " + path("src.wav") + " -c:a flac " + path("flac.mkv"));
        dir->run(q + "-i " + path("src.wav") + " -c:a libvorbis " + path("v.ogg"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return dir->path(name); }
    static inline sigtest::ToolDir* dir = nullptr;
};

TEST_F(FfExtras, AsfTagsMapToFields) {
    _AUDIOMETADATA* m = ASFMetaFilter.readFromPath(path("tagged.wma").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2004u);
    EXPECT_EQ(field(m, "lyrics.text"), "la la");
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumName(m), "Alb");
    const char* odd = AUDIOMETADATA_GetMetaData(m, "MyOddKey");
    EXPECT_STREQ(odd, "odd");
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(ASFMetaFilter.readFromPath(path("plain.wma").c_str(), nullptr), nullptr);
    EXPECT_EQ(ASFMetaFilter.readFromPath(path("tagged.mkv").c_str(), nullptr), nullptr);
    EXPECT_EQ(ASFMetaFilter.readFromPath(nullptr, nullptr), nullptr);
    EXPECT_EQ(ASFMetaFilter.containerTag, 17);
    EXPECT_EQ(MatroskaMetaFilter.containerTag, 30);
}

TEST_F(FfExtras, MatroskaTagsAndCover) {
    _AUDIOMETADATA* m = MatroskaMetaFilter.readFromPath(path("tagged.mkv").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Mkv Song");
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2004u);
    EXPECT_EQ(field(m, "encodedby"), "enc");
    int64_t size = 0;
    int kind = -1;
    const void* art = AUDIOMETADATA_GetArtwork(m, &size, &kind);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(kind, 0);
    const std::vector<uint8_t> png = dir->read("cover.png");
    ASSERT_EQ(size_t(size), png.size());
    EXPECT_EQ(std::memcmp(art, png.data(), png.size()), 0);

    // The write slot only clears the marks; the file keeps its bytes.
    const std::vector<uint8_t> before = dir->read("tagged.mkv");
    AUDIOMETADATA_SetTitle(m, "changed");
    _HFile* s = ZKIO_Open(path("tagged.mkv").c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MatroskaMetaFilter.writeToHandle(m, s), 1);
    EXPECT_EQ(ASFMetaFilter.writeToHandle(m, s), 1);
    ZKIO_CloseFile(s);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m));
    EXPECT_EQ(dir->read("tagged.mkv"), before);
    AUDIOMETADATA_Destroy(m);

    // Without tags there is nothing, pictures included.
    EXPECT_EQ(MatroskaMetaFilter.readFromPath(path("cover-only.mkv").c_str(), nullptr), nullptr);
    EXPECT_EQ(MatroskaMetaFilter.readFromPath(path("tagged.wma").c_str(), nullptr), nullptr);
}

TEST_F(FfExtras, StreamListsOfMatroskaAndMp4) {
    struct Case {
        std::string file;
        std::vector<int> ids;
    };
    for (const Case& c : {Case{"multi.mkv", {1, 2}}, Case{"multi.mp4", {2, 3}}, Case{"flac.mkv", {}}}) {
        _AUDIOSTREAMS* h = AUDIOSTREAMS_Open(path(c.file).c_str());
        ASSERT_NE(h, nullptr) << c.file;
        EXPECT_EQ(AUDIOSTREAMS_NumSupportedStreams(h), int(c.ids.size())) << c.file;
        int ids[8] = {};
        ASSERT_EQ(AUDIOSTREAMS_GetSupportedStreamIndex(h, ids, 8), int(c.ids.size()));
        EXPECT_EQ(std::vector<int>(ids, ids + c.ids.size()), c.ids) << c.file;
        if (!c.ids.empty()) {
            EXPECT_EQ(AUDIOSTREAMS_GetSupportedStreamIndex(h, ids, 1), 1);
            EXPECT_EQ(ids[0], c.ids[0]);
        }
        EXPECT_EQ(AUDIOSTREAMS_Close(h), 1);
    }
    _AUDIOSTREAMS* h = AUDIOSTREAMS_Open(path("multi.mkv").c_str());
    ASSERT_NE(h, nullptr);
    char text[16];
    EXPECT_EQ(AUDIOSTREAMS_GetStreamTitle(h, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "Commentary");
    EXPECT_EQ(AUDIOSTREAMS_GetStreamLanguage(h, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "eng");
    // A title longer than the buffer is cut to size - 1.
    EXPECT_EQ(AUDIOSTREAMS_GetStreamTitle(h, 2, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), std::string(15, 'T'));
    // The video stream (id 0) is not a supported stream.
    EXPECT_EQ(AUDIOSTREAMS_GetStreamTitle(h, 0, text, sizeof text), 0);
    EXPECT_EQ(AUDIOSTREAMS_GetStreamTitle(h, 9, text, sizeof text), 0);
    AUDIOSTREAMS_Close(h);

    for (const char* other : {"v.ogg", "src.wav", "tagged.wma", "missing.mkv"})
        EXPECT_EQ(AUDIOSTREAMS_Open(path(other).c_str()), nullptr) << other;
    EXPECT_EQ(AUDIOSTREAMS_Open(nullptr), nullptr);
    EXPECT_EQ(AUDIOSTREAMS_NumSupportedStreams(nullptr), -1);
    EXPECT_EQ(AUDIOSTREAMS_GetSupportedStreamIndex(nullptr, nullptr, 0), -1);
    EXPECT_EQ(AUDIOSTREAMS_Close(nullptr), 0);
}

TEST_F(FfExtras, HugeTagsCoversAndManyStreams) {
    // A tag above 1 MiB and a cover above 16 MiB are skipped; the rest is read.
    dir->run("cp " + path("plain.mkv") + " " + path("huge.mkv"));
    std::ofstream(path("huge.xml")) << "<?xml version=\"1.0\"?>\n<Tags><Tag><Simple><Name>TITLE</Name><String>Small"
                                       "</String></Simple><Simple><Name>COMMENT</Name><String>"
                                    << std::string((1 << 20) + 10, 'c') << "</String></Simple></Tag></Tags>\n";
    {
        std::vector<uint8_t> big((16 << 20) + 100, 7);
        const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        std::copy(sig, sig + 8, big.begin());
        dir->write("big.png", big);
    }
    dir->run("mkvpropedit " + path("huge.mkv") + " --tags global:" + path("huge.xml") +
             " --attachment-mime-type image/png --attachment-name big.png --add-attachment " + path("big.png"));
    LogCapture log;
    _AUDIOMETADATA* m = MatroskaMetaFilter.readFromPath(path("huge.mkv").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Small");
    EXPECT_EQ(AUDIOMETADATA_GetComments(m), nullptr);
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(m));
    EXPECT_TRUE(logged(log, "above 1 MiB"));
    EXPECT_TRUE(logged(log, "above 16 MiB"));
    AUDIOMETADATA_Destroy(m);

    // 1000 audio streams (FFmpeg's own limit).
    std::string maps;
    for (int i = 0; i < 1000; ++i)
        maps += " -map 0:a";
    dir->run("ffmpeg -v error -y -t 0.1 -i " + path("a.m4a") + maps + " -c copy " + path("many.mkv"));
    _AUDIOSTREAMS* h = AUDIOSTREAMS_Open(path("many.mkv").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AUDIOSTREAMS_NumSupportedStreams(h), 1000);
    int ids[16] = {};
    EXPECT_EQ(AUDIOSTREAMS_GetSupportedStreamIndex(h, ids, 16), 16);
    EXPECT_EQ(ids[15], 15);
    AUDIOSTREAMS_Close(h);
}

TEST_F(FfExtras, TrimKeepsThePacketsOfTheSpan) {
    ASSERT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("five.mp3").c_str(), 0.0, 5.0), 0);
    const std::vector<double> t = packetTimes(path("five.mp3"));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), 0.0);
    EXPECT_LE(t.back(), 5.0);
    EXPECT_GT(t.back(), 4.9);

    // From the middle: the first packet of each stream starts at 0.
    ASSERT_EQ(AUDIO_TrimFile(path("multi.mkv").c_str(), path("mid.mkv").c_str(), 3.0, 6.0), 0);
    for (const char* select : {"-select_streams v", "-select_streams a:0", "-select_streams a:1"}) {
        const std::vector<double> m = packetTimes(path("mid.mkv"), select);
        ASSERT_FALSE(m.empty()) << select;
        EXPECT_LT(*std::min_element(m.begin(), m.end()), 0.1) << select;
        EXPECT_LT(*std::max_element(m.begin(), m.end()), 3.2) << select;
    }

    // An end beyond the file copies everything.
    ASSERT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("all.mp3").c_str(), 0.0, 100.0), 0);
    EXPECT_EQ(packetTimes(path("all.mp3")).size(), packetTimes(path("ten.mp3")).size());
}

TEST_F(FfExtras, TrimRefusals) {
    {
        LogCapture log;
        EXPECT_EQ(AUDIO_TrimFile(path("nothing.mp3").c_str(), path("out.mp3").c_str(), 0.0, 1.0), 1);
        EXPECT_TRUE(logged(log, "Could not open input file '" + path("nothing.mp3") + "'"));
        EXPECT_TRUE(logged(log, "Error occurred: "));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : {std::pair<double, double>{nan, 1}, {0, nan}, {0, inf}, {2, 1}, {1, 1}})
        EXPECT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("out.mp3").c_str(), a, b), 1) << a << " " << b;

    // Output = input, a folder, an unwritable place, muxers that write elsewhere.
    const std::vector<uint8_t> before = dir->read("ten.mp3");
    EXPECT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("ten.mp3").c_str(), 0.0, 1.0), 1);
    dir->run("ln -sf " + path("ten.mp3") + " " + path("link.mp3"));
    EXPECT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("link.mp3").c_str(), 0.0, 1.0), 1);
    EXPECT_EQ(dir->read("ten.mp3"), before);
    dir->run("mkdir -p " + path("folder.mp3"));
    EXPECT_EQ(AUDIO_TrimFile(path("folder.mp3").c_str(), path("out.mp3").c_str(), 0.0, 1.0), 1);
    EXPECT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("folder.mp3").c_str(), 0.0, 1.0), 1);
    EXPECT_EQ(AUDIO_TrimFile(path("ten.mp3").c_str(), path("no/such/dir/out.mp3").c_str(), 0.0, 1.0), 1);
    for (const char* out : {"list.m3u8", "img%03d.png", "seg.mpd"}) {
        EXPECT_NE(AUDIO_TrimFile(path("ten.mp3").c_str(), path(out).c_str(), 0.0, 1.0), 0) << out;
        struct stat st{};
        EXPECT_NE(::stat(path("img001.png").c_str(), &st), 0);
    }

    // Playlists and concat lists are not followed.
    std::ofstream(path("list.m3u")) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" << path("ten.mp3")
                                    << "\n#EXT-X-ENDLIST\n";
    std::ofstream(path("list.ffconcat")) << "ffconcat version 1.0\nfile '" << path("ten.mp3") << "'\n";
    for (const char* in : {"list.m3u", "list.ffconcat"}) {
        EXPECT_EQ(AUDIO_TrimFile(path(in).c_str(), path("out.mp3").c_str(), 0.0, 1.0), 1) << in;
        EXPECT_EQ(AUDIO_ExtractAudioTrack(path(in).c_str(), path("out.m4a").c_str()), 0) << in;
    }
}

TEST_F(FfExtras, ExtractTakesTheAudioAlone) {
    ASSERT_EQ(AUDIO_ExtractAudioTrack(path("movie.mp4").c_str(), path("sound.m4a").c_str()), 1);
    const std::string streams = captureStdout("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                        path("sound.m4a") + "'");
    EXPECT_EQ(streams, "audio\n");
    EXPECT_EQ(packetTimes(path("sound.m4a")).size(), packetTimes(path("movie.mp4"), "-select_streams a").size());
    EXPECT_EQ(AUDIO_ExtractAudioTrack(path("video.mkv").c_str(), path("none.m4a").c_str()), 0);
    EXPECT_EQ(AUDIO_ExtractAudioTrack(path("nothing.mp4").c_str(), path("none.m4a").c_str()), 0);
    EXPECT_EQ(AUDIO_ExtractAudioTrack(path("movie.mp4").c_str(), path("movie.mp4").c_str()), 0);
}

TEST_F(FfExtras, CoverAndTagsCopied) {
    ASSERT_EQ(attach_artwork(path("plain.mkv").c_str(), path("cover.png").c_str(), path("covered.mkv").c_str()), 0);
    const std::string tags = captureStdout("ffprobe -v error -show_streams '" + path("covered.mkv") + "'");
    EXPECT_NE(tags.find("TAG:mimetype=image/png"), std::string::npos);
    EXPECT_NE(tags.find("TAG:filename=cover.png"), std::string::npos);
    // Not an image, or too large: refused.
    EXPECT_LT(attach_artwork(path("plain.mkv").c_str(), path("src.wav").c_str(), path("c2.mkv").c_str()), 0);
    EXPECT_LT(attach_artwork(path("plain.mkv").c_str(), path("missing.png").c_str(), path("c2.mkv").c_str()), 0);
    EXPECT_LT(attach_artwork(path("missing.mkv").c_str(), path("cover.png").c_str(), path("c2.mkv").c_str()), 0);

    ASSERT_EQ(insert_metadata(path("tagged.mkv").c_str(), path("retagged.mkv").c_str()), 0);
    _AUDIOMETADATA* m = MatroskaMetaFilter.readFromPath(path("retagged.mkv").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Mkv Song");
    EXPECT_TRUE(AUDIOMETADATA_HasArtwork(m)); // the cover stays an attachment
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(insert_metadata(path("missing.mkv").c_str(), path("r2.mkv").c_str()), -1);
    EXPECT_EQ(insert_metadata(path("tagged.mkv").c_str(), path("tagged.mkv").c_str()), -1);
}

} // namespace
