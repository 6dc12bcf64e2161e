// Selection of the format filter that reads or writes a file.
#include "core/format/format_select.h"

#include "core/format/format_registry.h"
#include "core/format/param_text.h"
#include "core/format/stream_io.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_param.h"

#include <cstring>

namespace zavo::signal {

std::string_view mimeTypeOf(std::string_view mime) {
    mime = mime.substr(0, mime.find(';'));
    while (!mime.empty() && (mime.front() == ' ' || mime.front() == '\t'))
        mime.remove_prefix(1);
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t'))
        mime.remove_suffix(1);
    return mime;
}

bool filterHasMimeType(const _sAUDIOFormatFilter* filter, const char* mime) {
    if (!filter || !mime || !filter->mimeTypes) return false;
    const std::string key = toLower("|" + std::string(mimeTypeOf(mime)) + "|");
    return std::strstr(filter->mimeTypes, key.c_str()) != nullptr;
}

const _sAUDIOFormatTag* findTag(const _sAUDIOFormatFilter* filter, std::string_view name) {
    if (!filter || !filter->tags) return nullptr;
    for (int i = 0; i < filter->numTags; ++i) {
        const char* tagName = filter->tags[i].name;
        if (name == std::string_view(tagName, strnlen(tagName, AUDIO_FORMAT_TAG_NAME_SIZE)))
            return &filter->tags[i];
    }
    return nullptr;
}

namespace {

constexpr std::string_view kAuto = "AUTO";
constexpr std::string_view kExt = "EXT";

std::string_view withoutDot(const char* extension) {
    if (!extension) return {};
    std::string_view ext(extension);
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return ext;
}

// "|ext|" cut to limit characters and lower-cased, found in the filter's extension list.
bool extensionListed(const _sAUDIOFormatFilter* filter, std::string_view ext, size_t limit) {
    if (!filter->extensions || ext.empty()) return false;
    std::string key = "|" + std::string(ext) + "|";
    if (key.size() > limit) key.resize(limit);
    return std::strstr(filter->extensions, toLower(key).c_str()) != nullptr;
}

bool probePasses(const _sAUDIOFormatFilter* filter, _HFile* stream) {
    return filter->probe && stream && streamRewind(stream) && filter->probe(stream);
}

bool canRead(const _sAUDIOFormatFilter* f) {
    return (f->flags & AUDIO_FILTER_READ) && f->read && f->closeRead && f->openRead;
}

bool canWrite(const _sAUDIOFormatFilter* f) {
    return (f->flags & AUDIO_FILTER_WRITE) && f->write && f->closeWrite && f->openWrite;
}

struct Query {
    _HFile* stream;
    std::string_view extension; // without its "."
    const char* mime;
    std::string_view tag;
};

bool accepts(const _sAUDIOFormatFilter* f, int direction, _HFile* stream, std::string_view extension,
             std::string_view tag, bool lenient) {
    const bool extensionDue = !extension.empty() && f->extensions && (f->flags & AUDIO_FILTER_PROBE_BY_EXT);
    const bool probing = f->flags & AUDIO_FILTER_PROBE;
    if (direction == AUDIO_FILTER_DIRECTION_WRITE) {
        if (tag == kAuto || tag == kExt) return false;
        return canWrite(f) && findTag(f, tag);
    }
    if (direction != AUDIO_FILTER_DIRECTION_READ || !canRead(f)) return false;
    if (tag == kExt && extensionDue) {
        if (!extensionListed(f, extension, 63)) return false;
        return !probing || probePasses(f, stream);
    }
    if (tag == kAuto) {
        if (extensionDue && !extensionListed(f, extension, 63)) return false;
        if (!lenient) return probing && probePasses(f, stream);
        return !probing || probePasses(f, stream);
    }
    if (!findTag(f, tag)) return false;
    if (extensionDue && !extensionListed(f, extension, 63)) return false;
    return !probing || probePasses(f, stream);
}

bool takesPartInProbePass(const _sAUDIOFormatFilter* f, std::string_view extension) {
    if (!(f->flags & AUDIO_FILTER_PROBE) || !f->probe) return false;
    if (f->flags & AUDIO_FILTER_PROBE_BY_EXT) return extensionListed(f, extension, 63);
    return true;
}

void traceSelected(const _sAUDIOFormatFilter* f, bool reading) {
    if (!(AUDIO_DEBUG_LEVEL & AUDIO_TRACE_FILTER_SELECTION)) return;
    const bool runtime = isRuntimeFilter(f);
    const char* name = f->name ? f->name : "";
    if (reading)
        ZKDEBUG_Log(0,
                    runtime ? "INPUT (load): Audio filter %s selected."
                            : "INPUT (built-in): Audio filter %s selected.",
                    name);
    else
        ZKDEBUG_Log(0,
                    runtime ? "OUTPUT(load): Audio filter %s selected."
                            : "OUTPUT(built-in): Audio filter %s selected.",
                    name);
}

const _sAUDIOFormatFilter* selectOnce(const Query& q) {
    if (q.mime) {
        auto* f = findFilter(true, [&](const _sAUDIOFormatFilter* f) {
            return filterHasMimeType(f, q.mime) && accepts(f, 0, q.stream, {}, q.tag, true);
        });
        if (f) return f;
    }
    if (auto* f = findFilter(true, [&](const _sAUDIOFormatFilter* f) {
            return takesPartInProbePass(f, q.extension) && accepts(f, 0, q.stream, q.extension, q.tag, false);
        }))
        return f;
    if (q.tag != kAuto && q.tag != kExt) {
        if (auto* f = findFilter(true, [&](const _sAUDIOFormatFilter* f) {
                return findTag(f, q.tag) && accepts(f, 0, q.stream, {}, q.tag, false);
            }))
            return f;
    }
    return findFilter(true, [&](const _sAUDIOFormatFilter* f) {
        return !takesPartInProbePass(f, q.extension) && accepts(f, 0, q.stream, q.extension, q.tag, false);
    });
}

const _sAUDIOFormatFilter* selectForReading(Query q) {
    for (;;) {
        if (auto* f = selectOnce(q)) {
            traceSelected(f, true);
            return f;
        }
        const bool tracing = AUDIO_DEBUG_LEVEL & AUDIO_TRACE_FILTER_SELECTION;
        if (q.tag == kExt) return nullptr;
        if (q.tag == kAuto) {
            if (tracing)
                ZKDEBUG_Log(0, "INPUT: Format filter not found for AUTO. Trying search by extension.");
            q.tag = kExt;
        } else {
            if (tracing)
                ZKDEBUG_Log(0, "INPUT: Format filter not found for %.*s. Trying search with AUTO.",
                            int(q.tag.size()), q.tag.data());
            q.tag = kAuto;
        }
    }
}

const _sAUDIOFormatFilter* selectForWriting(const Query& q) {
    auto* f = findFilter(
        true, [&](const _sAUDIOFormatFilter* f) { return accepts(f, 1, nullptr, {}, q.tag, false); });
    if (!f) return nullptr;
    traceSelected(f, false);
    if (!q.extension.empty() && f->extensions && !extensionListed(f, q.extension, 31))
        ZKDEBUG_Warning(0, "OUTPUT: Extension .%.*s is not default for %s!", int(q.extension.size()),
                        q.extension.data(), f->name ? f->name : "");
    return f;
}

} // namespace

std::string unrecognisedFileHint(std::string_view extension) {
    constexpr std::string_view kExample = "PCM16[sr=44100,nc=2]";
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    const bool headerless = !extension.empty() && findFilter(true, [&](const _sAUDIOFormatFilter* f) {
        return canRead(f) && !f->probe && extensionListed(f, extension, 63);
    });
    if (headerless)
        return "." + std::string(extension) + " files have no header to recognise; open them with a format " +
               "string such as " + std::string(kExample);
    return "a headerless file needs a format string such as " + std::string(kExample);
}

} // namespace zavo::signal

