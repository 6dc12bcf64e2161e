// Saving metadata into an existing file: a file that is not of the target container is left alone.
#include "support/signal_fixture.h"

#include "zavosignal/audio_metadata.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace sigtest;

namespace {

std::string scratchFile() {
    char name[] = "/tmp/zavo-metafile-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(name) << "not an audio file";
    return name;
}

} // namespace

TEST(SignalMetadataFile, NothingToWriteSendsNothing) {
    NoticeLog log;
    SignalPtr s = makeSignal(48000, {ramp(10)});
    EXPECT_FALSE(AUDIOSIGNAL_CanSaveMetadata(s.get(), "WAV"));
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), "/nonexistent.wav", "WAV"), 0);
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), "/nonexistent.wav", "WAV"), 0); // no field
    EXPECT_TRUE(log.kinds().empty());
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(nullptr, "x", "WAV"), 0);
    EXPECT_FALSE(AUDIOSIGNAL_CanSaveMetadata(nullptr, "WAV"));
}

TEST(SignalMetadataFile, AFileOfAnotherKindIsLeftAsItWas) {
    const std::string file = scratchFile();
    SignalPtr s = makeSignal(48000, {ramp(10)});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    ASSERT_EQ(AUDIOMETADATA_SetMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.title", "Take"), 1);
    const int64_t sizeBefore = AUDIOSIGNAL_SizeInDisk(s.get());

    NoticeLog log;
    EXPECT_TRUE(AUDIOSIGNAL_CanSaveMetadata(s.get(), "WAV"));
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), file.c_str(), "WAV[dither=no]"), 0);
    EXPECT_EQ(log.kinds(), (std::vector<int>{AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_END}));
    EXPECT_EQ(AUDIOSIGNAL_SizeInDisk(s.get()), sizeBefore);
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "not an audio file");
    std::remove(file.c_str());
}

TEST(SignalMetadataFile, ARefusedStartAnswersZero) {
    SignalPtr s = makeSignal(48000, {ramp(10)});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    ASSERT_EQ(AUDIOMETADATA_SetMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.title", "Take"), 1);
    NoticeLog log;
    log.refuse(AUDIOSIGNAL_NOTIFY_START, 1);
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), "/tmp/whatever.wav", "WAV"), 0);
    EXPECT_EQ(log.kinds(), (std::vector<int>{AUDIOSIGNAL_NOTIFY_START}));
    // Read access was given back: a writer gets in.
    EXPECT_EQ(AUDIOSIGNAL_GetWriteAccess(s.get()), 1);
    AUDIOSIGNAL_ReleaseWriteAccess(s.get());
}
