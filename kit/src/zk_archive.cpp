// "archive://NAME|MEMBER": one member of an archive (ZIP and the other formats libarchive reads),
// read-only. The archive itself is read through ZKIO, so it may be any name ZKIO_Open accepts;
// the member is read into memory (at most 64 MiB) and nothing is extracted to disk.
#include "zk_io_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"

#include <archive.h>
#include <archive_entry.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMaxMemberBytes = 64ll << 20;
constexpr int kMaxEntries = 1 << 20;

struct ArchiveMember {
    std::vector<unsigned char> bytes;
    int64_t position = 0;
    std::string name;
};

// "archive://A|M" into A and M; false without a member.
bool splitArchiveName(const char* name, std::string& archive, std::string& member) {
    std::string rest(name ? name : "");
    const std::string prefix = "archive://";
    if (rest.size() < prefix.size() || strncasecmp(rest.c_str(), prefix.c_str(), prefix.size()) != 0) return false;
    rest.erase(0, prefix.size());
    const size_t bar = rest.rfind('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 >= rest.size()) return false;
    archive = rest.substr(0, bar);
    member = rest.substr(bar + 1);
    return true;
}

struct ArchiveSource {
    _HFile* stream = nullptr;
    unsigned char chunk[65536];
};

la_ssize_t archiveRead(struct archive*, void* data, const void** buffer) {
    auto* s = static_cast<ArchiveSource*>(data);
    *buffer = s->chunk;
    const int64_t n = ZKIO_ReadData(s->stream, s->chunk, sizeof s->chunk);
    return n < 0 ? -1 : la_ssize_t(n);
}

la_int64_t archiveSeek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* s = static_cast<ArchiveSource*>(data);
    if (!ZKIO_Seek(s->stream, offset, whence)) return ARCHIVE_FATAL;
    return ZKIO_FilePosition(s->stream);
}

la_int64_t archiveSkip(struct archive*, void* data, la_int64_t request) {
    auto* s = static_cast<ArchiveSource*>(data);
    const int64_t size = ZKIO_FileSize(s->stream), pos = ZKIO_FilePosition(s->stream);
    const int64_t n = size >= 0 ? std::min<int64_t>(request, std::max<int64_t>(0, size - pos)) : request;
    return ZKIO_Seek(s->stream, n, 1) ? n : 0;
}

// Finds the member; with out, reads its bytes. 1 found (and read), 0 missing or unreadable.
int findMember(const std::string& archiveName, const std::string& member, std::vector<unsigned char>* out) {
    // The archive name goes through the ordinary (untrusted) open: no program-running schemes.
    ArchiveSource source;
    source.stream = ZKIO_Open(archiveName.c_str(), "r[suppress_messages=1]");
    if (!source.stream) return 0;
    struct archive* a = archive_read_new();
    int found = 0;
    if (a) {
        archive_read_support_format_all(a);
        archive_read_support_filter_all(a);
        archive_read_set_seek_callback(a, archiveSeek);
        archive_read_set_skip_callback(a, archiveSkip);
        archive_read_set_read_callback(a, archiveRead);
        archive_read_set_callback_data(a, &source);
        if (archive_read_open1(a) == ARCHIVE_OK) {
            struct archive_entry* entry = nullptr;
            for (int i = 0; i < kMaxEntries && archive_read_next_header(a, &entry) == ARCHIVE_OK; ++i) {
                const char* path = archive_entry_pathname(entry);
                if (!path || member != path) continue;
                if (archive_entry_filetype(entry) != AE_IFREG) break;
                if (!out) {
                    found = 1;
                    break;
                }
                std::vector<unsigned char> bytes;
                unsigned char piece[65536];
                bool ok = true;
                for (;;) {
                    const la_ssize_t n = archive_read_data(a, piece, sizeof piece);
                    if (n < 0) {
                        ok = false;
                        break;
                    }
                    if (n == 0) break;
                    if (int64_t(bytes.size()) + n > kMaxMemberBytes) {
                        ZKDEBUG_Error(-1, "archive: member '%s' is larger than 64 MiB", member.c_str());
                        ok = false;
                        break;
                    }
                    bytes.insert(bytes.end(), piece, piece + n);
                }
                if (ok) {
                    out->swap(bytes);
                    found = 1;
                }
                break;
            }
        }
        archive_read_free(a);
    }
    ZKIO_CloseFile(source.stream);
    return found;
}

void* archiveOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE, const char*) {
    std::string archiveName, member;
    if (!splitArchiveName(name, archiveName, member)) return nullptr;
    try {
        auto* m = new ArchiveMember;
        if (!findMember(archiveName, member, &m->bytes)) {
            delete m;
            return nullptr;
        }
        m->name = name;
        return m;
    } catch (...) {
        return nullptr;
    }
}

int archiveClose(void* handle) {
    delete static_cast<ArchiveMember*>(handle);
    return 1;
}

int64_t archiveReadData(void* handle, void* buffer, int64_t count) {
    auto* m = static_cast<ArchiveMember*>(handle);
    const int64_t n = std::clamp<int64_t>(int64_t(m->bytes.size()) - m->position, 0, count);
    if (n > 0) std::memcpy(buffer, m->bytes.data() + m->position, size_t(n));
    m->position += n;
    return n;
}

int archiveSeekData(void* handle, int64_t offset, int origin) {
    auto* m = static_cast<ArchiveMember*>(handle);
    const int64_t base = origin == 1 ? m->position : origin == 2 ? int64_t(m->bytes.size()) : 0;
    if (base + offset < 0) return 0;
    m->position = base + offset;
    return 1;
}

int64_t archiveSize(void* handle) {
    return int64_t(static_cast<ArchiveMember*>(handle)->bytes.size());
}

int64_t archivePosition(void* handle) {
    return static_cast<ArchiveMember*>(handle)->position;
}

int archiveEnd(void* handle) {
    auto* m = static_cast<ArchiveMember*>(handle);
    return m->position >= int64_t(m->bytes.size()) ? 1 : 0;
}

const char* archiveFileName(void* handle) {
    return static_cast<ArchiveMember*>(handle)->name.c_str();
}

int archiveExists(const char* name) {
    std::string archiveName, member;
    try {
        return splitArchiveName(name, archiveName, member) && findMember(archiveName, member, nullptr) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

const _ZKIOHANDLER kArchiveHandler = {
    "archive", {}, 2,       archiveOpen, archiveClose, archiveReadData, nullptr, archiveSeekData, archiveSize,
    archivePosition, nullptr, archiveEnd, nullptr, nullptr, nullptr, nullptr, nullptr, archiveFileName,
    nullptr, nullptr, nullptr, nullptr, archiveExists, nullptr, nullptr, nullptr};

} // namespace

namespace zkio {

const _ZKIOHANDLER* archiveHandler() {
    return &kArchiveHandler;
}

} // namespace zkio
