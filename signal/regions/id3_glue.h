// The ID3 glue's C++ side: id3lib's reader and writer over the foundation library's streams, the
// text-field helpers, and the conversion of tags TagLib has parsed. Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_ID3_GLUE_H
#define ZAVOSIGNAL_REGIONS_ID3_GLUE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <id3/reader.h>
#include <id3/tag.h>
#include <id3/writer.h>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"

namespace TagLib {
class Tag;
namespace ID3v2 {
class Tag;
}
} // namespace TagLib

// id3lib's reader over a window of a stream; positions are relative to the window start.
class ID3_HFileReader final : public ID3_Reader {
  public:
    ID3_HFileReader(_HFile* stream, uint32_t start, uint32_t size) : stream_(stream), start_(start), size_(size) {}
    void close() override {}
    pos_type getBeg() override { return 0; }
    pos_type getEnd() override;
    pos_type getCur() override;
    pos_type setCur(pos_type pos) override;
    int_type peekChar() override;
    size_type readChars(char_type buf[], size_type len) override;
    size_type readChars(char buf[], size_type len) override {
        return readChars(reinterpret_cast<char_type*>(buf), len);
    }
    virtual ~ID3_HFileReader() = default;

    _HFile* stream() const { return stream_; }
    uint32_t windowSize() const { return size_; }
    void setWindowSize(uint32_t size) { size_ = size; }

  private:
    _HFile* stream_;
    uint32_t start_;
    uint32_t size_; // 0: up to the end of the file
};

// id3lib's writer at a stream's position (positions are file positions).
class ID3_HFileWriter final : public ID3_Writer {
  public:
    explicit ID3_HFileWriter(_HFile* stream) : stream_(stream) {}
    void close() override {}
    void flush() override { ZKIO_Flush(stream_); }
    pos_type getBeg() override { return 0; }
    pos_type getCur() override { return pos_type(ZKIO_FilePosition(stream_)); }
    int_type writeChar(char_type ch) override;
    size_type writeChars(const char_type buf[], size_type len) override;
    size_type writeChars(const char buf[], size_type len) override {
        return writeChars(reinterpret_cast<const char_type*>(buf), len);
    }
    virtual ~ID3_HFileWriter() = default;

  private:
    _HFile* stream_;
};

// Parses tag (when given) from the window; window sizes below 0 count as 0 (to the end).
ID3_HFileReader* ID3Tag_LinkHFile(ID3_Tag* tag, _HFile* stream, int64_t start, int64_t size, int tagTypes);
void ID3Tag_DestroyLinkHFile(ID3_HFileReader* reader);
// Prepends tag as ID3v2 to a file without one; 1 also without a tag, 0 when the file has one.
int ID3Tag_RenderV2ToHFile(ID3_Tag* tag, _HFile* stream);

size_t ID3Field_GetUTF8(const ID3_Field* field, char* out, size_t capacity);
void ID3Field_SetUTF8(ID3_Field* field, const char* text);
void ID3Frame_SetUTF8(ID3_Frame* frame, const char* text);
void ID3Frame_SetUrl(ID3_Frame* frame, const char* url);
ID3_Frame* ID3_CreateUserTextFrame(const char* description, const char* text);

_AUDIOMETADATA* TAGLIB_TagToMetadata(_AUDIOMETADATA* metadata, const TagLib::Tag* tag);
_AUDIOMETADATA* TAGLIB_ID3v2TagToMetadata(_AUDIOMETADATA* metadata, const TagLib::ID3v2::Tag* tag);

namespace zavo::id3 {
// A frame written as its bytes (identifier and body; the header is made on writing).
struct RawFrame {
    char id[4];
    std::vector<uint8_t> data;
};
// Adds frames to the v2.3 tag at the start of the file, in its padding when it has room, else
// growing the tag; 1 on success.
bool putBackFrames(_HFile* stream, const std::vector<RawFrame>& frames);
// A growing byte buffer whose new bytes are not zeroed first (tags carry pictures of megabytes).
class CleanTag {
  public:
    size_t size() const { return size_; }
    const uint8_t* data() const { return data_.get(); }
    uint8_t* data() { return data_.get(); }
    void reserve(size_t n) {
        if (n <= capacity_) return;
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[n]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = n;
    }
    // Room for n more bytes at the end; answers where they go.
    uint8_t* grow(size_t n) {
        if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ * 2));
        uint8_t* at = data_.get() + size_;
        size_ += n;
        return at;
    }
    void append(const uint8_t* p, size_t n) {
        if (n) std::memcpy(grow(n), p, n);
    }
    void cut(size_t n) { size_ = std::min(size_, n); }

    // Picture frames kept out of the tag (id3lib would copy them once more): their bodies.
    struct Picture {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
    };
    std::vector<Picture> pictures;

  private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The ID3v2 tag of a window, checked frame by frame and rewritten as a plain v2.3 (or v2.2) tag
// id3lib parses safely; empty when there is no readable tag.
CleanTag cleanTag(_HFile* stream, int64_t start, int64_t size);
} // namespace zavo::id3

#endif
