// Text in a rectangle: elided on one line, on one line, or word-wrapped, with an optional
// one-pixel shadow; phonetic escapes become IPA characters first.
#include "zavo/qzavo_paint.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"

namespace {

struct Escape {
    const char* text;
    char16_t code;
};

// Applied in this order: an earlier entry may form a later escape (the first one yields "\").
constexpr Escape kEscapes[] = {
    {"\\bs", 0x005C}, {"\\ef", 0x025B}, {"\\i-", 0x0268}, {"\\u-", 0x0289}, {"\\mt", 0x026F}, {"\\ic", 0x026A},
    {"\\yc", 0x028F}, {"\\hs", 0x028A}, {"\\o/", 0x00F8}, {"\\e-", 0x0258}, {"\\o-", 0x0275}, {"\\rh", 0x0264},
    {"\\sw", 0x0259}, {"\\oe", 0x0276}, {"\\er", 0x025C}, {"\\kb", 0x025E}, {"\\vt", 0x028C}, {"\\ct", 0x0254},
    {"\\ae", 0x00E6}, {"\\at", 0x0250}, {"\\Oe", 0x0152}, {"\\as", 0x0251}, {"\\ab", 0x0252}, {"\\sr", 0x025A},
    {"\\t.", 0x0288}, {"\\?-", 0x02A1}, {"\\?g", 0x0294}, {"\\d.", 0x0256}, {"\\j-", 0x025F}, {"\\gs", 0x0261},
    {"\\gc", 0x0262}, {"\\mj", 0x0271}, {"\\n.", 0x0273}, {"\\nj", 0x0272}, {"\\ng", 0x014A}, {"\\nc", 0x0274},
    {"\\ff", 0x0278}, {"\\tf", 0x03B8}, {"\\l-", 0x026C}, {"\\sh", 0x0283}, {"\\s.", 0x0282}, {"\\cc", 0x0255},
    {"\\c,", 0x00E7}, {"\\wt", 0x028D}, {"\\cf", 0x03C7}, {"\\h-", 0x0127}, {"\\hc", 0x029C}, {"\\bf", 0x03B2},
    {"\\dh", 0x00F0}, {"\\lz", 0x026E}, {"\\zh", 0x0292}, {"\\z.", 0x0290}, {"\\zc", 0x0291}, {"\\jc", 0x029D},
    {"\\gf", 0x0263}, {"\\ri", 0x0281}, {"\\9e", 0x0295}, {"\\9-", 0x02A2}, {"\\h^", 0x0266}, {"\\vs", 0x028B},
    {"\\rt", 0x0279}, {"\\r.", 0x027B}, {"\\ht", 0x0265}, {"\\ml", 0x0270}, {"\\bc", 0x0299}, {"\\rc", 0x0280},
    {"\\fh", 0x027E}, {"\\rl", 0x027A}, {"\\f.", 0x027E}, {"\\l.", 0x026D}, {"\\yt", 0x028E}, {"\\lc", 0x029F},
    {"\\b^", 0x0253}, {"\\d^", 0x0257}, {"\\j^", 0x0284}, {"\\g^", 0x0260}, {"\\G^", 0x029B}, {"\\O.", 0x0298},
    {"\\|1", 0x01C0}, {"\\|2", 0x01C1}, {"\\|-", 0x01C2}, {"\\l~", 0x026B}, {"\\hj", 0x0267}, {"\\:f", 0x02D0},
    {"\\|f", 0x007C}, {"\\cn", 0x031A}, {"\\hr", 0x02DE}, {"\\|v", 0x0329}, {"\\0v", 0x0325}, {"\\Tv", 0x031E},
    {"\\T^", 0x031D}, {"\\T(", 0x0318}, {"\\T)", 0x0319}, {"\\-v", 0x0331}, {"\\+v", 0x031F}, {"\\:v", 0x0324},
    {"\\~v", 0x0330}, {"\\Nv", 0x032A}, {"\\Uv", 0x033A}, {"\\Dv", 0x033B}, {"\\nv", 0x032F}, {"\\3v", 0x0339},
    {"\\cv", 0x031C}, {"\\0^", 0x030A}, {"\\`^", 0x0300}, {"\\-^", 0x0304}, {"\\~^", 0x0303}, {"\\v^", 0x030C},
    {"\\^^", 0x0302}, {"\\:^", 0x0308}, {"\\N^", 0x0306}, {"\\li", 0x0361}, {"\\h.", 0x2027}, {"\\'1", 0x02C8},
    {"\\'2", 0x02CC}, {"\\'^", 0x0301}};
static_assert(sizeof kEscapes / sizeof kEscapes[0] == 116);

const QString kDots = QStringLiteral(". . .");

QString applyEscapes(QString text) {
    if (!text.contains(u'\\')) return text;
    const QChar apostrophe(char16_t(0x02BC));
    if (text.endsWith(QLatin1String("\\'"))) text.replace(text.size() - 2, 2, apostrophe);
    text.replace(QLatin1String("\\'\n"), QString(apostrophe) + u'\n');
    text.replace(QLatin1String("\\' "), QString(apostrophe) + u' ');
    for (const Escape& e : kEscapes) {
        if (!text.contains(u'\\')) break; // nothing left to replace
        text.replace(QLatin1String(e.text), QString(QChar(e.code)));
    }
    return text;
}

int lineX(const QRect& r, int width, ZAVOFILLTEXTOPTIONS options) {
    switch (options & 3) {
    case 0: return r.left() + r.width() / 2 - width / 2;
    case 2: return r.right() - width + 1;
    default: return r.left();
    }
}

QColor shadowColor(const QColor& c) {
    QColor s(Qt::black);
    s.setAlpha(c.alpha());
    return s;
}

// A text shaped once on one line, with the x of every character boundary at hand.
class ShapedLine {
public:
    ShapedLine(const QString& text, QPainter* painter) : layout_(text, painter->font(), painter->device()) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        layout_.beginLayout();
        line_ = layout_.createLine();
        layout_.endLayout();
        if (!line_.isValid()) return;
        // Left-to-right runs of one glyph per character, in order: their glyph positions are the
        // character boundaries. (Long texts come in several runs.)
        const qsizetype n = text.size();
        if (text.isRightToLeft()) return;
        const QList<QGlyphRun> runs = line_.glyphRuns();
        std::vector<qreal> xs;
        xs.reserve(static_cast<size_t>(n) + 1);
        for (const QGlyphRun& run : runs) {
            if (run.isRightToLeft()) return;
            for (const QPointF& p : run.positions()) {
                if (!xs.empty() && p.x() < xs.back()) return;
                xs.push_back(p.x());
            }
        }
        if (static_cast<qsizetype>(xs.size()) != n) return;
        xs.push_back(line_.cursorToX(static_cast<int>(n)));
        xs_ = std::move(xs);
    }
    // Character boundaries known without asking the layout for each one.
    bool fast() const { return !xs_.empty(); }
    bool valid() const { return line_.isValid(); }
    qreal x(int at) const { return xs_.empty() ? line_.cursorToX(at) : xs_[static_cast<size_t>(at)]; }
    int advance(int from, int to) const { return qRound(x(to) - x(from)); }
    const QTextLine& line() const { return line_; }

private:
    QTextLayout layout_;
    QTextLine line_;
    std::vector<qreal> xs_;
};

} // namespace

