// The ID3 meta filters (MP3, WAV, AIFF, DSD) and MP3 chapters, cross-checked with mutagen and
// ffprobe.
#include "support/tool_files.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << "failed (is the tool installed?): " << command;
    return out;
}

std::string py(const std::string& code, const std::string& arg) {
    ToolDir d("id3py");
    const std::string file = d.path("s.py");
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    return run("/usr/bin/python3 " + file + " '" + arg + "'");
}

std::string makeMp3(const ToolDir& d, const std::string& name, int seconds, const std::string& extra = "") {
    const std::string path = d.path(name);
    d.run("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
          " -ar 8000 -ac 1 -b:a 8k " + extra + " " + path);
    return path;
}

const _AUDIOMETAFILTER* filterNamed(const char* name, int tag) {
    for (int i = 0; i < AUDIOMETAFILTER_LIST_SIZE; ++i) {
        const _AUDIOMETAFILTER* f = AUDIOMETADATA_GetFilter(i);
        if (f && f->containerTag == tag && std::strcmp(f->name, name) == 0) return f;
    }
    return nullptr;
}

// The bytes between the tags of an MP3 file.
std::vector<uint8_t> audioOf(const ToolDir& d, const std::string& name) {
    std::vector<uint8_t> v = d.read(name);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, v.data(), int64_t(v.size()));
    int64_t v2 = 0, v1 = 0;
    ID3_HasId3V2Tags(s, &v2);
    ID3_HasId3V1Tags(s, &v1);
    ZKIO_CloseFile(s);
    return std::vector<uint8_t>(v.begin() + v2, v.end() - v1);
}

