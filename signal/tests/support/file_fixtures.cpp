#include "support/file_fixtures.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

ScratchDir::ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zavofileXXXXXX").string();
    dir_ = mkdtemp(templ.data()) ? templ : std::string();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (name[0] != '.') out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool logHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

NoticeRecorder::NoticeRecorder(std::vector<int> kinds, std::function<int(int)> answer)
    : wanted_(std::move(kinds)), answer_(std::move(answer)) {
    ZKNOTIFY_AddDefaultHandler(&NoticeRecorder::receive, this, 0);
}

NoticeRecorder::~NoticeRecorder() {
    ZKNOTIFY_DelDefaultHandler(&NoticeRecorder::receive, this);
}

std::vector<int> NoticeRecorder::kinds() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<std::string> NoticeRecorder::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

int NoticeRecorder::receive(_EVENT_NOTIFICATION* event, void* context) {
    auto* self = static_cast<NoticeRecorder*>(context);
    if (std::find(self->wanted_.begin(), self->wanted_.end(), event->kind) == self->wanted_.end()) return 1;
    {
        std::lock_guard lock(self->mutex_);
        self->seen_.push_back(event->kind);
        self->texts_.push_back(event->payload1 ? static_cast<const char*>(event->payload1) : "");
    }
    return self->answer_ ? self->answer_(event->kind) : 1;
}

// ---------------------------------------------------------------- failing scheme

std::atomic<int64_t> FailingScheme::capacity{INT64_MAX};
std::atomic<int> FailingScheme::failErrno{ENOSPC};

namespace {

std::mutex g_schemeMutex;
std::vector<uint8_t> g_schemeData;

struct SchemeStream {
    int64_t position = 0;
};

void* schemeOpen(const _ZKIOHANDLER*, const char*, ZKIOOPENMODE, const char*) {
    std::lock_guard lock(g_schemeMutex);
    g_schemeData.clear();
    return new SchemeStream;
}
int schemeClose(void* h) {
    delete static_cast<SchemeStream*>(h);
    return 1;
}
int64_t schemeWrite(void* h, const void* buffer, int64_t count) {
    auto* s = static_cast<SchemeStream*>(h);
    std::lock_guard lock(g_schemeMutex);
    const int64_t room = FailingScheme::capacity.load() - s->position;
    if (room <= 0) {
        errno = FailingScheme::failErrno.load();
        return -1;
    }
    const int64_t n = std::min(room, count);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (g_schemeData.size() < size_t(s->position + n)) g_schemeData.resize(size_t(s->position + n));
    std::copy(bytes, bytes + n, g_schemeData.begin() + s->position);
    s->position += n;
    return n;
}
int64_t schemeSize(void*) {
    std::lock_guard lock(g_schemeMutex);
    return int64_t(g_schemeData.size());
}
int64_t schemePosition(void* h) {
    return static_cast<SchemeStream*>(h)->position;
}

const _ZKIOHANDLER kScheme = [] {
    _ZKIOHANDLER h{};
    h.scheme = "failio";
    h.options.sequential = 1;
    h.open = schemeOpen;
    h.close = schemeClose;
    h.write = schemeWrite;
    h.size = schemeSize;
    h.position = schemePosition;
    return h;
}();

} // namespace

FailingScheme::FailingScheme() {
    capacity = INT64_MAX;
    failErrno = ENOSPC;
    ZKIO_AddIOHandler(&kScheme);
}

FailingScheme::~FailingScheme() {
    ZKIO_DelIOHandler(&kScheme);
}

std::vector<uint8_t> FailingScheme::data() {
    std::lock_guard lock(g_schemeMutex);
    return g_schemeData;
}

// ---------------------------------------------------------------- own-I/O filter

bool OwnIOFilter::knownLength = true;
bool OwnIOFilter::throwOnLength = false;
int64_t OwnIOFilter::writerLimit = INT64_MAX;
std::string OwnIOFilter::lastWriteParams;
std::vector<float> OwnIOFilter::written;
int OwnIOFilter::closes = 0;

namespace {

struct OwnReader {
    _HFile* stream;
    int channels;
    int64_t frames;
};

void* ownOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int*) {
    _audio_format f{};
    AUDIO_GetFormatFromString(&f, params, format);
    *format = f;
    _HFile* stream = AUDIO_GetFileHandle(file);
    if (!stream) return nullptr;
    return new OwnReader{stream, f.numChannels, ZKIO_FileSize(stream) / 4 / std::max<int>(f.numChannels, 1)};
}
int ownCloseRead(void* h) {
    delete static_cast<OwnReader*>(h);
    ++OwnIOFilter::closes;
    return 1;
}
int64_t ownRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<OwnReader*>(h);
    const int64_t bytes = ZKIO_ReadData(r->stream, out, frames * r->channels * 4);
    return bytes > 0 ? bytes / 4 / r->channels : 0;
}
int64_t ownNumSamples(void* h) {
    if (OwnIOFilter::throwOnLength) throw std::bad_alloc();
    return OwnIOFilter::knownLength ? static_cast<OwnReader*>(h)->frames : 0;
}

