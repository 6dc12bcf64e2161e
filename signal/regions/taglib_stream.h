// TagLib's stream interface over the kit's stream handles, for the tag readers and writers.
#pragma once

#include "zavokit/zk_io.h"

#include <taglib/tiostream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zavo {

// A TagLib stream over one of ours, which stays open and owned by the caller. Writes that fail
// are remembered in failed(): TagLib's save does not see them.
class TagStream : public TagLib::IOStream {
  public:
    explicit TagStream(_HFile* s) : s_(s) {}
    TagLib::FileName name() const override {
        const char* n = ZKIO_GetFileName(s_);
        return n ? n : "zavo-stream";
    }
    TagLib::ByteVector readBlock(unsigned long length) override {
        const int64_t size = size_ >= 0 ? size_ : (size_ = ZKIO_FileSize(s_));
        const int64_t at = ZKIO_FilePosition(s_);
        // A stream of unknown size reads what it has; others never past their end.
        const int64_t n = size < 0 ? int64_t(length)
                                   : std::max<int64_t>(0, std::min<int64_t>(int64_t(length), size - at));
        TagLib::ByteVector v(static_cast<unsigned int>(n), '\0');
        const int64_t got = n > 0 ? ZKIO_ReadData(s_, v.data(), n) : 0;
        v.resize(static_cast<unsigned int>(std::max<int64_t>(0, got)));
        return v;
    }
    void writeBlock(const TagLib::ByteVector& data) override {
        size_ = -1;
        if (ZKIO_WriteData(s_, data.data(), data.size()) != int64_t(data.size())) failed_ = true;
    }
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
        size_ = -1;
        const int64_t grow = int64_t(data.size()) - int64_t(replace);
        if (grow > 0) {
            if (!ZKIO_Seek(s_, int64_t(start + replace), SEEK_SET) || !ZKIO_InsertData(s_, grow)) failed_ = true;
        } else if (grow < 0) {
            removeBlock(start + data.size(), static_cast<unsigned long>(-grow));
        }
        if (!ZKIO_Seek(s_, int64_t(start), SEEK_SET)) failed_ = true;
        writeBlock(data);
    }
    void removeBlock(unsigned long start, unsigned long length) override {
        size_ = -1;
        const int64_t size = ZKIO_FileSize(s_);
        int64_t from = int64_t(start + length);
        int64_t to = int64_t(start);
        std::vector<uint8_t> buffer(1 << 16);
        while (from < size) {
            const int64_t n = std::min<int64_t>(int64_t(buffer.size()), size - from);
            if (!ZKIO_Seek(s_, from, SEEK_SET) || ZKIO_ReadData(s_, buffer.data(), n) != n ||
                !ZKIO_Seek(s_, to, SEEK_SET) || ZKIO_WriteData(s_, buffer.data(), n) != n) {
                failed_ = true;
                return;
            }
            from += n;
            to += n;
        }
        if (!ZKIO_Truncate(s_, to)) failed_ = true;
    }
    bool readOnly() const override { return !ZKIO_IsWritable(s_); }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override {
        ZKIO_Seek(s_, offset, p == Beginning ? SEEK_SET : p == Current ? SEEK_CUR : SEEK_END);
    }
    long tell() const override { return long(ZKIO_FilePosition(s_)); }
    long length() override { return long(size_ >= 0 ? size_ : (size_ = ZKIO_FileSize(s_))); }
    void truncate(long length) override {
        size_ = -1;
        if (!ZKIO_Truncate(s_, length)) failed_ = true;
    }
    bool failed() const { return failed_; }

  private:
    _HFile* s_;
    int64_t size_ = -1; // known while nothing was written
    bool failed_ = false;
};

} // namespace zavo