TEST(Id3Filters, Mp3UpdateReplacesBothTagsAndKeepsTheAudio) {
    ToolDir d("id3mp3");
    const std::string path =
        makeMp3(d, "t.mp3", 2, "-metadata title=Old -metadata artist=Old -id3v2_version 3 -write_id3v1 1");
    const std::vector<uint8_t> before = audioOf(d, "t.mp3");
    ASSERT_GT(before.size(), 1000u);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Новый");
    AUDIOMETADATA_SetArtist(m, "New");
    ASSERT_EQ(AUDIOMETADATA_UpdateFile(m, path.c_str(), 13, nullptr), 1);
    EXPECT_EQ(audioOf(d, "t.mp3"), before);
    const std::vector<uint8_t> after = d.read("t.mp3");
    EXPECT_EQ(std::memcmp(after.data() + after.size() - 128, "TAG", 3), 0);
    EXPECT_EQ(py("import mutagen.id3,sys\nt=mutagen.id3.ID3(sys.argv[1])\n"
                 "sys.stdout.buffer.write((str(t['TIT2'])+'|'+str(t['TPE1'])).encode())\n",
                 path),
              "Новый|New");
    const std::string probe = run("ffprobe -v error -show_entries format_tags=title,artist -of compact=p=0:nk=1 " + path);
    EXPECT_NE(probe.find("Новый"), std::string::npos) << probe;
    EXPECT_NE(probe.find("New"), std::string::npos) << probe;
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(path.c_str(), 13, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Новый");
    AUDIOMETADATA_Destroy(back);

    // An untagged file gains the v2 tag, and the v1 tag only with a v1 field set.
    for (bool v1 : {false, true}) {
        const std::string plain = makeMp3(d, v1 ? "p1.mp3" : "p0.mp3", 1, "-write_xing 0 -id3v2_version 0");
        const std::vector<uint8_t> audio = d.read(v1 ? "p1.mp3" : "p0.mp3");
        _AUDIOMETADATA* n = AUDIOMETADATA_Create();
        if (v1) AUDIOMETADATA_SetTitle(n, "T");
        else AUDIOMETADATA_SetMetaData(n, AUDIOMETADATA_FIELD_PREFIX "mood", "Calm");
        ASSERT_EQ(AUDIOMETADATA_UpdateFile(n, plain.c_str(), 13, nullptr), 1);
        const std::vector<uint8_t> tagged = d.read(v1 ? "p1.mp3" : "p0.mp3");
        EXPECT_EQ(std::memcmp(tagged.data(), "ID3", 3), 0);
        EXPECT_EQ(std::memcmp(tagged.data() + tagged.size() - 128, "TAG", 3) == 0, v1);
        EXPECT_EQ(audioOf(d, v1 ? "p1.mp3" : "p0.mp3"), audio);
        AUDIOMETADATA_Destroy(n);
    }
    AUDIOMETADATA_Destroy(m);
}

std::vector<uint8_t> wavWith(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [id, body] : chunks) {
        v.insert(v.end(), id.begin(), id.end());
        const uint32_t n = uint32_t(body.size());
        v.insert(v.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        v.insert(v.end(), body.begin(), body.end());
        if (n & 1) v.push_back(0);
    }
    const uint32_t r = uint32_t(v.size() - 8);
    v[4] = uint8_t(r), v[5] = uint8_t(r >> 8), v[6] = uint8_t(r >> 16), v[7] = uint8_t(r >> 24);
    return v;
}

std::vector<uint8_t> fmt16() {
    return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
}

TEST(Id3Filters, WavChunkReusedOrReplaced) {
    ToolDir d("id3wav");
    const std::vector<uint8_t> data(8000, 0x11);
    const _AUDIOMETAFILTER* f = filterNamed("WAVID3", 3);
    ASSERT_NE(f, nullptr);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Wave title");
    AUDIOMETADATA_SetArtist(m, "Артист");

    // A 4096-byte chunk after "data" takes the tag and zeros; the file keeps its size.
    d.write("after.wav", wavWith({{"fmt ", fmt16()}, {"data", data}, {"id3 ", std::vector<uint8_t>(4096, 0x55)}}));
    const size_t size = d.read("after.wav").size();
    _HFile* s = ZKIO_Open(d.path("after.wav").c_str(), "u");
    ASSERT_EQ(f->writeToHandle(m, s), 1);
    ZKIO_CloseFile(s);
    const std::vector<uint8_t> after = d.read("after.wav");
    ASSERT_EQ(after.size(), size);
    const size_t body = size - 4096;
    EXPECT_EQ(std::memcmp(&after[body - 8], "id3 ", 4), 0);
    EXPECT_EQ(std::memcmp(&after[body], "ID3", 3), 0);
    const size_t tagSize = 10 + ((after[body + 6] << 21) | (after[body + 7] << 14) | (after[body + 8] << 7) | after[body + 9]);
    ASSERT_LT(tagSize, 4096u);
    EXPECT_TRUE(std::all_of(after.begin() + long(body + tagSize), after.end(), [](uint8_t b) { return b == 0; }));

    // The only chunk lies before "data" and is too small: it becomes filler and a new one follows.
    d.write("before.wav", wavWith({{"fmt ", fmt16()}, {"id3 ", std::vector<uint8_t>(16, 0)}, {"data", data}}));
    s = ZKIO_Open(d.path("before.wav").c_str(), "u");
    ASSERT_EQ(f->writeToHandle(m, s), 1);
    ZKIO_CloseFile(s);
    const std::vector<uint8_t> before = d.read("before.wav");
    EXPECT_EQ(std::memcmp(&before[12 + 24], "JUNK", 4), 0);
    for (const std::string& name : {std::string("after.wav"), std::string("before.wav")}) {
        EXPECT_EQ(py("import mutagen.wave,sys\nt=mutagen.wave.WAVE(sys.argv[1]).tags\n"
                     "sys.stdout.buffer.write((str(t['TIT2'])+'|'+str(t['TPE1'])).encode())\n",
                     d.path(name)),
                  "Wave title|Артист")
            << name;
        const std::string probe =
            run("ffprobe -v error -show_entries format_tags=title -of compact=p=0:nk=1 " + d.path(name));
        EXPECT_NE(probe.find("Wave title"), std::string::npos) << name << ": " << probe;
        _AUDIOMETADATA* back = f->readFromPath(d.path(name).c_str(), nullptr);
        ASSERT_NE(back, nullptr) << name;
        EXPECT_STREQ(AUDIOMETADATA_GetArtist(back), "Артист");
        AUDIOMETADATA_Destroy(back);
    }
    AUDIOMETADATA_Destroy(m);
}

TEST(Id3Filters, AiffChunkEvenAndReadByMutagen) {
    ToolDir d("id3aiff");
    ASSERT_TRUE(d.run("ffmpeg -v error -f lavfi -i sine=duration=0.2 -ar 8000 -ac 1 " + d.path("a.aiff")));
    const _AUDIOMETAFILTER* f = filterNamed("AIFFID3", 9);
    ASSERT_NE(f, nullptr);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Aiff title");
    // The compilation frame gives the tag an odd size.
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_COMPILATION, "1");
    ASSERT_EQ(f->writeToPath(m, d.path("a.aiff").c_str()), 1);
    const std::vector<uint8_t> v = d.read("a.aiff");
    const auto at = std::search(v.begin(), v.end(), std::begin("ID3 "), std::end("ID3 ") - 1);
    ASSERT_NE(at, v.end());
    const size_t h = size_t(at - v.begin());
    const uint32_t ck = (v[h + 4] << 24) | (v[h + 5] << 16) | (v[h + 6] << 8) | v[h + 7];
    const uint32_t tag = 10 + ((v[h + 14] << 21) | (v[h + 15] << 14) | (v[h + 16] << 7) | v[h + 17]);
    EXPECT_EQ(tag % 2, 1u);
    EXPECT_EQ(ck, tag + 1);
    EXPECT_EQ(h + 8 + ck, v.size());
    EXPECT_EQ(v.back(), 0);
    EXPECT_EQ(py("import mutagen.aiff,sys\nt=mutagen.aiff.AIFF(sys.argv[1]).tags\nprint(t['TIT2'])\n",
                 d.path("a.aiff")),
              "Aiff title\n");
    _AUDIOMETADATA* back = f->readFromPath(d.path("a.aiff").c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Aiff title");
    AUDIOMETADATA_Destroy(back);
    AUDIOMETADATA_Destroy(m);
}

TEST(Id3Filters, WavAndAiffUpdatesCarryTheId3Tag) {
    ToolDir d("id3upd");
    struct Case {
        const char* file;
        int container;
        const char* module;
    };
    for (const Case& c : {Case{"u.wav", 3, "mutagen.wave.WAVE"}, Case{"u.aiff", 9, "mutagen.aiff.AIFF"}}) {
        ASSERT_TRUE(d.run("ffmpeg -v error -f lavfi -i sine=duration=0.2 -ar 8000 -ac 1 " + d.path(c.file)));
        for (const char* title : {"Первый", "Second"}) {
            _AUDIOMETADATA* m = AUDIOMETADATA_Create();
            AUDIOMETADATA_SetTitle(m, title);
            AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "mood", "Calm");
            ASSERT_EQ(AUDIOMETADATA_UpdateFile(m, d.path(c.file).c_str(), c.container, nullptr), 1) << c.file;
            AUDIOMETADATA_Destroy(m);
            const std::string module = c.module;
            EXPECT_EQ(py("import mutagen.wave,mutagen.aiff,sys\nt=" + module +
                             "(sys.argv[1]).tags\nsys.stdout.buffer.write((str(t['TIT2'])+'|'+str(t['TMOO'])).encode())\n",
                         d.path(c.file)),
                      std::string(title) + "|Calm")
                << c.file;
            _AUDIOMETADATA* back = AUDIOMETADATA_Read(d.path(c.file).c_str(), c.container, nullptr);
            ASSERT_NE(back, nullptr);
            EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, AUDIOMETADATA_FIELD_PREFIX "mood"), "Calm");
            AUDIOMETADATA_Destroy(back);
        }
        // One ID3 chunk after two updates.
        const std::vector<uint8_t> v = d.read(c.file);
        size_t count = 0;
        for (auto it = v.begin(); (it = std::search(it, v.end(), std::begin("ID3\3"), std::end("ID3\3") - 1)) != v.end(); ++it)
            ++count;
        EXPECT_EQ(count, 1u) << c.file;
    }
}