// One line whose top is at y.
static void qzavopainter_draw_text_helper(QPainter* painter, int x, int y, const QColor& color, const QString& text,
                                          ZAVOFILLTEXTOPTIONS options) {
    const int baseline = y + painter->fontMetrics().ascent() + 1;
    if (options & ZAVOFILLTEXT_SHADOW) {
        painter->setPen(shadowColor(color));
        painter->drawText(x + 1, baseline + 1, text);
    }
    painter->setPen(color);
    painter->drawText(x, baseline, text);
}

ZAVO_API ReturnStatus QZAVOPAINTER_DrawText(QPainter* painter, const QRect& rect, const QColor& color,
                                            const QString& input, ZAVOFILLTEXTOPTIONS options) {
    if (!painter || input.isEmpty() || rect.right() < rect.left() || rect.bottom() < rect.top()) return 1;
    const QString text = applyEscapes(input);
    const QFontMetrics fm = painter->fontMetrics();

    if (options & ZAVOFILLTEXT_ELIDED) {
        const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        flags |= (options & 3) == 0 ? Qt::AlignHCenter : (options & 3) == 2 ? Qt::AlignRight : Qt::AlignLeft;
        if (options & ZAVOFILLTEXT_SHADOW) {
            painter->setPen(shadowColor(color));
            painter->drawText(rect.translated(1, 1), flags, shown);
        }
        painter->setPen(color);
        painter->drawText(rect, flags, shown);
        return 1;
    }

    const int lineHeight = fm.height() + 2;
    if (lineHeight >= rect.height()) return 1;
    // Wrapping works on the collapsed text; when that is the text itself it is shaped only once.
    const QString flat = text.simplified();
    std::optional<ShapedLine> shaped;
    int textWidth;
    if (flat == text) {
        shaped.emplace(flat, painter);
        textWidth = shaped->valid() ? shaped->advance(0, static_cast<int>(flat.size())) : fm.horizontalAdvance(text);
    } else {
        textWidth = fm.horizontalAdvance(text);
    }
    if (textWidth <= rect.width()) {
        qzavopainter_draw_text_helper(painter, lineX(rect, textWidth, options),
                                      rect.top() + rect.height() / 2 - lineHeight / 2, color, text, options);
        return 1;
    }
    const int dotsWidth = fm.horizontalAdvance(kDots);
    if (dotsWidth >= rect.width()) return 1;

    const bool partial = (options & ZAVOFILLTEXT_PARTIAL) != 0;
    const int space = fm.horizontalAdvance(u' ');
    const int available = rect.width() - space;
    const int fit = rect.height() / lineHeight;

    // Words and lines are measured and drawn from one shaped layout instead of shaping every
    // word and line again.
    if (!shaped) shaped.emplace(flat, painter);
    // Without known boundaries (right-to-left or composed text) each word and line is measured
    // and drawn on its own, which stays linear in the text's length.
    const bool fast = shaped->valid() && shaped->fast();
    const auto advance = [&](int from, int to) {
        return fast ? shaped->advance(from, to) : fm.horizontalAdvance(flat.mid(from, to - from));
    };

    struct Span {
        int from, to; // characters of flat
    };
    std::vector<Span> lines;
    Span current{-1, -1};
    int width = 0;
    for (int at = 0; at < flat.size();) {
        int end = static_cast<int>(flat.indexOf(u' ', at));
        if (end < 0) end = static_cast<int>(flat.size());
        if (end == at) { // simplified() leaves single spaces only; be safe anyway
            ++at;
            continue;
        }
        const int w = advance(at, end);
        if (w > rect.width()) {
            if (partial)
                qzavopainter_draw_text_helper(painter, lineX(rect, dotsWidth, options),
                                              rect.top() + (rect.height() - lineHeight) / 2, color, kDots, options);
            return 1;
        }
        if (w + width > available) {
            if (current.from >= 0) lines.push_back(current);
            current = Span{at, end};
            width = w;
        } else {
            if (current.from < 0) current.from = at;
            current.to = end;
            width += w + space;
        }
        at = end + 1;
    }
    if (current.from >= 0) lines.push_back(current);

    int blockHeight;
    bool dotsLine = false;
    if (static_cast<int>(lines.size()) > fit) {
        if (!partial) return 1;
        lines.resize(static_cast<size_t>(fit - 1));
        dotsLine = true;
        blockHeight = fit * lineHeight;
    } else {
        blockHeight = static_cast<int>(lines.size()) * lineHeight;
    }
    int top = rect.top() + (rect.height() - blockHeight) / 2;
    const int ascent = fm.ascent();
    const QColor shadow = shadowColor(color);
    for (const Span& line : lines) {
        const int x = lineX(rect, advance(line.from, line.to), options);
        if (!fast) {
            qzavopainter_draw_text_helper(painter, x, top, color, flat.mid(line.from, line.to - line.from), options);
            top += lineHeight;
            continue;
        }
        const qreal baseline = top + ascent + 1;
        const QList<QGlyphRun> runs = shaped->line().glyphRuns(line.from, line.to - line.from);
        const QPointF origin(x - shaped->x(line.from), baseline - shaped->line().ascent());
        if (options & ZAVOFILLTEXT_SHADOW) {
            painter->setPen(shadow);
            for (const QGlyphRun& run : runs) painter->drawGlyphRun(origin + QPointF(1, 1), run);
        }
        painter->setPen(color);
        for (const QGlyphRun& run : runs) painter->drawGlyphRun(origin, run);
        top += lineHeight;
    }
    if (dotsLine) qzavopainter_draw_text_helper(painter, lineX(rect, dotsWidth, options), top, color, kDots, options);
    return 1;
}

