// Comma-separated region rows: begin, end, label and an optional comment; no tracks, no quoting.
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "regions/region_labels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_text.h"
#include "zavokit/zk_textfile.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_region.h"

namespace {

struct Row {
    int number;
    double begin;
    double end;
    std::string label;
    std::string comment;
    bool hasComment;
};

struct CsvReader {
    std::deque<Row> rows;
};

struct CsvWriter {
    _HFile* stream = nullptr;
    bool failed = false;
};

std::string strip(std::string s) {
    const char* t = StripString(s.data());
    return t ? std::string(t) : std::string();
}

// The text between the bytes at b and e with the blanks StripString removes taken off both ends.
std::string_view trimmed(const char* b, const char* e) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (b < e && blank(*b))
        ++b;
    while (e > b && blank(e[-1]))
        --e;
    return {b, static_cast<size_t>(e - b)};
}

bool timeOf(std::string_view text, double& seconds) {
    char buf[64];
    if (text.size() >= sizeof buf) return false;
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return ZKUTILS_StrTimeToTimeInSeconds(buf, &seconds) != 0;
}

bool parseRows(_HFile* stream, std::deque<Row>& rows) {
    std::vector<char> line(1024);
    int next = 1;
    for (;;) {
        int n = 0;
        do {
            n = ZKIO_ReadLineEx(stream, line.data(), static_cast<int>(line.size()));
        } while (n == 0);
        if (n < 0) break;
        const char* b = line.data();
        const char* e = b + n;
        const char* c1 = static_cast<const char*>(std::memchr(b, ',', static_cast<size_t>(n)));
        const char* c2 = c1 ? static_cast<const char*>(std::memchr(c1 + 1, ',', static_cast<size_t>(e - c1 - 1))) : nullptr;
        if (!c2) break;
        Row row{};
        if (!timeOf(trimmed(b, c1), row.begin) || !timeOf(trimmed(c1 + 1, c2), row.end) || row.begin > row.end) break;
        const char* c3 = static_cast<const char*>(std::memchr(c2 + 1, ',', static_cast<size_t>(e - c2 - 1)));
        row.label = trimmed(c2 + 1, c3 ? c3 : e);
        row.hasComment = c3 != nullptr;
        if (c3) row.comment = trimmed(c3 + 1, e);
        row.number = next++;
        rows.push_back(std::move(row));
    }
    return true;
}

void* csvOpenStream(_HFile* stream, const char* /*params*/) {
    if (!stream) return nullptr;
    auto* r = new (std::nothrow) CsvReader;
    if (!r) return nullptr;
    try {
        parseRows(stream, r->rows);
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

void* csvOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = csvOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

int csvProbe(_HFile* /*stream*/) {
    return 0;
}

int64_t csvCountRegions(void* reader) {
    auto* r = static_cast<CsvReader*>(reader);
    return r ? static_cast<int64_t>(r->rows.size()) : 0;
}

int csvReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<CsvReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->rows.empty()) return 1;
    const Row& row = r->rows.front();
    std::string label = row.label;
    const char* comment = row.hasComment && !row.comment.empty() ? row.comment.c_str() : nullptr;
    if (label.empty()) label = "Region #" + std::to_string(row.number);
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(label.c_str(), comment, nullptr, 0, row.end - row.begin);
    if (!region) return 0;
    AUDIOREGION_SetBegin(region, row.begin);
    AUDIOREGION_SetTrackIndex(region, 0);
    r->rows.pop_front();
    *out = region;
    return 1;
}

int csvCloseReader(void* reader) {
    auto* r = static_cast<CsvReader*>(reader);
    if (!r) return 0;
    delete r;
    return 1;
}

void* csvCreateFile(const char* name, const char* /*params*/) {
    _HFile* stream = name ? ZKIO_Open(name, "w") : nullptr;
    if (!stream) return nullptr;
    auto* w = new (std::nothrow) CsvWriter;
    if (!w) {
        ZKIO_CloseFile(stream);
        return nullptr;
    }
    w->stream = stream;
    return w;
}

// A field of one row: line breaks become spaces and, in the label, commas become ";" (the format
// has no quoting, so either would shift the fields).
std::string field(const char* text, bool label) {
    std::string s = strip(text);
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
        if (label && c == ',') c = ';';
    }
    return s;
}

int csvWriteRegion(void* writer, int /*track*/, _AUDIOREGION* region) {
    auto* w = static_cast<CsvWriter*>(writer);
    if (!w || !region || !w->stream) return 0;
    const char* labelText = AUDIOREGION_GetLabel(region);
    if (!labelText) return 1;
    try {
        char b[256], e[256];
        if (!ZKUTILS_TimeInSecondsToString(AUDIOREGION_Begin(region), b, sizeof b) ||
            !ZKUTILS_TimeInSecondsToString(AUDIOREGION_End(region), e, sizeof e))
            return 0;
        std::string label = field(labelText, true);
        if (label.empty()) label = "-";
        std::string row = std::string(b) + "," + e + "," + label;
        if (AUDIOREGION_HasComment(region)) row += "," + field(AUDIOREGION_GetComment(region), false);
        row += "\n";
        if (ZKIO_WriteData(w->stream, row.data(), static_cast<int64_t>(row.size())) !=
            static_cast<int64_t>(row.size()))
            w->failed = true;
    } catch (...) {
        return 0;
    }
    return 1;
}

int csvCloseWriter(void* writer) {
    auto* w = static_cast<CsvWriter*>(writer);
    if (!w) return 0;
    const bool closed = ZKIO_CloseFile(w->stream) != 0;
    const int ok = closed && !w->failed ? 1 : 0;
    if (!ok) ZKDEBUG_Log(4, "AUDIORGN: CSV file could not be written");
    delete w;
    return ok;
}

_AUDIOREGIONFILTER makeCsv() {
    _AUDIOREGIONFILTER f = zavo::regions::labelDescriptor("CSV", "Comma Separated Values File (CSV)", "CSV",
                                                          "CSV files", "CSV (*.csv)", nullptr, 0, 0x02C9, 0x1FFFFF);
    f.openFile = csvOpenFile;
    f.openStream = csvOpenStream;
    f.probe = csvProbe;
    f.countRegions = csvCountRegions;
    f.readRegion = csvReadRegion;
    f.closeReader = csvCloseReader;
    f.createFile = csvCreateFile;
    f.writeRegion = csvWriteRegion;
    f.closeWriter = csvCloseWriter;
    return f;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER CSVRegionFilter = makeCsv();
}