void le64(std::vector<uint8_t>& v, uint64_t x) {
    for (int i = 0; i < 8; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void be64(std::vector<uint8_t>& v, uint64_t x) {
    for (int i = 7; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> dsf() {
    std::vector<uint8_t> v = {'D', 'S', 'D', ' '};
    le64(v, 28);
    le64(v, 0); // file size, patched
    le64(v, 0); // metadata pointer
    v.insert(v.end(), {'f', 'm', 't', ' '});
    le64(v, 52);
    le32(v, 1), le32(v, 0), le32(v, 2), le32(v, 1), le32(v, 2822400), le32(v, 1);
    le64(v, 4096 * 8), le32(v, 4096), le32(v, 0);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    le64(v, 12 + 4096);
    v.insert(v.end(), 4096, 0x69);
    for (int i = 0; i < 8; ++i)
        v[12 + size_t(i)] = uint8_t(uint64_t(v.size()) >> (8 * i));
    return v;
}

TEST(Id3Filters, DsdFiles) {
    ToolDir d("id3dsd");
    const _AUDIOMETAFILTER* f = filterNamed("DSD", 60);
    ASSERT_NE(f, nullptr);
    d.write("plain.dsf", dsf());
    _HFile* s = ZKIO_Open(d.path("plain.dsf").c_str(), "r");
    EXPECT_EQ(f->readFromHandle(s, nullptr), nullptr); // pointer 0: no tags
    ZKIO_CloseFile(s);
    d.write("tagged.dsf", dsf());
    ASSERT_EQ(py("import mutagen.dsf,mutagen.id3,sys\nf=mutagen.dsf.DSF(sys.argv[1])\nf.add_tags()\n"
                 "f.tags.add(mutagen.id3.TIT2(encoding=3,text='Тишина'))\nf.save()\nprint('ok')\n",
                 d.path("tagged.dsf")),
              "ok\n");
    s = ZKIO_Open(d.path("tagged.dsf").c_str(), "r");
    _AUDIOMETADATA* m = f->readFromHandle(s, nullptr);
    ZKIO_CloseFile(s);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Тишина");
    AUDIOMETADATA_Destroy(m);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* title;
    };
    auto diff = [](std::vector<std::pair<std::string, std::string>> sub, uint64_t zeroChunk) {
        std::vector<uint8_t> diin;
        for (const auto& [id, text] : sub) {
            diin.insert(diin.end(), id.begin(), id.end());
            be64(diin, 4 + text.size());
            const uint32_t n = uint32_t(text.size());
            diin.insert(diin.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            diin.insert(diin.end(), text.begin(), text.end());
            if (text.size() & 1) diin.push_back(0);
        }
        std::vector<uint8_t> v = {'F', 'R', 'M', '8'};
        be64(v, 0);
        v.insert(v.end(), {'D', 'S', 'D', ' ', 'F', 'V', 'E', 'R'});
        be64(v, zeroChunk);
        if (zeroChunk) v.insert(v.end(), {1, 5, 0, 0});
        v.insert(v.end(), {'D', 'I', 'I', 'N'});
        be64(v, diin.size());
        v.insert(v.end(), diin.begin(), diin.end());
        for (int i = 0; i < 8; ++i)
            v[4 + size_t(i)] = uint8_t(uint64_t(v.size() - 12) >> (8 * (7 - i)));
        return v;
    };
    const std::vector<Case> cases = {
        {"title only", diff({{"DITI", "Title"}}, 4), "Title"},
        {"chunk of size 0 ends the walk", diff({{"DITI", "Title"}}, 0), nullptr},
        {"count past the chunk", [] {
             std::vector<uint8_t> v = {'F', 'R', 'M', '8'};
             be64(v, 40);
             v.insert(v.end(), {'D', 'S', 'D', ' ', 'D', 'I', 'I', 'N'});
             be64(v, 20);
             v.insert(v.end(), {'D', 'I', 'T', 'I'});
             be64(v, 0x7FFFFFFFFFFF);
             v.insert(v.end(), {0x7F, 0xFF, 0xFF, 0xFF, 'A', 'B'});
             return v;
         }(), "AB"},
    };
    for (const Case& c : cases) {
        _HFile* h = ZKIO_CreateMemoryStream(nullptr, c.bytes.data(), int64_t(c.bytes.size()));
        _AUDIOMETADATA* r = f->readFromHandle(h, nullptr);
        ZKIO_CloseFile(h);
        if (c.title) {
            ASSERT_NE(r, nullptr) << c.what;
            EXPECT_STREQ(AUDIOMETADATA_GetTitle(r), c.title) << c.what;
            EXPECT_EQ(AUDIOMETADATA_GetArtist(r), nullptr) << c.what;
        } else {
            EXPECT_EQ(r, nullptr) << c.what;
        }
        if (r) AUDIOMETADATA_Destroy(r);
    }
    std::vector<uint8_t> bad = dsf();
    bad[20] = 0xFF, bad[27] = 0x7F; // pointer past the end
    _HFile* h = ZKIO_CreateMemoryStream(nullptr, bad.data(), int64_t(bad.size()));
    EXPECT_EQ(f->readFromHandle(h, nullptr), nullptr);
    ZKIO_CloseFile(h);
}

_AUDIOREGIONFILTER* mp3Regions() {
    AUDIO_InitializeRegionFilters();
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "MP3");
}

void writeChapters(_AUDIOREGIONFILTER* f, const std::string& path, const std::vector<std::pair<double, const char*>>& marks,
                   const char* params) {
    void* w = f->createInStream(nullptr, params);
    EXPECT_EQ(w, nullptr);
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    ASSERT_NE(s, nullptr);
    w = f->createInStream(s, params);
    ASSERT_NE(w, nullptr);
    for (const auto& [at, label] : marks) {
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
        AUDIOREGION_SetBegin(r, at);
        EXPECT_EQ(f->writeRegion(w, 0, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    EXPECT_EQ(f->closeWriter(w), 1);
    ZKIO_CloseFile(s);
}

std::vector<std::pair<double, std::string>> readMarkers(_AUDIOREGIONFILTER* f, const std::string& path) {
    std::vector<std::pair<double, std::string>> out;
    void* r = f->openFile(path.c_str(), nullptr);
    if (!r) return out;
    _AUDIOREGION* region = nullptr;
    while (f->readRegion(r, &region) && region) {
        out.push_back({AUDIOREGION_Begin(region), AUDIOREGION_GetLabel(region)});
        AUDIOREGION_Dispose(&region);
    }
    f->closeReader(r);
    return out;
}

TEST(Id3Chapters, MarkersBecomeChaptersAndBack) {
    ToolDir d("id3chap");
    _AUDIOREGIONFILTER* f = mp3Regions();
    ASSERT_NE(f, nullptr);
    const std::string path = makeMp3(d, "c.mp3", 180, "-id3v2_version 3 -metadata title=Keep");
    // A file without an ID3v2 tag has no chapters.
    const std::string bare = makeMp3(d, "bare.mp3", 1, "-id3v2_version 0 -write_xing 0");
    EXPECT_EQ(f->openFile(bare.c_str(), nullptr), nullptr);

    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "albumsort", "Sort");
    AUDIOMETADATA_SetYear(m, 2020);
    ASSERT_EQ(AUDIOMETADATA_UpdateFile(m, path.c_str(), 13, nullptr), 1);
    AUDIOMETADATA_Destroy(m);
    for (int pass = 0; pass < 2; ++pass)
        writeChapters(f, path, {{0, "Один"}, {60, "Two"}, {120, "Three"}}, "numsampleshint=1440000,sampleratehint=8000");
    EXPECT_EQ(py("import mutagen.id3,sys\nt=mutagen.id3.ID3(sys.argv[1])\n"
                 "for c in sorted(t.getall('CHAP'), key=lambda c: c.start_time):\n"
                 "    sys.stdout.buffer.write(('%s %d %d %s\\n' % (c.element_id, c.start_time, c.end_time, c.sub_frames['TIT2'].text[0])).encode())\n",
                 path),
              "chap0 0 60000 Один\nchap1 60000 120000 Two\nchap2 120000 180000 Three\n");
    const std::string probe = run("ffprobe -v error -show_chapters -of compact=p=0 " + path);
    EXPECT_NE(probe.find("start_time=60.000000|end=120000|end_time=120.000000|tag:title=Two"), std::string::npos)
        << probe;
    const auto marks = readMarkers(f, path);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_DOUBLE_EQ(marks[1].first, 60.0);
    EXPECT_EQ(marks[0].second, "Один");
    // The tags written before the chapters stay.
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(path.c_str(), 13, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, AUDIOMETADATA_FIELD_PREFIX "albumsort"), "Sort");
    EXPECT_EQ(AUDIOMETADATA_GetYear(back), 2020u);
    AUDIOMETADATA_Destroy(back);

    // Milliseconds are cut; without a sample count the last chapter ends with the audio.
    writeChapters(f, path, {{1.2345, "x"}}, "");
    const auto one = readMarkers(f, path);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].first, 1.234);
    const std::string end = py("import mutagen.id3,sys\nt=mutagen.id3.ID3(sys.argv[1])\nprint(t.getall('CHAP')[0].end_time)\n", path);
    EXPECT_NEAR(std::atof(end.c_str()), 180000, 200);
}

TEST(Id3Chapters, TagLibConversionOfTheTags) {
    ToolDir d("id3tl");
    const std::string path = makeMp3(d, "t.mp3", 1,
                                     "-metadata title=Titel -metadata artist='Артист' -metadata genre=8 "
                                     "-metadata track=2/5 -metadata date=2001 -id3v2_version 3 -write_id3v1 1");
    _HFile* s = ZKIO_Open(path.c_str(), "r");
    _AUDIOMETADATA* m = TAGLIB_MPEG_ReadFromHFile(s);
    ZKIO_CloseFile(s);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Titel");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Артист");
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(m), "Jazz");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 2u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(m), 5u);
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2001u);
    AUDIOMETADATA_Destroy(m);
    const std::string bare = makeMp3(d, "bare.mp3", 1, "-id3v2_version 0 -write_xing 0");
    s = ZKIO_Open(bare.c_str(), "r");
    EXPECT_EQ(TAGLIB_MPEG_ReadFromHFile(s), nullptr);
    EXPECT_EQ(TAGLIB_MPEG_ReadChaptersFromHFile(s), nullptr);
    ZKIO_CloseFile(s);
}