extern "C" ZAVO_API ReturnStatus ZAVOPAINTER_DrawText(void* painter, const _ZAVORECT* rect, uint32_t color,
                                                      const char* text, ZAVOFILLTEXTOPTIONS options) {
    if (!painter) {
        ZKDEBUG_Log(1, "ZAVOPAINTER_DrawText: no painter");
        return 0;
    }
    if (!text) return 1;
    return QZAVOPAINTER_DrawText(static_cast<QPainter*>(painter), QZAVOPAINTER_toQRect(rect),
                                 QZAVOPAINTER_toQColor(color), QString::fromUtf8(text), options);
}

ZAVO_API QString ZAVOPAINTER_KeySequenceString(const QString& actionId, const QString& fallback) {
    const QByteArray id = actionId.toUtf8();
    char* answer = nullptr;
    const int sent = ZKNOTIFY_SendEvent(nullptr, 0, ZAVOAPP_REQUEST_KEY_SEQUENCE_STRING,
                                        const_cast<char*>(id.constData()), &answer);
    if (sent != 0 || !answer) {
        std::free(answer);
        return fallback;
    }
    QString keys = QString::fromUtf8(answer).toUpper();
    std::free(answer);
    keys.replace(QLatin1String("RETURN"), QLatin1String("ENTER"));
    return keys;
}

