// Link files (".zavo"): a small INI text naming another audio file with the format to open it
// with. Reading a link reads the linked file under the link's name.
#include "formats/filter_open.h"
#include "formats/link_common.h"

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"

#include <cstdio>
#include <string>

namespace zavo::formats {

namespace {

struct LinkReader {
    _AUDIOFILE* inner = nullptr;
    std::string name, format;
    ~LinkReader() {
        if (inner) AUDIO_CloseFile(inner);
    }
};

bool probeLink(_HFile* stream) {
    return isLinkFile(stream);
}

void* openLink(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error) {
    OpenAttempt<LinkReader> attempt(error);
    LinkReader* r = attempt.get();
    if (!r) return nullptr;
    _HFile* stream = AUDIO_GetFileHandle(file);
    if (!isLinkFile(stream)) return attempt.fail(nullptr, AUDIOFILE_ERROR_READER);
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(stream);
    if (!ini) return attempt.fail(nullptr, AUDIOFILE_ERROR_READER);
    const std::string audiofile = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audiofile", "invalid://");
    const std::string param = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audioparam", params ? params : "");
    const std::string tag = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audiotag", "AUTO");
    const bool hasFormat = ZKINIFILE_ExistSectionKey(ini, "zavo.link", "audioformat");
    const std::string fullFormat = ZKINIFILE_ReadCStringValue(ini, "zavo.link", "audioformat", "");
    ZKINIFILE_Close(ini);
    if (audiofile == "invalid://" || audiofile.empty() || audiofile.size() > 1055 || param.size() > 1023 ||
        tag.size() > 31 || fullFormat.size() > 1055)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_READER);

    const char* own = ZKIO_GetFileName(stream);
    r->name = std::string("list://") + (own ? own : "") + '|' + audiofile;
    if (hasFormat) {
        r->format = fullFormat;
    } else {
        if (!hasNoBrackets(tag.c_str()) || !hasNoBrackets(param.c_str()) || tag.find(':') != std::string::npos)
            return attempt.fail("ZAVO link: the linked format must be a single element", AUDIOFILE_ERROR_READER);
        r->format = tag + "[" + param + "]";
    }
    if (!isSingleFormatElement(r->format.c_str()))
        return attempt.fail("ZAVO link: the linked format must be a single element", AUDIOFILE_ERROR_READER);
    // The link's own file already reads ahead on its thread; a second pipeline inside it would
    // only add a thread hand-off per block, so the linked file decodes on that thread.
    std::string inner = r->format;
    if (!inner.empty() && inner.back() == ']')
        inner.insert(inner.size() - 1, inner[inner.size() - 2] == '[' ? "io-readahead=0" : ",io-readahead=0");
    else
        inner += "[io-readahead=0]";
    r->inner = AUDIO_LoadFileEx2(r->name.c_str(), inner.c_str(), nullptr, 0);
    if (!r->inner) return attempt.fail(nullptr, AUDIOFILE_ERROR_READER);
    if (format) {
        AUDIO_GetAudioFileFormat(r->inner, format);
        format->containerTag = 18;
    }
    return attempt.release();
}

int closeLink(void* handle) {
    if (!handle) return 0;
    delete static_cast<LinkReader*>(handle);
    return 1;
}

int seekLink(void*, int64_t) {
    return 0;
}

int64_t readLink(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<LinkReader*>(handle);
    return r ? AUDIO_ReadIEEEFloat(r->inner, buffer, frames) : 0;
}

double progressLink(void* handle) {
    auto* r = static_cast<LinkReader*>(handle);
    return r ? AUDIO_ReadProgress(r->inner) : 0.0;
}

int rewindLink(void* handle) {
    auto* r = static_cast<LinkReader*>(handle);
    return r ? AUDIO_Reset(r->inner) : 0;
}

int64_t lengthLink(void* handle) {
    auto* r = static_cast<LinkReader*>(handle);
    return r ? AUDIO_Length(r->inner) : -1;
}

const _sAUDIOFormatTag kLinkTags[] = {
    {"ZAVO", 18, 0, "ZavoFile", 0x73, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};

} // namespace

} // namespace zavo::formats

using namespace zavo::formats;

extern "C" {

const _sAUDIOFormatFilter ZAVOFormatFilter = {
    "ZAVO Link", "Filtro para leitura e escrita de arquivos zavo link. ", "ZAVO Link File (*.zavo)|*.zavo",
    "ZAVO Link File (*.zavo)", "|zavo|", nullptr, nullptr, kLinkTags, 1, 0x00010000, 8192, 0x01ffff90, 0x31,
    nullptr, nullptr, probeLink, openLink, closeLink, seekLink, readLink, progressLink, rewindLink, lengthLink,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