TEST(Id3Chapters, ChaptersOfFfmpegReadAsMarkers) {
    ToolDir d("id3ffchap");
    d.write("meta.txt", {});
    FILE* t = std::fopen(d.path("meta.txt").c_str(), "w");
    std::fputs(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Start\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Später\n",
               t);
    std::fclose(t);
    ASSERT_TRUE(d.run("ffmpeg -v error -f lavfi -i sine=duration=1 -i " + d.path("meta.txt") +
                      " -map_metadata 1 -map_chapters 1 -ar 8000 -ac 1 -b:a 8k " + d.path("ff.mp3")));
    _AUDIOREGIONFILTER* f = mp3Regions();
    ASSERT_NE(f, nullptr);
    const auto marks = readMarkers(f, d.path("ff.mp3"));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].second, "Später");
    EXPECT_DOUBLE_EQ(marks[1].first, 0.5);

    // A chapter that ends before it starts still gives its marker; one without a title has none.
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 28, 'C', 'H', 'A', 'P', 0, 0, 0, 18, 0, 0,
                                'c', 0, 0, 0, 0x13, 0x88, 0, 0, 0x03, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> audio = d.read("ff.mp3");
    int64_t v2 = 0;
    _HFile* h = ZKIO_CreateMemoryStream(nullptr, audio.data(), int64_t(audio.size()));
    ID3_HasId3V2Tags(h, &v2);
    ZKIO_CloseFile(h);
    tag.insert(tag.end(), audio.begin() + v2, audio.end());
    d.write("odd.mp3", tag);
    const auto odd = readMarkers(f, d.path("odd.mp3"));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_DOUBLE_EQ(odd[0].first, 5.0);
    EXPECT_EQ(odd[0].second, "");
}

} // namespace