using namespace zavo::signal;

extern "C" {

const _sAUDIOFormatFilter* AUDIO_SelectFormatFilter(int direction, _HFile* stream, const char* extension,
                                                    const char* mimeType, const char* tagName,
                                                    const _sAUDIOFormatFilter* fallback) {
    try {
        // Without a tag name a reader is detected.
        const std::string_view tag = tagName                                    ? std::string_view(tagName)
                                     : direction == AUDIO_FILTER_DIRECTION_READ ? kAuto
                                                                                : std::string_view();
        Query q{stream, withoutDot(extension), mimeType, tag};
        if (direction == AUDIO_FILTER_DIRECTION_WRITE) return selectForWriting(q);
        if (direction != AUDIO_FILTER_DIRECTION_READ) return nullptr;
        if (stream && streamPosition(stream) != 0 && !streamRewind(stream)) return nullptr;
        const std::string_view first = q.tag;
        const _sAUDIOFormatFilter* f = selectForReading(q);
        if (!f && first != kExt) return fallback;
        return f;
    } catch (...) {
        return nullptr;
    }
}

bool AUDIO_SupportFormat(int direction, const char* text) {
    if (!text) return false;
    char name[AUDIO_PARAM_NAME_SIZE];
    AUDIO_DecodeParameter(text, name, nullptr, 0);
    if (name[0] == '\0') return false;
    return AUDIO_SelectFormatFilter(direction, nullptr, nullptr, nullptr, name, nullptr) != nullptr;
}

} // extern "C"
