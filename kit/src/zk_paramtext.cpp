// Parameter texts: "key=value" pairs separated by "," at bracket depth 0 and outside double quotes.
//
// Choices the readers make, in one place:
// - Blanks around keys and values are ignored; inside quotes they are kept. Keys match exactly
//   (case-sensitive) and the first pair with the key wins.
// - A key without "=" is a flag: it is present, its value is empty, and it reads as true.
// - A double quote opens quoted text only at the start of a value or list element (so 12" in a
//   plain value is just a character); inside, \" and \\ stand for " and \, any other backslash
//   stays as it is.
// - Values: plain text, quoted text, a vector "[1,2]" or a matrix "[[1,2],[3,4]]". A scalar is a
//   vector of one and a 1 x 1 matrix, a vector is a one-row matrix, "[]" is an empty vector.
//   The scalar readers also take "[x]" and "[[x]]".
// - Numbers are read without the process locale and may be small expressions ("0.8123*0.5");
//   integers also take "0x" hex and truncate a fractional value toward zero.
// - An absent key, a flag or an empty value gives the default quietly; a value that cannot be read
//   gives the default and one warning line.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zk_numtext.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zk::trimBlanks;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A key (or value) in a log line: cut, with control and non-ASCII bytes shown as "?".
std::string printable(std::string_view s) {
    constexpr size_t kMax = 64;
    std::string out;
    for (size_t i = 0; i < s.size() && i < kMax; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        out += (c < 0x20 || c >= 0x7f) ? '?' : char(c);
    }
    if (s.size() > kMax) out += "...";
    return out;
}

void warnValue(const char* fn, std::string_view key) {
    ZKDEBUG_Warning(-1, "%s: malformed value for key \"%s\"", fn, printable(key).c_str());
}

// Scans from pos to the "," that ends the pair (depth 0, outside quotes) or to the end of the text.
// open tells whether the text ended inside brackets or quoted text.
size_t pairEnd(std::string_view text, size_t pos, bool& open) {
    size_t depth = 0;
    bool quoted = false;
    bool tokenStart = false;
    size_t i = pos;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') {
                if (i + 1 < text.size()) ++i;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == ',' && depth == 0) break;
        switch (c) {
        case '"':
            if (tokenStart) {
                quoted = true;
                tokenStart = false;
                continue;
            }
            break;
        case '[':
        case '=':
        case ',':
            depth += c == '[';
            tokenStart = true;
            continue;
        case ']':
            // A stray "]" at depth 0 is kept as a character; the value reader rejects it.
            if (depth > 0) --depth;
            tokenStart = false;
            continue;
        default:
            break;
        }
        if (!isBlank(c)) tokenStart = false;
    }
    open = quoted || depth > 0;
    return i;
}

struct Pair {
    std::string_view key;
    std::string_view value; // trimmed; empty for a flag
    bool hasEquals = false;
    bool open = false; // the text ended inside brackets or quotes
    size_t begin = 0, end = 0;
};

Pair makePair(std::string_view text, size_t begin, size_t end, bool open) {
    Pair p;
    p.begin = begin;
    p.end = end;
    p.open = open;
    std::string_view body = text.substr(begin, end - begin);
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        p.key = trimBlanks(body);
    } else {
        p.hasEquals = true;
        p.key = trimBlanks(body.substr(0, eq));
        p.value = trimBlanks(body.substr(eq + 1));
    }
    return p;
}

bool findPair(std::string_view text, std::string_view key, Pair& found) {
    size_t pos = 0;
    for (;;) {
        bool open = false;
        size_t end = pairEnd(text, pos, open);
        Pair p = makePair(text, pos, end, open);
        if (!p.key.empty() && p.key == key) {
            found = p;
            return true;
        }
        if (end >= text.size()) return false;
        pos = end + 1;
    }
}