struct OwnWriter {
    int channels;
    int64_t taken = 0;
};

void* ownOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE*, _audio_format* format,
                   const char* params, int*) {
    OwnIOFilter::lastWriteParams = params ? params : "";
    OwnIOFilter::written.clear();
    return new OwnWriter{format->numChannels};
}
int ownCloseWrite(void* h) {
    delete static_cast<OwnWriter*>(h);
    ++OwnIOFilter::closes;
    return 1;
}
int64_t ownWrite(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<OwnWriter*>(h);
    const int64_t n = std::min(frames, OwnIOFilter::writerLimit - w->taken);
    if (n <= 0) return 0;
    OwnIOFilter::written.insert(OwnIOFilter::written.end(), in, in + n * w->channels);
    w->taken += n;
    return n;
}

const _sAUDIOFormatTag kOwnTags[] = {{"TESTIO", 77, 1, "test",
                                      0x00ffff80 | AUDIO_CAP_16BITS | AUDIO_CAP_32BITS,
                                      AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr}};

const _sAUDIOFormatFilter kOwnFilter = {"Test own I/O filter",
                                        "test",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        kOwnTags,
                                        1,
                                        0x00010000,
                                        8192,
                                        0x00ffff80 | AUDIO_CAP_OWNIO | AUDIO_CAP_16BITS | AUDIO_CAP_32BITS,
                                        AUDIO_FILTER_READ | AUDIO_FILTER_WRITE,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        ownOpenRead,
                                        ownCloseRead,
                                        nullptr,
                                        ownRead,
                                        nullptr,
                                        nullptr,
                                        ownNumSamples,
                                        nullptr,
                                        nullptr,
                                        ownOpenWrite,
                                        nullptr,
                                        ownCloseWrite,
                                        nullptr,
                                        ownWrite,
                                        nullptr};

} // namespace

OwnIOFilter::OwnIOFilter() {
    knownLength = true;
    throwOnLength = false;
    writerLimit = INT64_MAX;
    lastWriteParams.clear();
    written.clear();
    closes = 0;
    AUDIO_AddFormatFilter(&kOwnFilter);
}

OwnIOFilter::~OwnIOFilter() {
    AUDIO_DelFormatFilter(&kOwnFilter);
}

// ---------------------------------------------------------------- unknown-length raw-stream filter

namespace {

struct BufferReader {
    _SAFEBUFFER* buffer;
    int channels;
};

void* bufOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int*) {
    _audio_format f{};
    AUDIO_GetFormatFromString(&f, params, format);
    *format = f;
    _SAFEBUFFER* buffer = AUDIO_GetIOBuffer(file);
    return buffer ? new BufferReader{buffer, f.numChannels} : nullptr;
}
int bufCloseRead(void* h) {
    delete static_cast<BufferReader*>(h);
    return 1;
}
int64_t bufRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<BufferReader*>(h);
    const int64_t frameBytes = int64_t(r->channels) * 4;
    int64_t done = 0;
    while (done < frames) {
        int64_t available = 0;
        const void* data = SAFEBUFFER_LockBufferRead(
            r->buffer, std::min<int64_t>((frames - done) * frameBytes, 65536), &available);
        if (!data) break;
        const int64_t n = available / frameBytes;
        std::memcpy(out + done * r->channels, data, size_t(n * frameBytes));
        SAFEBUFFER_ReleaseBufferRead(r->buffer, n * frameBytes);
        done += n;
        if (n == 0) break;
    }
    return done;
}
int64_t bufNumSamples(void*) {
    return 0;
}

const _sAUDIOFormatTag kBufTags[] = {{"TESTRAW", 78, 1, "test",
                                      0x00ffff80 | AUDIO_CAP_16BITS | AUDIO_CAP_32BITS, AUDIO_TAG_READ,
                                      nullptr, nullptr, nullptr, nullptr}};

const _sAUDIOFormatFilter kBufFilter = {"Test unknown-length filter",
                                        "test",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        kBufTags,
                                        1,
                                        0x00010000,
                                        8192,
                                        0x00ffff80 | AUDIO_CAP_RAWSTREAM | AUDIO_CAP_16BITS |
                                            AUDIO_CAP_32BITS,
                                        AUDIO_FILTER_READ,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        bufOpenRead,
                                        bufCloseRead,
                                        nullptr,
                                        bufRead,
                                        nullptr,
                                        nullptr,
                                        bufNumSamples,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

} // namespace

UnknownLengthFilter::UnknownLengthFilter() {
    AUDIO_AddFormatFilter(&kBufFilter);
}

UnknownLengthFilter::~UnknownLengthFilter() {
    AUDIO_DelFormatFilter(&kBufFilter);
}
