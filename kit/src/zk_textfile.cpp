// Lines and tokens of text streams, file-name pieces, folder listings by pattern, an index
// sort and a case-insensitive substring test.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "zavokit/zk_textfile.h"

struct _ZKDIRENTRY {
    std::vector<std::string> paths;
    size_t next = 0;
};

namespace {

bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool copyOut(const char* text, size_t length, char* out, int size) {
    if (!out || size <= 0 || length >= static_cast<size_t>(size)) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// Token text into buffer (cut to size - 1); the length kept, 0 when none.
int readToken(_HFile* stream, char* buffer, int size, int* lineEnded) {
    if (lineEnded) *lineEnded = 1;
    if (!stream || !buffer || size <= 0) return 0;
    uint8_t c = 0;
    for (;;) {
        if (ZKIO_GetByte(stream, &c) != 1) {
            buffer[0] = '\0';
            return 0;
        }
        if (!isBlank(c) && c != '\n' && c != '\r') break;
    }
    int n = 0;
    int kept = 0;
    bool ended = true;
    for (;;) {
        if (n < size - 1) buffer[kept++] = static_cast<char>(c);
        ++n;
        if (ZKIO_GetByte(stream, &c) != 1) break;
        if (c == '\n' || c == '\r') break;
        if (isBlank(c)) {
            ended = false;
            break;
        }
    }
    buffer[kept] = '\0';
    if (lineEnded) *lineEnded = ended ? 1 : 0;
    return kept;
}

void quickSort(void* ctx, int lo, int hi, ZKSORT_COMPARE compare, ZKSORT_SWAP swap) {
    while (hi - lo > 12) {
        // Median of three moved to hi, then a Lomuto partition around it.
        const int mid = lo + (hi - lo) / 2;
        if (compare(ctx, mid, lo) < 0) swap(ctx, mid, lo);
        if (compare(ctx, hi, lo) < 0) swap(ctx, hi, lo);
        if (compare(ctx, mid, hi) < 0) swap(ctx, mid, hi);
        int store = lo;
        for (int i = lo; i < hi; ++i)
            if (compare(ctx, i, hi) < 0) {
                if (i != store) swap(ctx, i, store);
                ++store;
            }
        if (store != hi) swap(ctx, store, hi);
        // Recurse into the smaller side, loop on the larger.
        if (store - lo < hi - store) {
            quickSort(ctx, lo, store - 1, compare, swap);
            lo = store + 1;
        } else {
            quickSort(ctx, store + 1, hi, compare, swap);
            hi = store - 1;
        }
    }
    for (int i = lo + 1; i <= hi; ++i)
        for (int j = i; j > lo && compare(ctx, j - 1, j) > 0; --j)
            swap(ctx, j - 1, j);
}

} // namespace

extern "C" {

ZK_API int ZKIO_ReadLineEx(_HFile* stream, char* buffer, int size) {
    if (!stream || !buffer || size <= 0) return -1;
    uint8_t c = 0;
    int kept = 0;
    bool any = false;
    while (ZKIO_GetByte(stream, &c) == 1) {
        any = true;
        if (c == '\n') break;
        if (kept < size - 1) buffer[kept++] = static_cast<char>(c);
    }
    buffer[kept] = '\0';
    if (!any) return -1;
    if (kept > 0 && buffer[kept - 1] == '\r') buffer[--kept] = '\0';
    return kept;
}

ZK_API int ZKIO_ReadToken(_HFile* stream, char* buffer, int size, int* lineEnded) {
    return readToken(stream, buffer, size, lineEnded);
}

ZK_API int ZKIO_ReadIntegerToken(_HFile* stream, int* value, int* lineEnded) {
    char text[64];
    const int n = readToken(stream, text, sizeof text, lineEnded);
    if (n <= 0 || !value) return 0;
    const char* p = text + (text[0] == '+' ? 1 : 0);
    int v = 0;
    const auto [end, ec] = std::from_chars(p, text + n, v);
    if (ec != std::errc() || end != text + n) return 0;
    *value = v;
    return 1;
}

ZK_API int ZKIO_ReadRealToken(_HFile* stream, double* value, int* lineEnded) {
    char text[128];
    const int n = readToken(stream, text, sizeof text, lineEnded);
    if (n <= 0 || !value) return 0;
    const char* p = text + (text[0] == '+' ? 1 : 0);
    double v = 0;
    const auto [end, ec] = std::from_chars(p, text + n, v);
    if (ec != std::errc() || end != text + n || !std::isfinite(v)) return 0;
    *value = v;
    return 1;
}

ZK_API int ZKIO_ExtractFilePath(const char* path, char* out, int size) {
    if (!path || !out) return 0;
    const char* slash = std::strrchr(path, '/');
    if (!slash) return copyOut(".", 1, out, size) ? 1 : 0;
    if (slash == path) return copyOut("/", 1, out, size) ? 1 : 0;
    return copyOut(path, static_cast<size_t>(slash - path), out, size) ? 1 : 0;
}

ZK_API int ZKIO_ExtractCanonicalFileName(const char* name, char* out, int size) {
    if (!name || !out || size <= 0) return 0;
    // A name with a scheme ("stream://...") is not a path of this machine: kept as it is.
    size_t k = 0;
    while (k < 17 && (std::isalnum(static_cast<unsigned char>(name[k])) || name[k] == '.' || name[k] == '+' ||
                      name[k] == '-'))
        ++k;
    if (k > 0 && k <= 16 && std::strncmp(name + k, "://", 3) == 0)
        return copyOut(name, std::strlen(name), out, size) ? 1 : 0;
    std::string full;
    if (name[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        full = cwd;
        full += '/';
    }
    full += name;
    // Lexical clean-up: empty and "." parts go, ".." takes the part before it (never above "/").
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string result;
    for (const auto& part : parts) result += "/" + part;
    if (result.empty()) result = "/";
    return copyOut(result.c_str(), result.size(), out, size) ? 1 : 0;
}

ZK_API int ZKSTRING_ExtractBaseFileName(const char* path, char* out, int size) {
    if (!path || !out) return 0;
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    return copyOut(base, std::strlen(base), out, size) ? 1 : 0;
}

ZK_API char* ZKSTRING_RemoveExtension(char* text) {
    if (!text) return nullptr;
    char* slash = std::strrchr(text, '/');
    char* dot = std::strrchr(text, '.');
    char* start = slash ? slash + 1 : text;
    if (dot && dot > start) *dot = '\0';
    return text;
}

ZK_API int ZKSTRING_ChangeFileExt(const char* name, const char* extension, char* out, int size) {
    if (!name || !extension || !out || size < 1) return 0;
    std::string text(name);
    const size_t slash = text.find_last_of("/\\");
    const size_t dot = text.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) text.resize(dot);
    if (*extension) text += (*extension == '.' ? "" : ".") + std::string(extension);
    if (text.size() >= size_t(size)) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

ZK_API bool HasPatternInsensitive(const char* text, const char* pattern) {
    if (!text || !pattern) return false;
    const size_t n = std::strlen(pattern);
    if (n == 0) return true;
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(pattern[i])))
            ++i;
        if (i == n) return true;
    }
    return false;
}

