// Text in rectangles: escapes, one line, wrapping with ". . .", elision, shadow, key texts and
// translation. References are drawn with plain QPainter calls.
#include "zavo/qzavo_paint.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/gui_app.h"
#include "zavokit/zk_notify.h"

namespace {

const QColor kInk(20, 90, 200);

class TextPainting : public testing::Test {
protected:
    void SetUp() override {
        enginetest::GuiApp();
        font_ = QFont(QStringLiteral("DejaVu Sans"));
        font_.setPointSize(10);
    }

    QImage draw(int w, int h, const std::function<void(QPainter&)>& f) const {
        QImage image = enginetest::BlankImage(w, h);
        QPainter p(&image);
        p.setFont(font_);
        f(p);
        return image;
    }
    QFontMetrics metrics() const {
        QImage image = enginetest::BlankImage(1, 1);
        QPainter p(&image);
        p.setFont(font_);
        return p.fontMetrics();
    }
    // One line whose top is at y, as the text painter places it.
    static void line(QPainter& p, int x, int y, const QString& s, const QColor& c, bool shadow = false) {
        const int base = y + p.fontMetrics().ascent() + 1;
        if (shadow) {
            QColor b(Qt::black);
            b.setAlpha(c.alpha());
            p.setPen(b);
            p.drawText(x + 1, base + 1, s);
        }
        p.setPen(c);
        p.drawText(x, base, s);
    }

    QFont font_;
};

TEST_F(TextPainting, EscapesOnOneLine) {
    const struct {
        const char* in;
        const char16_t* out;
    } cases[] = {
        {"\\sw\\'1", u"\u0259\u02C8"},
        {"it\\' s", u"it\u02BC s"},
        {"it\\'", u"it\u02BC"},
        {"\\'", u"\u02BC"},
        {"\\bsef", u"\u025B"}, // the first entry's backslash forms the next escape
        {"\\Oe \\oe", u"\u0152 \u0276"},
        {"\\OE", u"\\OE"},
        {"sw ef", u"sw ef"},
        {"\\", u"\\"},
        {"a\\", u"a\\"},
        {"\\'x", u"\\'x"},
        {"\\t.\\h.", u"\u0288\u2027"},
    };
    const QRect rect(0, 0, 400, 40);
    const int lh = metrics().height() + 2;
    for (const auto& c : cases) {
        const QImage got = draw(400, 40, [&](QPainter& p) {
            EXPECT_EQ(QZAVOPAINTER_DrawText(&p, rect, kInk, QString::fromUtf8(c.in), ZAVOFILLTEXT_LEFT), 1);
        });
        const QImage want =
            draw(400, 40, [&](QPainter& p) { line(p, 0, 20 - lh / 2, QString::fromUtf16(c.out), kInk); });
        EXPECT_TRUE(got == want) << c.in;
        EXPECT_FALSE(enginetest::IsBlank(got)) << c.in;
    }
}

TEST_F(TextPainting, AlignmentAndShadow) {
    const QFontMetrics fm = metrics();
    const QString s = QStringLiteral("Hello");
    const int w = fm.horizontalAdvance(s), lh = fm.height() + 2;
    const QRect rect(10, 5, 200, 40);
    const struct {
        ZAVOFILLTEXTOPTIONS options;
        int x;
    } cases[] = {{ZAVOFILLTEXT_CENTER, 10 + 100 - w / 2}, {ZAVOFILLTEXT_LEFT, 10}, {3, 10}, {ZAVOFILLTEXT_RIGHT, 209 - w + 1}};
    for (const auto& c : cases)
        for (bool shadow : {false, true}) {
            const QImage got = draw(240, 60, [&](QPainter& p) {
                QZAVOPAINTER_DrawText(&p, rect, kInk, s, c.options | (shadow ? ZAVOFILLTEXT_SHADOW : 0));
            });
            const QImage want = draw(240, 60, [&](QPainter& p) { line(p, c.x, 5 + 20 - lh / 2, s, kInk, shadow); });
            EXPECT_TRUE(got == want) << c.options << " shadow " << shadow;
        }
}

TEST_F(TextPainting, WrappingThreeLinesIntoTwo) {
    const QFontMetrics fm = metrics();
    // Plain letters, and letters with combining accents (characters and glyphs not one to one).
    for (const QString& word : {QStringLiteral("aaaaaaaa"), QString::fromUtf16(u"e\u0301e\u0301e\u0301e\u0301x")}) {
    const QString text = word + " " + word + "  " + word;
    const int space = fm.horizontalAdvance(u' '), lh = fm.height() + 2;
    const int W = fm.horizontalAdvance(word) + 2 * space + 1;
    const QRect rect(0, 0, W, 2 * lh + 1);
    const QImage none = draw(W, 2 * lh + 1, [&](QPainter& p) { QZAVOPAINTER_DrawText(&p, rect, kInk, text, ZAVOFILLTEXT_LEFT); });
    EXPECT_TRUE(enginetest::IsBlank(none));
    const QImage partial = draw(W, 2 * lh + 1, [&](QPainter& p) {
        QZAVOPAINTER_DrawText(&p, rect, kInk, text, ZAVOFILLTEXT_LEFT | ZAVOFILLTEXT_PARTIAL);
    });
    const QImage want = draw(W, 2 * lh + 1, [&](QPainter& p) {
        line(p, 0, 0, word, kInk);
        line(p, 0, lh, QStringLiteral(". . ."), kInk);
    });
    EXPECT_TRUE(partial == want);
    // Three lines that fit are drawn, block centred.
    const QRect tall(0, 0, W, 3 * lh + 7);
    const QImage all = draw(W, 3 * lh + 7, [&](QPainter& p) { QZAVOPAINTER_DrawText(&p, tall, kInk, text, ZAVOFILLTEXT_LEFT); });
    const QImage allWant = draw(W, 3 * lh + 7, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i) line(p, 0, 3 + i * lh, word, kInk);
    });
    EXPECT_TRUE(all == allWant);
    }
}