extern "C" ZAVO_API char* ZAVOtranslate(const char* text, char* buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    if (!text) {
        buffer[0] = 0;
        return buffer;
    }
    const QByteArray out = QCoreApplication::translate("QObject", text).toUtf8();
    size_t n = std::min<size_t>(static_cast<size_t>(out.size()), static_cast<size_t>(size) - 1);
    // Never cut a character in two: step back over continuation bytes.
    if (n < static_cast<size_t>(out.size()))
        while (n > 0 && (static_cast<unsigned char>(out[static_cast<qsizetype>(n)]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, out.constData(), n);
    buffer[n] = 0;
    return buffer;
}

#include "canvas_qt_internal.h"

// One pass from left to right: a decoded character is never decoded again.
QString zavocanvas::decodeText(const char* text) {
    if (!text) return QString();
    std::string out;
    const size_t n = std::strlen(text);
    out.reserve(n);
    auto put = [&out](char16_t code) { out += QString(QChar(code)).toStdString(); };
    for (size_t i = 0; i < n;) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        if (i + 1 >= n) break; // a backslash at the end is dropped
        const char a = text[i + 1];
        if (a == '\'' && (i + 2 >= n || text[i + 2] == ' ' || text[i + 2] == '\n')) {
            put(0x02BC);
            i += 2;
            continue;
        }
        if (i + 2 >= n) {
            out += '?';
            break;
        }
        const char b = text[i + 2];
        char16_t code = 0;
        for (const Escape& e : kEscapes)
            if (e.text[1] == a && e.text[2] == b) {
                code = e.code;
                break;
            }
        if (code) put(code);
        else out += '?';
        i += 3;
    }
    return QString::fromStdString(out);
}