ZK_API _ZKDIRENTRY* ZKDIR_FindFilesPattern(const char* folder, const char* pattern) {
    if (!folder || !pattern) return nullptr;
    DIR* dir = opendir(folder);
    if (!dir) return nullptr;
    auto* listing = new (std::nothrow) _ZKDIRENTRY;
    if (!listing) {
        closedir(dir);
        return nullptr;
    }
    try {
        std::string base(folder);
        if (base.empty() || base.back() != '/') base += '/';
        while (dirent* e = readdir(dir)) {
            if (fnmatch(pattern, e->d_name, FNM_PERIOD) != 0) continue;
            std::string path = base + e->d_name;
            struct stat st {};
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            listing->paths.push_back(std::move(path));
        }
        std::sort(listing->paths.begin(), listing->paths.end());
    } catch (...) {
        closedir(dir);
        delete listing;
        return nullptr;
    }
    closedir(dir);
    return listing;
}

ZK_API int ZKDIR_GetFirstFileEntry(_ZKDIRENTRY* listing, char* out, int size) {
    if (!listing || !out) return 0;
    while (listing->next < listing->paths.size()) {
        const std::string& p = listing->paths[listing->next++];
        if (copyOut(p.c_str(), p.size(), out, size)) return 1;
    }
    return 0;
}

ZK_API void ZKDIR_DisposeDirEntry(_ZKDIRENTRY* listing) {
    delete listing;
}

ZK_API void ZKSORT_GenericQuickSort(void* context, int count, ZKSORT_COMPARE compare, ZKSORT_SWAP swap) {
    if (count < 2 || !compare || !swap) return;
    quickSort(context, 0, count - 1, compare, swap);
}

} // extern "C"
