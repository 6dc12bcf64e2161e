#include "support/test_filters.h"

#include "zavokit/zk_io.h"

#include <cstring>

namespace {

bool probeMagic(_HFile* stream, const char* magic) {
    char head[4] = {};
    return ZKIO_ReadData(stream, head, 4) == 4 && std::memcmp(head, magic, 4) == 0;
}

void* openRead(const _sAUDIOFormatFilter*, _AUDIOFILE*, _audio_format*, const char*, int*) {
    return nullptr;
}
int closeHandle(void*) {
    return 1;
}
int64_t readFrames(void*, float*, int64_t) {
    return 0;
}
void* openWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE*, _audio_format*, const char*,
                int*) {
    return nullptr;
}
int64_t writeFrames(void*, const float*, int64_t frames) {
    return frames;
}

} // namespace

bool probeMagicA(_HFile* stream) {
    return probeMagic(stream, "AAAA");
}
bool probeMagicB(_HFile* stream) {
    return probeMagic(stream, "BBBB");
}

TestFilters::~TestFilters() {
    for (Owned& o : owned_)
        AUDIO_DelFormatFilter(&o.filter);
}

const _sAUDIOFormatFilter* TestFilters::make(const TestFilterSpec& spec) {
    Owned& o = owned_.emplace_back();
    o.name = spec.name;
    o.tagTexts.reserve(spec.tags.size());
    for (const TestTag& t : spec.tags) {
        o.tagTexts.push_back(t.description);
        _sAUDIOFormatTag tag{};
        std::strncpy(tag.name, t.name.c_str(), sizeof tag.name - 1);
        tag.containerTag = t.container;
        tag.coderTag = t.coder;
        tag.description = o.tagTexts.back().c_str();
        tag.capabilities = spec.capabilities;
        tag.flags = t.flags;
        tag.mimeType = t.mimeType;
        o.tags.push_back(tag);
    }
    _sAUDIOFormatFilter& f = o.filter;
    f.name = o.name.c_str();
    f.description = "test filter";
    f.extensions = spec.extensions;
    f.mimeTypes = spec.mimeTypes;
    f.tags = o.tags.empty() ? nullptr : o.tags.data();
    f.numTags = int32_t(o.tags.size());
    f.reserved = 0x00010000;
    f.blockSize = 8192;
    f.capabilities = spec.capabilities;
    f.flags = spec.flags;
    f.initialize = spec.initialize;
    f.finalize = spec.finalize;
    f.probe = spec.probe;
    f.checkFormat = spec.checkFormat;
    if (spec.flags & AUDIO_FILTER_READ) {
        f.openRead = openRead;
        f.closeRead = closeHandle;
        f.read = readFrames;
    }
    if (spec.flags & AUDIO_FILTER_WRITE) {
        f.openWrite = openWrite;
        f.closeWrite = closeHandle;
        f.write = writeFrames;
    }
    return &f;
}

const _sAUDIOFormatFilter* TestFilters::add(const TestFilterSpec& spec, int* result) {
    const _sAUDIOFormatFilter* f = make(spec);
    const int r = AUDIO_AddFormatFilter(f);
    if (result) *result = r;
    return f;
}
