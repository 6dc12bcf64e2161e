// Number texts without the process locale: std::from_chars only, and a tiny bounded evaluator so that
// texts such as "0.8123*0.50000000" read as their product.
#include "zk_numtext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace zk {
namespace {

constexpr int kMaxNesting = 32;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Recursive descent over [p, end); recursion only through parentheses, which are bounded.
class Evaluator {
  public:
    Evaluator(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool run(double& out) {
        double v;
        if (!expression(0, v)) return false;
        skipBlanks();
        if (p_ != end_ || !std::isfinite(v)) return false;
        out = v;
        return true;
    }

  private:
    void skipBlanks() {
        while (p_ != end_ && isBlank(*p_))
            ++p_;
    }
    bool peek(char c) {
        skipBlanks();
        return p_ != end_ && *p_ == c;
    }

    bool expression(int depth, double& out) {
        if (!term(depth, out)) return false;
        while (peek('+') || peek('-')) {
            char op = *p_++;
            double rhs;
            if (!term(depth, rhs)) return false;
            out = op == '+' ? out + rhs : out - rhs;
            if (!std::isfinite(out)) return false;
        }
        return true;
    }

    bool term(int depth, double& out) {
        if (!unary(depth, out)) return false;
        while (peek('*') || peek('/')) {
            char op = *p_++;
            double rhs;
            if (!unary(depth, rhs)) return false;
            if (op == '/' && rhs == 0.0) return false;
            out = op == '*' ? out * rhs : out / rhs;
            if (!std::isfinite(out)) return false;
        }
        return true;
    }

    // Signs are folded in a loop so that a long run of them costs no stack.
    bool unary(int depth, double& out) {
        bool negative = false;
        while (peek('+') || peek('-'))
            negative ^= (*p_++ == '-');
        if (!primary(depth, out)) return false;
        if (negative) out = -out;
        return true;
    }

    bool primary(int depth, double& out) {
        skipBlanks();
        if (p_ == end_) return false;
        if (*p_ == '(') {
            if (depth >= kMaxNesting) return false;
            ++p_;
            if (!expression(depth + 1, out) || !peek(')')) return false;
            ++p_;
            return true;
        }
        return number(out);
    }

    bool number(double& out) {
        // Only digits or a point may start a number: from_chars would also take "inf" and "nan".
        if (!isDigit(*p_) && !(*p_ == '.' && p_ + 1 != end_ && isDigit(p_[1]))) return false;
        if (*p_ == '0' && end_ - p_ > 2 && (p_[1] == 'x' || p_[1] == 'X') && isHexDigit(p_[2])) {
            uint64_t v = 0;
            auto [next, ec] = std::from_chars(p_ + 2, end_, v, 16);
            if (ec != std::errc()) return false;
            p_ = next;
            out = double(v);
            return true;
        }
        auto [next, ec] = std::from_chars(p_, end_, out, std::chars_format::general);
        if (ec != std::errc() || !std::isfinite(out)) return false;
        p_ = next;
        return true;
    }

    const char* p_;
    const char* end_;
};

// Plain integer syntax: answers 1 when it took the whole text, 0 when the text is not plain
// integer syntax, -1 when it is but the value does not fit.
int plainInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    int base = 10;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isHexDigit(p[2])) {
        base = 16;
        p += 2;
    }
    if (p == end || !(base == 16 ? isHexDigit(*p) : isDigit(*p))) return 0;
    uint64_t magnitude = 0;
    auto [next, ec] = std::from_chars(p, end, magnitude, base);
    // Digits followed by more text, for example "1.5" or "2*3", are for the evaluator.
    if (next != end) return 0;
    if (ec != std::errc()) return -1;
    if (negative) {
        // -lo as unsigned without overflowing for lo = INT64_MIN.
        uint64_t limit = lo < 0 ? uint64_t(-(lo + 1)) + 1 : 0;
        if (magnitude > limit) return -1;
        out = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
        if (out < lo) return -1;
    } else {
        if (hi < 0 || magnitude > uint64_t(hi)) return -1;
        out = int64_t(magnitude);
        if (out < lo) return -1;
    }
    return 1;
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool evaluateNumber(std::string_view text, double& out) {
    text = trimBlanks(text);
    if (text.empty()) return false;
    return Evaluator(text.data(), text.data() + text.size()).run(out);
}

bool parseInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    text = trimBlanks(text);
    switch (plainInteger(text, lo, hi, out)) {
    case 1:
        return true;
    case -1:
        return false;
    default:
        break;
    }
    double v;
    if (!evaluateNumber(text, v)) return false;
    v = std::trunc(v);
    // Both bounds are compared in double; 2^63 itself is out of range for int64.
    if (v < double(lo) || v > double(hi) || v >= 9223372036854775808.0) return false;
    out = int64_t(v);
    return out >= lo && out <= hi;
}

bool parseBoolean(std::string_view text, bool& out) {
    text = trimBlanks(text);
    static constexpr std::string_view yes[] = {"true", "yes", "on"};
    static constexpr std::string_view no[] = {"false", "no", "off"};
    for (auto word : yes)
        if (equalsNoCase(text, word)) return out = true, true;
    for (auto word : no)
        if (equalsNoCase(text, word)) return out = false, true;
    double v;
    if (!evaluateNumber(text, v)) return false;
    out = v != 0.0;
    return true;
}

} // namespace zk