TEST_F(TextPainting, WordWiderThanTheBoxAndOneLineBoxes) {
    const QFontMetrics fm = metrics();
    const int lh = fm.height() + 2;
    const QString text = QStringLiteral("ab Supercalifragilistic");
    const int W = fm.horizontalAdvance(QStringLiteral("Supercali"));
    const QRect rect(0, 0, W, 3 * lh);
    EXPECT_TRUE(enginetest::IsBlank(draw(W, 3 * lh, [&](QPainter& p) { QZAVOPAINTER_DrawText(&p, rect, kInk, text, 0); })));
    const QImage dots = draw(W, 3 * lh, [&](QPainter& p) { QZAVOPAINTER_DrawText(&p, rect, kInk, text, ZAVOFILLTEXT_PARTIAL); });
    const QImage want = draw(W, 3 * lh, [&](QPainter& p) {
        const int dw = fm.horizontalAdvance(QStringLiteral(". . ."));
        line(p, W / 2 - dw / 2, (3 * lh - lh) / 2, QStringLiteral(". . ."), kInk);
    });
    EXPECT_TRUE(dots == want);

    const QRect oneLine(0, 0, 300, lh);
    EXPECT_TRUE(enginetest::IsBlank(draw(300, lh, [&](QPainter& p) { QZAVOPAINTER_DrawText(&p, oneLine, kInk, "Hi", 1); })));
    EXPECT_FALSE(enginetest::IsBlank(draw(300, lh, [&](QPainter& p) {
        QZAVOPAINTER_DrawText(&p, oneLine, kInk, "Hi", ZAVOFILLTEXT_ELIDED);
    })));
}

