#include "core/format/param_text.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zavo::signal {

namespace {

struct Item {
    size_t begin;
    size_t end; // one past the last character
};

std::vector<Item> splitItems(std::string_view text) {
    std::vector<Item> items;
    size_t start = 0;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '[') {
            ++depth;
        } else if (!quoted && c == ']') {
            --depth;
        } else if (c == ',' && ((!quoted && depth <= 0) || i == text.size())) {
            items.push_back({start, i});
            start = i + 1;
        }
    }
    return items;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

int removeIntegerKey(std::string& text, std::string_view key, int def) {
    if (text.empty()) return def;
    const std::string keyText(key);
    if (!ZKSTRING_HasParam(text.c_str(), keyText.c_str())) return def;
    const int value = ZKSTRING_GetIntegerValueFromString(text.c_str(), keyText.c_str(), def);

    std::string kept;
    kept.reserve(text.size());
    const std::string_view view(text);
    for (const Item& item : splitItems(view)) {
        const std::string_view body = view.substr(item.begin, item.end - item.begin);
        const size_t eq = body.find('=');
        if (eq != std::string_view::npos && trim(body.substr(0, eq)) == key) continue;
        if (trim(body).empty()) continue;
        if (!kept.empty()) kept += ',';
        kept += body;
    }
    text = std::move(kept);
    return value;
}

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool copyText(std::string_view text, char* out, int size) {
    if (!out || size <= 0) return false;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size();
}

std::string formatText(const char* format, va_list args) {
    if (!format) return {};
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

} // namespace zavo::signal