// Index after the quote that closes the quoted text starting at pos, or npos when it never closes.
size_t quotedEnd(std::string_view s, size_t pos) {
    for (size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// The content of a complete quoted token, escapes resolved.
std::string unquote(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char c = token[i];
        if (c == '\\' && i + 2 < token.size() && (token[i + 1] == '"' || token[i + 1] == '\\'))
            c = token[++i];
        out += c;
    }
    return out;
}

// Plain or quoted text of a whole value; false when quoted text does not close or is followed by more.
bool decodeText(std::string_view value, std::string& out) {
    if (value.empty() || value.front() != '"') {
        out.assign(value);
        return true;
    }
    if (quotedEnd(value, 0) != value.size()) return false;
    out = unquote(value);
    return true;
}

// A value read as a scalar, a vector or a matrix. Items are row-major tokens (quoted ones keep quotes).
struct Shape {
    enum Kind { Scalar, Vector, Matrix } kind = Scalar;
    int rows = 0, cols = 0;
    std::vector<std::string_view> items;
};

class ShapeParser {
  public:
    explicit ShapeParser(std::string_view s) : s_(s) {}

    bool parse(Shape& out) {
        if (s_.empty()) return false;
        if (s_.front() != '[') {
            if (s_.front() == '"' && quotedEnd(s_, 0) != s_.size()) return false;
            out.kind = Shape::Scalar;
            out.rows = out.cols = 1;
            out.items.push_back(s_);
            return true;
        }
        bool sawRow = false, sawItem = false;
        std::vector<size_t> rowSizes;
        ++pos_;
        skipBlanks();
        if (at(']')) {
            ++pos_;
        } else {
            for (;;) {
                skipBlanks();
                if (at('[')) {
                    ++pos_;
                    size_t before = out.items.size();
                    if (!innerList(out.items)) return false;
                    rowSizes.push_back(out.items.size() - before);
                    sawRow = true;
                } else {
                    if (!item(out.items)) return false;
                    sawItem = true;
                }
                skipBlanks();
                if (at(',')) {
                    ++pos_;
                } else if (at(']')) {
                    ++pos_;
                    break;
                } else {
                    return false;
                }
            }
        }
        skipBlanks();
        if (pos_ != s_.size() || (sawRow && sawItem)) return false;
        if (out.items.size() > size_t(INT_MAX)) return false;
        if (!sawRow) {
            out.kind = Shape::Vector;
            out.rows = out.items.empty() ? 0 : 1;
            out.cols = int(out.items.size());
            return true;
        }
        for (size_t n : rowSizes)
            if (n != rowSizes.front()) return false;
        out.kind = Shape::Matrix;
        out.rows = int(rowSizes.size());
        out.cols = int(rowSizes.front());
        return true;
    }

  private:
    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    void skipBlanks() {
        while (pos_ < s_.size() && isBlank(s_[pos_]))
            ++pos_;
    }

    // After the "[" of a row: items up to its "]"; rows hold no further lists.
    bool innerList(std::vector<std::string_view>& items) {
        skipBlanks();
        if (at(']')) return ++pos_, true;
        for (;;) {
            skipBlanks();
            if (at('[') || !item(items)) return false;
            skipBlanks();
            if (at(',')) {
                ++pos_;
            } else if (at(']')) {
                ++pos_;
                return true;
            } else {
                return false;
            }
        }
    }

    bool item(std::vector<std::string_view>& items) {
        if (at('"')) {
            size_t end = quotedEnd(s_, pos_);
            if (end == std::string_view::npos) return false;
            items.push_back(s_.substr(pos_, end - pos_));
            pos_ = end;
            return true;
        }
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != ']') {
            if (s_[pos_] == '[') return false;
            ++pos_;
        }
        std::string_view token = trimBlanks(s_.substr(start, pos_ - start));
        if (token.empty()) return false;
        items.push_back(token);
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// What a reader found for its key.
enum class Found { Nothing, Value, Bad };

// Looks the key up; Nothing for a null text, an absent key, a flag or an empty value.
Found lookValue(const char* fn, const char* text, const char* key, Pair& pair) {
    if (!key || !*key) {
        ZKDEBUG_Error(-1, "%s: no key given", fn);
        return Found::Nothing;
    }
    if (!text || !findPair(text, key, pair) || pair.value.empty()) return Found::Nothing;
    if (pair.open) {
        warnValue(fn, key);
        return Found::Bad;
    }
    return Found::Value;
}

Found lookShape(const char* fn, const char* text, const char* key, Shape& shape) {
    Pair pair;
    Found f = lookValue(fn, text, key, pair);
    if (f != Found::Value) return f;
    if (!ShapeParser(pair.value).parse(shape)) {
        warnValue(fn, key);
        return Found::Bad;
    }
    return Found::Value;
}

// Text of one item: quoted items are decoded into scratch.
std::string_view itemText(std::string_view token, std::string& scratch) {
    if (token.empty() || token.front() != '"') return token;
    scratch = unquote(token);
    return scratch;
}

bool toDouble(std::string_view token, double& out) {
    std::string scratch;
    return zk::evaluateNumber(itemText(token, scratch), out);
}

bool toFloat(std::string_view token, float& out) {
    double v;
    if (!toDouble(token, v) || std::fabs(v) > double(FLT_MAX)) return false;
    out = float(v);
    return true;
}

bool toWord32(std::string_view token, uint32_t& out) {
    std::string scratch;
    int64_t v;
    // Negative values keep their two's complement bits, so signed channel numbers survive.
    if (!zk::parseInteger(itemText(token, scratch), INT32_MIN, UINT32_MAX, v)) return false;
    out = uint32_t(v);
    return true;
}

// A scalar reader's value: the only item of a 1 x 1 shape, converted by convert.
template <class T, class Convert>
T readScalar(const char* fn, const char* text, const char* key, T def, Convert convert) {
    try {
        Shape shape;
        if (lookShape(fn, text, key, shape) != Found::Value) return def;
        T value;
        if (shape.items.size() == 1 && convert(shape.items.front(), value)) return value;
        warnValue(fn, key);
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
    }
    return def;
}

// Converts every item (so that a bad item fails the whole read) and copies the part that fits into
// out, a rows x cols row-major block.
template <class T, class Convert>
int readBlock(const char* fn, const Shape& shape, const char* key, T* out, int rows, int cols,
              Convert convert) {
    std::vector<T> values(shape.items.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!convert(shape.items[i], values[i])) {
            warnValue(fn, key);
            return 0;
        }
    }
    int r = std::min(rows, shape.rows), c = std::min(cols, shape.cols);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            out[int64_t(i) * cols + j] = values[size_t(i) * size_t(shape.cols) + size_t(j)];
    return 1;
}

// Vector view of a shape: a scalar, a vector or a matrix of one row.
bool asVector(const char* fn, const char* key, const Shape& shape) {
    if (shape.kind != Shape::Matrix || shape.rows == 1) return true;
    ZKDEBUG_Warning(-1, "%s: key \"%s\" holds a matrix of %d rows, not a vector", fn, printable(key).c_str(),
                    shape.rows);
    return false;
}

template <class T, class Convert>
int readVector(const char* fn, const char* text, const char* key, T* out, int count, Convert convert) {
    if (count < 0 || (count > 0 && !out)) {
        ZKDEBUG_Error(-1, "%s: bad output buffer", fn);
        return 0;
    }
    try {
        Shape shape;
        if (lookShape(fn, text, key, shape) != Found::Value || !asVector(fn, key, shape)) return 0;
        return readBlock(fn, shape, key, out, 1, count, convert);
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

template <class T, class Convert>
int readMatrix(const char* fn, const char* text, const char* key, T* out, int rows, int cols,
               Convert convert) {
    if (rows < 0 || cols < 0 || (rows > 0 && cols > 0 && !out)) {
        ZKDEBUG_Error(-1, "%s: bad output buffer", fn);
        return 0;
    }
    try {
        Shape shape;
        if (lookShape(fn, text, key, shape) != Found::Value) return 0;
        return readBlock(fn, shape, key, out, rows, cols, convert);
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

// Every item must be a number for a size to be given, so that a size read is followed by a values
// read that succeeds.
bool allNumbers(const char* fn, const char* key, const Shape& shape) {
    double ignored;
    for (auto token : shape.items) {
        if (!toDouble(token, ignored)) {
            warnValue(fn, key);
            return false;
        }
    }
    return true;
}

void copyCut(char* buffer, int size, std::string_view s) {
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memmove(buffer, s.data(), n);
    buffer[n] = '\0';
}

// Keys that the readers can find again.
bool validKey(const char* key) {
    if (!key || !*key) return false;
    std::string_view k(key);
    if (trimBlanks(k) != k) return false;
    return k.find_first_of(",=[]\"") == std::string_view::npos;
}

// Writes "key=value" over the key's first pair, or appends it.
ReturnStatus addValue(const char* fn, char* text, int size, const char* key, std::string_view value) {
    if (!text || size <= 0) {
        ZKDEBUG_Error(-1, "%s: no text buffer", fn);
        return 0;
    }
    if (!validKey(key)) {
        ZKDEBUG_Error(-1, "%s: invalid key \"%s\"", fn, key ? printable(key).c_str() : "(null)");
        return 0;
    }
    try {
        size_t len = strnlen(text, size_t(size));
        if (len == size_t(size)) {
            ZKDEBUG_Error(-1, "%s: text is not terminated within its buffer", fn);
            return 0;
        }
        std::string_view current(text, len);
        std::string entry = std::string(key) + "=" + std::string(value);
        std::string result;
        Pair pair;
        if (findPair(current, key, pair)) {
            result.reserve(len + entry.size());
            result.append(current.substr(0, pair.begin)).append(entry).append(current.substr(pair.end));
        } else {
            // Appending after a text that ends inside brackets or quotes would hide the new pair.
            bool open = false;
            size_t pos = 0;
            for (;;) {
                size_t end = pairEnd(current, pos, open);
                if (end >= current.size()) break;
                pos = end + 1;
            }
            if (open) {
                ZKDEBUG_Error(-1, "%s: text ends inside brackets or quotes", fn);
                return 0;
            }
            std::string_view trimmed = trimBlanks(current);
            if (trimmed.empty())
                result = entry;
            else if (trimmed.back() == ',')
                result = std::string(current) + entry;
            else
                result = std::string(current) + "," + entry;
        }
        if (result.size() + 1 > size_t(size)) {
            ZKDEBUG_Error(-1, "%s: \"%s\" does not fit in %d bytes", fn, printable(key).c_str(), size);
            return 0;
        }
        std::memcpy(text, result.data(), result.size());
        text[result.size()] = '\0';
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

// A string value as the readers will give it back: plain when it reads back unchanged, else quoted.
std::string encodeText(std::string_view value) {
    bool plain = trimBlanks(value) == value && (value.empty() || value.front() != '"');
    if (plain) {
        bool open = false;
        plain = pairEnd(value, 0, open) == value.size() && !open;
    }
    if (plain) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

extern "C" {

int ZKSTRING_GetStringValueFromString(const char* text, const char* key, const char* def, char* buffer,
                                      int size) {
    static const char* fn = "ZKSTRING_GetStringValueFromString";
    if (!buffer || size <= 0) {
        ZKDEBUG_Error(-1, "%s: no buffer", fn);
        return 0;
    }
    try {
        Pair pair;
        if (key && *key && text && findPair(text, key, pair)) {
            std::string value;
            if (!pair.open && decodeText(pair.value, value)) {
                copyCut(buffer, size, value);
                return 1;
            }
            warnValue(fn, key);
        } else if (!key || !*key) {
            ZKDEBUG_Error(-1, "%s: no key given", fn);
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
    }
    if (!def) {
        buffer[0] = '\0';
        return 0;
    }
    copyCut(buffer, size, def);
    return 2;
}

int ZKSTRING_GetStringLengthFromString(const char* text, const char* key) {
    try {
        Pair pair;
        if (!key || !*key || !text || !findPair(text, key, pair) || pair.open) return -1;
        std::string value;
        if (!decodeText(pair.value, value)) return -1;
        return int(std::min(value.size(), size_t(INT_MAX)));
    } catch (...) {
        return -1;
    }
}

bool ZKSTRING_HasParam(const char* text, const char* key) {
    Pair pair;
    return key && *key && text && findPair(text, key, pair);
}

int ZKSTRING_GetIntegerValueFromString(const char* text, const char* key, int def) {
    return readScalar("ZKSTRING_GetIntegerValueFromString", text, key, def, [](std::string_view t, int& v) {
        std::string scratch;
        int64_t x;
        if (!zk::parseInteger(itemText(t, scratch), INT_MIN, INT_MAX, x)) return false;
        v = int(x);
        return true;
    });
}

int64_t ZKSTRING_GetWord64ValueFromString(const char* text, const char* key, int64_t def) {
    return readScalar("ZKSTRING_GetWord64ValueFromString", text, key, def,
                      [](std::string_view t, int64_t& v) {
                          std::string scratch;
                          return zk::parseInteger(itemText(t, scratch), INT64_MIN, INT64_MAX, v);
                      });
}

bool ZKSTRING_GetBooleanValueFromString(const char* text, const char* key, bool def) {
    static const char* fn = "ZKSTRING_GetBooleanValueFromString";
    // A bare flag ("readregions" without "=") switches its option on.
    Pair pair;
    if (text && key && *key && findPair(text, key, pair) && !pair.hasEquals) return true;
    return readScalar(fn, text, key, def, [](std::string_view t, bool& v) {
        std::string scratch;
        return zk::parseBoolean(itemText(t, scratch), v);
    });
}

double ZKSTRING_GetDoubleValueFromString(const char* text, const char* key, double def) {
    return readScalar("ZKSTRING_GetDoubleValueFromString", text, key, def, toDouble);
}

float ZKSTRING_GetFloatValueFromString(const char* text, const char* key, float def) {
    return readScalar("ZKSTRING_GetFloatValueFromString", text, key, def, toFloat);
}

int ZKSTRING_GetVectorSizeFromString(const char* text, const char* key, int* count) {
    static const char* fn = "ZKSTRING_GetVectorSizeFromString";
    if (!count) {
        ZKDEBUG_Error(-1, "%s: no count", fn);
        return 0;
    }
    *count = 0;
    try {
        Shape shape;
        if (lookShape(fn, text, key, shape) != Found::Value || !asVector(fn, key, shape) ||
            !allNumbers(fn, key, shape))
            return 0;
        *count = int(shape.items.size());
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

int ZKSTRING_GetFloatVectorValuesFromString(const char* text, const char* key, float* out, int count) {
    return readVector("ZKSTRING_GetFloatVectorValuesFromString", text, key, out, count, toFloat);
}

int ZKSTRING_GetDoubleVectorValuesFromString(const char* text, const char* key, double* out, int count) {
    return readVector("ZKSTRING_GetDoubleVectorValuesFromString", text, key, out, count, toDouble);
}

int ZKSTRING_GetWord32VectorValuesFromString(const char* text, const char* key, uint32_t* out, int count) {
    return readVector("ZKSTRING_GetWord32VectorValuesFromString", text, key, out, count, toWord32);
}

int ZKSTRING_GetMatrixSizeFromString(const char* text, const char* key, int* rows, int* cols) {
    static const char* fn = "ZKSTRING_GetMatrixSizeFromString";
    if (!rows || !cols) {
        ZKDEBUG_Error(-1, "%s: no size output", fn);
        return 0;
    }
    *rows = *cols = 0;
    try {
        Shape shape;
        if (lookShape(fn, text, key, shape) != Found::Value || !allNumbers(fn, key, shape)) return 0;
        *rows = shape.rows;
        *cols = shape.cols;
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

int ZKSTRING_GetFloatMatrixValuesFromString(const char* text, const char* key, float* out, int rows,
                                            int cols) {
    return readMatrix("ZKSTRING_GetFloatMatrixValuesFromString", text, key, out, rows, cols, toFloat);
}

int ZKSTRING_GetDoubleMatrixValuesFromString(const char* text, const char* key, double* out, int rows,
                                             int cols) {
    return readMatrix("ZKSTRING_GetDoubleMatrixValuesFromString", text, key, out, rows, cols, toDouble);
}

int ZKSTRING_GetWord32MatrixValuesFromString(const char* text, const char* key, uint32_t* out, int rows,
                                             int cols) {
    return readMatrix("ZKSTRING_GetWord32MatrixValuesFromString", text, key, out, rows, cols, toWord32);
}

ReturnStatus ZKSTRING_AddIntegerValueToString(char* text, int size, const char* key, int value) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return addValue("ZKSTRING_AddIntegerValueToString", text, size, key,
                    std::string_view(digits, end - digits));
}

ReturnStatus ZKSTRING_AddBooleanValueToString(char* text, int size, const char* key, bool value) {
    return addValue("ZKSTRING_AddBooleanValueToString", text, size, key, value ? "1" : "0");
}

ReturnStatus ZKSTRING_AddDoubleValueToString(char* text, int size, const char* key, double value) {
    static const char* fn = "ZKSTRING_AddDoubleValueToString";
    if (!std::isfinite(value)) {
        ZKDEBUG_Error(-1, "%s: value of \"%s\" is not a finite number", fn,
                      key ? printable(key).c_str() : "(null)");
        return 0;
    }
    // Shortest text that reads back as the same double.
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return addValue(fn, text, size, key, std::string_view(digits, end - digits));
}

ReturnStatus ZKSTRING_AddStringValueToString(char* text, int size, const char* key, const char* value) {
    static const char* fn = "ZKSTRING_AddStringValueToString";
    if (!value) {
        ZKDEBUG_Error(-1, "%s: no value", fn);
        return 0;
    }
    try {
        return addValue(fn, text, size, key, encodeText(value));
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", fn);
        return 0;
    }
}

} // extern "C"