TEST_F(TextPainting, PlainFunctionForm) {
    _ZAVORECT r{0, 0, 64, 32, 63, 31};
    EXPECT_EQ(ZAVOPAINTER_DrawText(nullptr, &r, 0xff000000u, "x", 0), 0);
    const QImage image = draw(64, 32, [&](QPainter& p) { EXPECT_EQ(ZAVOPAINTER_DrawText(&p, &r, 0xff000000u, nullptr, 0), 1); });
    EXPECT_TRUE(enginetest::IsBlank(image));
    // 0xAABBGGRR: opaque red.
    const QImage red = draw(64, 32, [&](QPainter& p) { ZAVOPAINTER_DrawText(&p, &r, 0xff0000ffu, "W", 0); });
    bool sawRed = false;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (red.pixel(x, y) == qRgb(255, 0, 0)) sawRed = true;
    EXPECT_TRUE(sawRed);
}

TEST_F(TextPainting, HostileTextsEndCleanly) {
    std::string big(1 << 20, 'a');
    for (size_t i = 5; i < big.size(); i += 7) big[i] = ' ';
    const std::string bigWord(1 << 20, 'w');
    std::string rtl, marks; // texts whose characters and glyphs do not pair one to one
    while (rtl.size() < (1 << 20)) rtl += "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ";
    while (marks.size() < (1 << 20)) marks += "e\xcc\x81\xcc\x81 ";
    const std::string cases[] = {"\\",     "\\\\\\", "abc\\'",  "\\'\\'\\'", std::string("\xff\xfe\xc3 \xe2\x82", 7),
                                 "   \t\n ", "",       big,       bigWord,    std::string(5000, '\\'), rtl, marks};
    const _ZAVORECT rects[] = {{0, 0, 64, 32, 63, 31}, {10, 10, -5, -5, 4, 4}, {0, 0, 0, 0, -1, -1}, {0, 0, 3, 100, 2, 99}};
    for (const std::string& text : cases)
        for (const _ZAVORECT& r : rects)
            draw(64, 32, [&](QPainter& p) { EXPECT_EQ(ZAVOPAINTER_DrawText(&p, &r, 0xff000000u, text.c_str(), 4), 1); });
}

int keyHandler(_EVENT_NOTIFICATION* e, void* context) {
    if (e->kind != ZAVOAPP_REQUEST_KEY_SEQUENCE_STRING) return 1;
    const char* answer = static_cast<const char*>(context);
    if (std::strcmp(static_cast<const char*>(e->payload1), "zavocanvas.editSelectedRegion") != 0) return 1;
    *static_cast<char**>(e->payload2) = strdup(answer);
    return 0;
}

TEST_F(TextPainting, KeySequenceTexts) {
    const QString fallback = QStringLiteral("ENTER");
    EXPECT_EQ(ZAVOPAINTER_KeySequenceString("zavocanvas.editSelectedRegion", "fallback"), QStringLiteral("fallback"));
    char ret[] = "Return";
    char ctrl[] = "Ctrl+Shift+R";
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(keyHandler, ret, 0), 1);
    EXPECT_EQ(ZAVOPAINTER_KeySequenceString("zavocanvas.editSelectedRegion", "x"), QStringLiteral("ENTER"));
    EXPECT_EQ(ZAVOPAINTER_KeySequenceString("other.action", "x"), QStringLiteral("x"));
    ZKNOTIFY_DelDefaultHandler(keyHandler, ret);
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(keyHandler, ctrl, 0), 1);
    EXPECT_EQ(ZAVOPAINTER_KeySequenceString("zavocanvas.editSelectedRegion", "x"), QStringLiteral("CTRL+SHIFT+R"));
    ZKNOTIFY_DelDefaultHandler(keyHandler, ctrl);
}

TEST_F(TextPainting, TranslationIntoFixedBuffers) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ZAVOtranslate("abcd", buf, 4), buf);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, '#', sizeof buf);
    ZAVOtranslate("abcd", buf, 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(ZAVOtranslate("abcd", nullptr, 4), nullptr);
    ZAVOtranslate("a\xc3\xa9z", buf, 3); // never half of the é
    EXPECT_STREQ(buf, "a");
    ZAVOtranslate("a\xc3\xa9z", buf, 4);
    EXPECT_STREQ(buf, "a\xc3\xa9");
    ZAVOtranslate(nullptr, buf, 4);
    EXPECT_STREQ(buf, "");
}

} // namespace
