// Praat TextGrid files: one tokenizer reads the long and the short text forms (labels such as
// "xmin =" or "item [1]:" are skipped; numbers, quoted texts and <flags> are the values), after
// UTF-16 text has been turned into UTF-8.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_tgrid.h"

struct _ZKTGRIDITEM {
    struct Interval {
        double begin;
        double end;
        std::string text;
    };
    std::string name;
    int index = 0;
    bool point = false;
    std::vector<Interval> intervals;
};

struct _ZKTGRID {
    std::vector<_ZKTGRIDITEM*> items;
    int kind = 0;
    ~_ZKTGRID() { clear(); }
    void clear() {
        for (auto* i : items)
            delete i;
        items.clear();
    }
};

namespace {

// Largest text a grid may hold in memory.
constexpr int64_t kMaxBytes = int64_t{1} << 30;

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 text of raw bytes; utf16 tells whether they were UTF-16. A lone surrogate becomes U+FFFD.
std::string decode(const std::string& raw, bool& utf16) {
    utf16 = false;
    const auto b = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    if (raw.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return raw.substr(3);
    bool big = false;
    size_t start = 0;
    if (raw.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        big = true;
        start = 2;
    } else if (raw.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        start = 2;
    } else if (raw.size() >= 4 && b(0) == 0 && b(1) != 0 && b(2) == 0) {
        big = true;
    } else if (raw.size() >= 4 && b(0) != 0 && b(1) == 0 && b(3) == 0) {
    } else {
        return raw;
    }
    utf16 = true;
    std::string out;
    out.reserve(raw.size() / 2);
    const auto unit = [&](size_t i) -> uint32_t { return big ? (b(i) << 8) | b(i + 1) : (b(i + 1) << 8) | b(i); };
    for (size_t i = start; i + 1 < raw.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < raw.size()) {
            const uint32_t v = unit(i + 2);
            if (v >= 0xDC00 && v < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The kind of decoded text (long or short), -1 when it is no TextGrid.
int kindOfText(std::string_view t) {
    size_t p = 0;
    const auto line = [&]() {
        const size_t e = t.find('\n', p);
        std::string_view l = t.substr(p, e == std::string_view::npos ? t.size() - p : e - p);
        p = e == std::string_view::npos ? t.size() : e + 1;
        return l;
    };
    const std::string_view l1 = line();
    const std::string_view l2 = line();
    if (l1.substr(0, 23) != "File type = \"ooTextFile" || l2.substr(0, 24) != "Object class = \"TextGrid")
        return -1;
    if (l1.find("short") != std::string_view::npos) return ZKTGRID_KIND_SHORT;
    while (p < t.size() && space(t[p]))
        ++p;
    if (p >= t.size()) return -1;
    const char c = t[p];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return ZKTGRID_KIND_SHORT;
    return ZKTGRID_KIND_LONG;
}

class Tokens {
  public:
    explicit Tokens(std::string_view text) : t_(text) {}
    enum Kind { End, Number, Text, Flag, Bad };

    Kind next(double& number, std::string& text) {
        for (;;) {
            while (p_ < t_.size() && space(t_[p_]))
                ++p_;
            if (p_ >= t_.size()) return End;
            const char c = t_[p_];
            if (c == '!') {
                while (p_ < t_.size() && t_[p_] != '\n')
                    ++p_;
                continue;
            }
            if (c == '"') {
                text.clear();
                for (++p_;; ++p_) {
                    if (p_ >= t_.size()) return Bad; // unterminated
                    if (t_[p_] == '"') {
                        if (p_ + 1 < t_.size() && t_[p_ + 1] == '"') {
                            text += '"';
                            ++p_;
                            continue;
                        }
                        ++p_;
                        return Text;
                    }
                    text += t_[p_];
                }
            }
            const size_t s = p_;
            while (p_ < t_.size() && !space(t_[p_]))
                ++p_;
            const std::string_view word = t_.substr(s, p_ - s);
            if (c == '<') {
                text.assign(word);
                return Flag;
            }
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                const char* b = word.data() + (c == '+' ? 1 : 0);
                const auto [end, ec] = std::from_chars(b, word.data() + word.size(), number);
                if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(number)) return Bad;
                return Number;
            }
            // A label: skipped.
        }
    }
    bool number(double& v) {
        std::string s;
        return next(v, s) == Number;
    }
    bool text(std::string& s) {
        double v;
        return next(v, s) == Text;
    }

  private:
    std::string_view t_;
    size_t p_ = 0;
};

bool parse(_ZKTGRID* g, std::string_view text) {
    Tokens tk(text);
    std::string s;
    double v = 0;
    if (!tk.text(s) || !tk.text(s) || s != "TextGrid") return false;
    double xmin = 0, xmax = 0;
    if (!tk.number(xmin) || !tk.number(xmax)) return false;
    const Tokens::Kind k = tk.next(v, s);
    if (k == Tokens::Flag) {
        if (s != "<exists>") return true; // no tiers
        if (!tk.number(v)) return false;
    } else if (k != Tokens::Number) {
        return false;
    }
    if (v < 0 || v > 1e9 || v != std::floor(v)) return false;
    const int64_t items = static_cast<int64_t>(v);
    for (int64_t i = 0; i < items; ++i) {
        std::string cls, name;
        double ixmin = 0, ixmax = 0, count = 0;
        if (!tk.text(cls) || !tk.text(name) || !tk.number(ixmin) || !tk.number(ixmax) || !tk.number(count))
            return false;
        if (count < 0 || count != std::floor(count) || count > 1e12) return false;
        const bool point = cls == "TextTier";
        if (!point && cls != "IntervalTier") return false;
        auto* item = new _ZKTGRIDITEM;
        g->items.push_back(item);
        item->name = name;
        item->index = static_cast<int>(i);
        item->point = point;
        for (int64_t j = 0; j < static_cast<int64_t>(count); ++j) {
            double b = 0, e = 0;
            std::string label;
            if (!tk.number(b)) return false;
            if (point) {
                e = b;
            } else if (!tk.number(e)) {
                return false;
            }
            if (!tk.text(label) || b > e) return false;
            if (label.empty()) continue; // a gap filler
            item->intervals.push_back({b, e, std::move(label)});
        }
    }
    return true;
}

std::string readAll(_HFile* stream, int64_t limit) {
    std::string raw;
    char buf[65536];
    for (;;) {
        const int64_t n = ZKIO_ReadData(stream, buf, sizeof buf);
        if (n <= 0) break;
        raw.append(buf, static_cast<size_t>(n));
        if (static_cast<int64_t>(raw.size()) >= limit) break;
    }
    return raw;
}

void appendNumber(std::string& out, double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The intervals an item is written with: sorted, overlaps cut, gaps filled, spanning the grid.
std::vector<_ZKTGRIDITEM::Interval> layout(const _ZKTGRIDITEM* item, double xmin, double xmax) {
    std::vector<_ZKTGRIDITEM::Interval> in = item->intervals;
    std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<_ZKTGRIDITEM::Interval> out;
    if (item->point) {
        for (auto& i : in)
            out.push_back({i.begin, i.begin, std::move(i.text)});
        return out;
    }
    double cursor = xmin;
    for (auto& i : in) {
        double b = i.begin;
        if (b < cursor) {
            ZKDEBUG_Log(8, "ZKTGRID_Write: interval %g-%g of \"%s\" overlaps the one before; starts at %g", i.begin,
                        i.end, item->name.c_str(), cursor);
            b = cursor;
        }
        if (i.end <= b) {
            if (i.begin < cursor)
                ZKDEBUG_Log(8, "ZKTGRID_Write: interval %g-%g of \"%s\" dropped", i.begin, i.end, item->name.c_str());
            continue;
        }
        if (b > cursor) out.push_back({cursor, b, std::string()});
        out.push_back({b, i.end, std::move(i.text)});
        cursor = i.end;
    }
    if (cursor < xmax || out.empty()) out.push_back({cursor, xmax, std::string()});
    return out;
}

std::string render(const _ZKTGRID* g, int kind) {
    const bool shortForm = kind == ZKTGRID_KIND_SHORT || kind == ZKTGRID_KIND_SHORT_UTF16;
    double xmin = 0, xmax = 0;
    for (const auto* item : g->items)
        for (const auto& i : item->intervals) {
            xmin = std::min(xmin, i.begin);
            xmax = std::max(xmax, i.end);
        }
    if (xmax <= xmin) xmax = xmin + 1;
    std::string o;
    o.reserve(1024);
    o += "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n";
    const auto num = [&](const char* label, double v, const char* indent) {
        if (!shortForm) {
            o += indent;
            o += label;
            o += " = ";
        }
        appendNumber(o, v);
        o += shortForm ? "\n" : " \n";
    };
    const auto txt = [&](const char* label, const std::string& v, const char* indent) {
        if (!shortForm) {
            o += indent;
            o += label;
            o += " = ";
        }
        appendQuoted(o, v);
        o += shortForm ? "\n" : " \n";
    };
    num("xmin", xmin, "");
    num("xmax", xmax, "");
    o += shortForm ? "<exists>\n" : "tiers? <exists> \n";
    num("size", static_cast<double>(g->items.size()), "");
    if (!shortForm) o += "item []: \n";
    for (size_t n = 0; n < g->items.size(); ++n) {
        const _ZKTGRIDITEM* item = g->items[n];
        const auto rows = layout(item, xmin, xmax);
        if (!shortForm) o += "    item [" + std::to_string(n + 1) + "]:\n";
        txt("class", item->point ? "TextTier" : "IntervalTier", "        ");
        txt("name", item->name, "        ");
        num("xmin", xmin, "        ");
        num("xmax", xmax, "        ");
        num(item->point ? "points: size" : "intervals: size", static_cast<double>(rows.size()), "        ");
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!shortForm)
                o += std::string("        ") + (item->point ? "points [" : "intervals [") + std::to_string(r + 1) +
                     "]:\n";
            if (item->point) {
                num("number", rows[r].begin, "            ");
                txt("mark", rows[r].text, "            ");
            } else {
                num("xmin", rows[r].begin, "            ");
                num("xmax", rows[r].end, "            ");
                txt("text", rows[r].text, "            ");
            }
        }
    }
    return o;
}

} // namespace

extern "C" {

ZK_API _ZKTGRID* ZKTGRID_Create(void) {
    return new (std::nothrow) _ZKTGRID;
}

ZK_API void ZKTGRID_Destroy(_ZKTGRID* grid) {
    delete grid;
}

ZK_API int ZKTGRID_GetKindFromHFile(_HFile* stream) {
    if (!stream) return -1;
    const int64_t pos = ZKIO_FilePosition(stream);
    char buf[512];
    const int64_t n = ZKIO_ReadData(stream, buf, sizeof buf);
    if (pos >= 0) ZKIO_Seek(stream, pos, 0);
    if (n <= 0) return -1;
    bool utf16 = false;
    std::string raw(buf, static_cast<size_t>(n));
    if (raw.size() % 2) raw.pop_back(); // a cut UTF-16 unit is ignored; UTF-8 loses one byte only
    const std::string text = decode(std::string(buf, static_cast<size_t>(n)), utf16);
    const int k = kindOfText(text);
    if (k < 0) return -1;
    return utf16 ? k + 2 : k;
}

ZK_API int ZKTGRID_TranslateToKind(const char* name) {
    if (!name) return -1;
    std::string n(name);
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "long") return ZKTGRID_KIND_LONG;
    if (n == "short") return ZKTGRID_KIND_SHORT;
    return -1;
}

ZK_API int ZKTGRID_ReadFromHFile(_ZKTGRID* grid, _HFile* stream) {
    if (!grid || !stream) return 0;
    try {
        grid->clear();
        grid->kind = 0;
        const std::string raw = readAll(stream, kMaxBytes);
        bool utf16 = false;
        const std::string text = decode(raw, utf16);
        const int k = kindOfText(text);
        if (k < 0 || !parse(grid, text)) {
            grid->clear();
            ZKDEBUG_Log(4, "ZKTGRID_ReadFromHFile: not a complete TextGrid");
            return 0;
        }
        grid->kind = utf16 ? k + 2 : k;
        return 1;
    } catch (...) {
        grid->clear();
        ZKDEBUG_Log(4, "ZKTGRID_ReadFromHFile: out of memory");
        return 0;
    }
}

ZK_API int ZKTGRID_Write_ToHFile(_ZKTGRID* grid, _HFile* stream, int kind) {
    if (!grid || !stream) return 0;
    try {
        const std::string text = render(grid, kind);
        return ZKIO_WriteData(stream, text.data(), static_cast<int64_t>(text.size())) ==
                       static_cast<int64_t>(text.size())
                   ? 1
                   : 0;
    } catch (...) {
        ZKDEBUG_Log(4, "ZKTGRID_Write: out of memory");
        return 0;
    }
}

ZK_API int ZKTGRID_Write(_ZKTGRID* grid, const char* name, int kind) {
    if (!grid || !name) return 0;
    _HFile* f = ZKIO_Open(name, "w");
    if (!f) {
        ZKDEBUG_Log(4, "ZKTGRID_Write: cannot create %s", name);
        return 0;
    }
    const int ok = ZKTGRID_Write_ToHFile(grid, f, kind);
    const int closed = ZKIO_CloseFile(f);
    return ok && closed ? 1 : 0;
}

ZK_API int ZKTGRID_GetKind(_ZKTGRID* grid) {
    return grid ? grid->kind : 0;
}

ZK_API int ZKTGRID_CountItems(_ZKTGRID* grid) {
    return grid ? static_cast<int>(grid->items.size()) : 0;
}

ZK_API _ZKTGRIDITEM* ZKTGRID_GetItemAtIndex(_ZKTGRID* grid, int index) {
    if (!grid || index < 0 || index >= static_cast<int>(grid->items.size())) return nullptr;
    return grid->items[static_cast<size_t>(index)];
}

ZK_API _ZKTGRIDITEM* ZKTGRID_AddItem(_ZKTGRID* grid, const char* name) {
    if (!grid) return nullptr;
    try {
        auto* item = new _ZKTGRIDITEM;
        item->name = name ? name : "";
        item->index = static_cast<int>(grid->items.size());
        grid->items.push_back(item);
        return item;
    } catch (...) {
        return nullptr;
    }
}

ZK_API int ZKTGRID_ChangeItemName(_ZKTGRID* grid, int index, const char* name) {
    _ZKTGRIDITEM* item = ZKTGRID_GetItemAtIndex(grid, index);
    if (!item || !name) return 0;
    try {
        item->name = name;
        return 1;
    } catch (...) {
        return 0;
    }
}

ZK_API int ZKTGRID_AddInterval(_ZKTGRID* grid, int index, double begin, double end, const char* text) {
    _ZKTGRIDITEM* item = ZKTGRID_GetItemAtIndex(grid, index);
    if (!item || !std::isfinite(begin) || !std::isfinite(end) || begin > end) return 0;
    try {
        item->intervals.push_back({begin, end, text ? text : ""});
        return 1;
    } catch (...) {
        return 0;
    }
}

ZK_API const char* ZKTGRIDITEM_GetName(_ZKTGRIDITEM* item) {
    return item ? item->name.c_str() : nullptr;
}

ZK_API int ZKTGRIDITEM_GetIndex(_ZKTGRIDITEM* item) {
    return item ? item->index : -1;
}

ZK_API bool ZKTGRIDITEM_IsPointTier(_ZKTGRIDITEM* item) {
    return item && item->point;
}

ZK_API int ZKTGRIDITEM_CountIntervals(_ZKTGRIDITEM* item) {
    return item ? static_cast<int>(item->intervals.size()) : 0;
}

ZK_API int ZKTGRIDITEM_GetInterval(_ZKTGRIDITEM* item, int i, double* begin, double* end, const char** text) {
    if (!item || i < 0 || i >= static_cast<int>(item->intervals.size())) return 0;
    const auto& v = item->intervals[static_cast<size_t>(i)];
    if (begin) *begin = v.begin;
    if (end) *end = v.end;
    if (text) *text = v.text.c_str();
    return 1;
}

} // extern "C"
