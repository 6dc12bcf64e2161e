#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

namespace {

// Collects the lines the kit logs while it lives.
class LogCapture {
  public:
    LogCapture() {
        logger_ = ZKLOG_CreateLogger(&LogCapture::onLine, this);
        previous_ = ZKLOG_SetDefaultLogger(logger_);
    }
    ~LogCapture() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    static void onLine(void* self, int, const char* text) {
        auto* me = static_cast<LogCapture*>(self);
        std::lock_guard lock(me->mutex_);
        me->lines_.emplace_back(text);
    }
    _ZKLOGGER* logger_ = nullptr;
    _ZKLOGGER* previous_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string stringValue(const char* text, const char* key, const char* def, int* result = nullptr,
                        int size = 256) {
    std::vector<char> buffer(size_t(size) + 8, 'X');
    int r = ZKSTRING_GetStringValueFromString(text, key, def, buffer.data(), size);
    if (result) *result = r;
    EXPECT_EQ(buffer[size_t(size)], 'X') << "wrote past size";
    return buffer.data();
}

} // namespace

TEST(ParamText, DoubleReadsValuesAndProducts) {
    struct Case {
        const char* text;
        const char* key;
        double expected;
    } cases[] = {
        {"lineargain=0.8123*0.50000000", "lineargain", 0.40615},
        {"a=1,lineargain = 0.8123 * 0.5 ,b=2", "lineargain", 0.40615},
        {"x=-(1+2)*3/4", "x", -2.25},
        {"x=1e-3", "x", 0.001},
        {"x=.5", "x", 0.5},
        {"x=--2", "x", 2.0},
        {"x=0x10/4", "x", 4.0},
        {"x=[0.25]", "x", 0.25},
        {"x=[[0.25]]", "x", 0.25},
        {"x=\"1.5\"", "x", 1.5},
        {"x=1,x=2", "x", 1.0},                         // the first pair wins
        {"X=5,x=6", "x", 6.0},                         // keys are case-sensitive
        {"fx=GAIN[gain=2.0,b=1],gain=3", "gain", 3.0}, // pairs inside brackets belong to the value
        {"path=\"a,gain=9\",gain=4", "gain", 4.0},     // and so do pairs inside quotes
        {"gain=2.0", "missing", -7.0},
        {"", "gain", -7.0},
        {"gain", "gain", -7.0}, // a flag has no number
        {"gain=", "gain", -7.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZKSTRING_GetDoubleValueFromString(c.text, c.key, -7.0), c.expected) << c.text;
    EXPECT_FLOAT_EQ(ZKSTRING_GetFloatValueFromString("gain=0.8123*0.5", "gain", 1.0f), 0.40615f);
    EXPECT_EQ(ZKSTRING_GetDoubleValueFromString(nullptr, "gain", 3.0), 3.0);
}

TEST(ParamText, MalformedValuesGiveTheDefaultAndOneLine) {
    const std::string deep = "x=" + std::string(40, '(') + "1" + std::string(40, ')');
    const std::string brackets = "x=" + std::string(100000, '[');
    const char* texts[] = {
        "x=[1",       "x=1]", "x=abc", "x=1e999",       "x=1/0",      "x=1/(2-2)",      "x=inf",
        "x=nan",      "x=1e", "x=1+",  "x=(1",          "x=\"1",      "x=[1,2]",        "x=[[1],[2]]",
        "x=\xff\xfe", "x=0x", "x=1 2", "x=1e300*1e300", deep.c_str(), brackets.c_str(),
    };
    for (const char* text : texts) {
        LogCapture log;
        EXPECT_EQ(ZKSTRING_GetDoubleValueFromString(text, "x", -7.0), -7.0) << text;
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].rfind("ZKSTRING_GetDoubleValueFromString:", 0), 0u) << lines[0];
    }
    // A float that does not fit single precision is malformed for the float reader only.
    EXPECT_EQ(ZKSTRING_GetFloatValueFromString("x=1e39", "x", 2.0f), 2.0f);
    EXPECT_EQ(ZKSTRING_GetDoubleValueFromString("x=1e39", "x", 2.0), 1e39);
}

TEST(ParamText, IntegersAndWords) {
    struct Case {
        const char* value;
        int64_t asInt; // -7 = the default
        int64_t asWord64;
    } cases[] = {
        {"42", 42, 42},
        {"-0x10", -16, -16},
        {" +7 ", 7, 7},
        {"2.9", 2, 2}, // fractions truncate toward zero
        {"-2.9", -2, -2},
        {"44100*2", 88200, 88200},
        {"1.5e6", 1500000, 1500000},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", INT32_MIN, -2147483648LL},
        {"2147483648", -7, 2147483648LL},
        {"9223372036854775807", -7, INT64_MAX},
        {"-9223372036854775808", -7, INT64_MIN},
        {"9223372036854775808", -7, -7},
        {"99999999999999999999999", -7, -7},
        {"1e30", -7, -7},
        {"twelve", -7, -7},
    };
    for (const auto& c : cases) {
        std::string text = std::string("n=") + c.value;
        EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(text.c_str(), "n", -7), c.asInt) << c.value;
        EXPECT_EQ(ZKSTRING_GetWord64ValueFromString(text.c_str(), "n", -7), c.asWord64) << c.value;
    }
}

TEST(ParamText, Booleans) {
    struct Case {
        const char* text;
        bool def;
        bool expected;
    } cases[] = {
        {"b=1", false, true},      {"b=0", true, false},   {"b=true", false, true},
        {"b=FALSE", true, false},  {"b=Yes", false, true}, {"b=no", true, false},
        {"b=On", false, true},     {"b=off", true, false}, {"b=2", false, true},
        {"b=0.0", true, false},    {"b=-1", false, true},  {"b", false, true},
        {"a=1,b", false, true},    {"b=", true, true},     {"b=maybe", true, true},
        {"b=maybe", false, false}, {"c=1", true, true},    {"readregions=0", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZKSTRING_GetBooleanValueFromString(c.text, "b", c.def), c.expected)
            << c.text << " " << c.def;
}

TEST(ParamText, StringValues) {
    struct Case {
        const char* text;
        const char* def;
        int result;
        const char* expected;
        int length; // ZKSTRING_GetStringLengthFromString
    } cases[] = {
        {"fftlen=512,label=Hamming", "Hann", 1, "Hamming", 7},
        {"fftlen=512", "Hann", 2, "Hann", -1},
        {"fftlen=512", nullptr, 0, "", -1},
        {"label=\"a, [b] = c\",x=1", nullptr, 1, "a, [b] = c", 10},
        {"label=\"say \\\"hi\\\" \\\\ C:\\dir\"", nullptr, 1, "say \"hi\" \\ C:\\dir", 17},
        {"label=  two words  ", nullptr, 1, "two words", 9},
        {"label=[1,2],x=3", nullptr, 1, "[1,2]", 5},
        {"label=GAIN[gain=2]:WAV", nullptr, 1, "GAIN[gain=2]:WAV", 16},
        {"label", "d", 1, "", 0},
        {"label=", "d", 1, "", 0},
        {"label=\xe9t\xe9", nullptr, 1, "\xe9t\xe9", 3}, // Latin-1 bytes pass through
        {"label=\"open", "d", 2, "d", -1},
        {"label=[open", "d", 2, "d", -1},
        {"label=\"a\"b", "d", 2, "d", -1},
    };
    for (const auto& c : cases) {
        int r = -1;
        EXPECT_EQ(stringValue(c.text, "label", c.def, &r), c.expected) << c.text;
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(ZKSTRING_GetStringLengthFromString(c.text, "label"), c.length) << c.text;
    }
}

TEST(ParamText, StringValueIsCutToTheBuffer) {
    int r = 0;
    EXPECT_EQ(stringValue("k=abcdef", "k", nullptr, &r, 4), "abc");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(stringValue("k=abcdef", "z", "uvwxyz", &r, 3), "uv");
    EXPECT_EQ(r, 2);
    // The length answer sizes a buffer that takes the whole value.
    const char* text = "k=\"x,y\"";
    int n = ZKSTRING_GetStringLengthFromString(text, "k");
    EXPECT_EQ(stringValue(text, "k", nullptr, &r, n + 1), "x,y");
    char one[1] = {'X'};
    EXPECT_EQ(ZKSTRING_GetStringValueFromString("k=abc", "k", nullptr, one, 1), 1);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(ZKSTRING_GetStringValueFromString("k=abc", "k", nullptr, nullptr, 10), 0);
    EXPECT_EQ(ZKSTRING_GetStringValueFromString("k=abc", "k", nullptr, one, 0), 0);
}

TEST(ParamText, HasParam) {
    EXPECT_TRUE(ZKSTRING_HasParam("a=1,decay_time=30", "decay_time"));
    EXPECT_TRUE(ZKSTRING_HasParam("a=1, flag ,b=2", "flag"));
    EXPECT_TRUE(ZKSTRING_HasParam("a=[1", "a")); // present, even though its value is malformed
    EXPECT_FALSE(ZKSTRING_HasParam("a=[b=1]", "b"));
    EXPECT_FALSE(ZKSTRING_HasParam("ab=1", "a"));
    EXPECT_FALSE(ZKSTRING_HasParam("=1,,", ""));
    EXPECT_FALSE(ZKSTRING_HasParam(nullptr, "a"));
    EXPECT_FALSE(ZKSTRING_HasParam("a=1", nullptr));
}

TEST(ParamText, VectorsAndMatrices) {
    struct Case {
        const char* value;
        int vectorCount; // -1: not a vector
        int rows, cols;  // -1: not a matrix
        std::vector<double> values;
    } cases[] = {
        {"0.5", 1, 1, 1, {0.5}},
        {"[1,2]", 2, 1, 2, {1, 2}},
        {" [ 1 , 2*3 , \"4\" ] ", 3, 1, 3, {1, 6, 4}},
        {"[]", 0, 0, 0, {}},
        {"[[1,2],[3,4]]", -1, 2, 2, {1, 2, 3, 4}},
        {"[[0.8,-0.7404872,0.6827664]]", 3, 1, 3, {0.8, -0.7404872, 0.6827664}},
        {"[[1],[2],[3]]", -1, 3, 1, {1, 2, 3}},
        {"[[1,2],[3]]", -1, -1, -1, {}},
        {"[1,[2]]", -1, -1, -1, {}},
        {"[[[1]]]", -1, -1, -1, {}},
        {"[1,,2]", -1, -1, -1, {}},
        {"[1,]", -1, -1, -1, {}},
        {"[1,a]", -1, -1, -1, {}},
        {"[1,2]x", -1, -1, -1, {}},
        {"[1,2", -1, -1, -1, {}},
        {"", -1, -1, -1, {}},
    };
    for (const auto& c : cases) {
        std::string text = std::string("z=1,v=") + c.value + ",w=2";
        int count = -5;
        EXPECT_EQ(ZKSTRING_GetVectorSizeFromString(text.c_str(), "v", &count), c.vectorCount >= 0) << c.value;
        if (c.vectorCount >= 0) {
            EXPECT_EQ(count, c.vectorCount) << c.value;
            std::vector<double> d(size_t(count) + 1, -99.0);
            std::vector<float> f(size_t(count) + 1, -99.0f);
            ASSERT_EQ(ZKSTRING_GetDoubleVectorValuesFromString(text.c_str(), "v", d.data(), count), 1)
                << c.value;
            ASSERT_EQ(ZKSTRING_GetFloatVectorValuesFromString(text.c_str(), "v", f.data(), count), 1)
                << c.value;
            for (int i = 0; i < count; ++i) {
                EXPECT_DOUBLE_EQ(d[size_t(i)], c.values[size_t(i)]) << c.value;
                EXPECT_FLOAT_EQ(f[size_t(i)], float(c.values[size_t(i)])) << c.value;
            }
            EXPECT_EQ(d[size_t(count)], -99.0) << "wrote past count";
        } else {
            EXPECT_EQ(count, 0) << c.value;
            double d[8];
            EXPECT_EQ(ZKSTRING_GetDoubleVectorValuesFromString(text.c_str(), "v", d, 8), 0) << c.value;
        }
        int rows = -5, cols = -5;
        EXPECT_EQ(ZKSTRING_GetMatrixSizeFromString(text.c_str(), "v", &rows, &cols), c.rows >= 0) << c.value;
        if (c.rows >= 0) {
            EXPECT_EQ(rows, c.rows) << c.value;
            EXPECT_EQ(cols, c.cols) << c.value;
            std::vector<double> m(size_t(rows * cols) + 1, -99.0);
            ASSERT_EQ(ZKSTRING_GetDoubleMatrixValuesFromString(text.c_str(), "v", m.data(), rows, cols), 1);
            for (size_t i = 0; i < c.values.size(); ++i)
                EXPECT_DOUBLE_EQ(m[i], c.values[i]) << c.value;
        }
    }
}

TEST(ParamText, ReadersCopyOnlyWhatFits) {
    const char* text = "mg=[[1,2,3],[4,5,6]],ch=[1,0,-1]";
    // A 3 x 2 destination takes the overlap of the 2 x 3 matrix; the rest stays untouched.
    float m[6];
    std::fill(std::begin(m), std::end(m), -1.0f);
    ASSERT_EQ(ZKSTRING_GetFloatMatrixValuesFromString(text, "mg", m, 3, 2), 1);
    const float expected[6] = {1, 2, 4, 5, -1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;

    uint32_t w[2] = {7, 7};
    ASSERT_EQ(ZKSTRING_GetWord32VectorValuesFromString(text, "ch", w, 2), 1);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 0u);
    uint32_t w3[3];
    ASSERT_EQ(ZKSTRING_GetWord32VectorValuesFromString(text, "ch", w3, 3), 1);
    EXPECT_EQ(w3[2], 0xFFFFFFFFu); // signed channel numbers keep their bits
    uint32_t wm[6];
    ASSERT_EQ(ZKSTRING_GetWord32MatrixValuesFromString(text, "mg", wm, 2, 3), 1);
    EXPECT_EQ(wm[5], 6u);
    EXPECT_EQ(ZKSTRING_GetWord32VectorValuesFromString("ch=[1,4294967296]", "ch", w, 2), 0);
    EXPECT_EQ(ZKSTRING_GetFloatVectorValuesFromString(text, "ch", nullptr, 3), 0);
    EXPECT_EQ(ZKSTRING_GetFloatVectorValuesFromString(text, "ch", nullptr, 0), 1);
    EXPECT_EQ(ZKSTRING_GetVectorSizeFromString(text, "ch", nullptr), 0);
}

TEST(ParamText, AddValuesReplaceOrAppend) {
    struct Case {
        const char* start;
        const char* key;
        int value;
        const char* expected;
    } cases[] = {
        {"", "decay_time", 30, "decay_time=30"},
        {"  ", "a", 1, "a=1"},
        {"b=2", "a", -1, "b=2,a=-1"},
        {"b=2,", "a", 1, "b=2,a=1"},
        {"a=1,b=2", "a", 5, "a=5,b=2"},
        {"x=[1,2],a=\"q,r\",b=2", "a", 5, "x=[1,2],a=5,b=2"},
        {"b=2,a,c=3", "a", 5, "b=2,a=5,c=3"},
        {"a=1,a=2", "a", 5, "a=5,a=2"},
        {"fx=G[a=1]", "a", 5, "fx=G[a=1],a=5"},
    };
    for (const auto& c : cases) {
        char text[64];
        std::strcpy(text, c.start);
        ASSERT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, c.key, c.value), 1) << c.start;
        EXPECT_STREQ(text, c.expected) << c.start;
        EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(text, c.key, -99), c.value) << c.start;
    }
}

TEST(ParamText, AddValueFailuresLeaveTheTextAlone) {
    char text[12] = "a=1,b=2";
    LogCapture log;
    EXPECT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, "c", 1234), 0); // "a=1,b=2,c=1234" needs 15
    EXPECT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, "bad,key", 1), 0);
    EXPECT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, "", 1), 0);
    EXPECT_EQ(ZKSTRING_AddDoubleValueToString(text, sizeof text, "d", std::nan("")), 0);
    EXPECT_EQ(ZKSTRING_AddStringValueToString(text, sizeof text, "s", nullptr), 0);
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_STREQ(text, "a=1,b=2");
    EXPECT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, "c", 1), 1); // exactly fits 11 + 1
    EXPECT_STREQ(text, "a=1,b=2,c=1");

    char open[32] = "a=[1,2";
    EXPECT_EQ(ZKSTRING_AddBooleanValueToString(open, sizeof open, "b", true), 0);
    EXPECT_STREQ(open, "a=[1,2");
    char unterminated[4] = {'a', '=', '1', '2'};
    EXPECT_EQ(ZKSTRING_AddBooleanValueToString(unterminated, sizeof unterminated, "b", true), 0);
}

TEST(ParamText, AddedValuesReadBack) {
    const double doubles[] = {0.1, -1.0 / 3.0, 1e-300, 6.02214076e23, 0.0, 48000.0, 3.141592653589793};
    char text[256] = "gain=2";
    for (double d : doubles) {
        ASSERT_EQ(ZKSTRING_AddDoubleValueToString(text, sizeof text, "v", d), 1);
        EXPECT_EQ(ZKSTRING_GetDoubleValueFromString(text, "v", -1.0), d) << text;
    }
    ASSERT_EQ(ZKSTRING_AddBooleanValueToString(text, sizeof text, "on", true), 1);
    EXPECT_TRUE(ZKSTRING_GetBooleanValueFromString(text, "on", false));
    ASSERT_EQ(ZKSTRING_AddBooleanValueToString(text, sizeof text, "on", false), 1);
    EXPECT_FALSE(ZKSTRING_GetBooleanValueFromString(text, "on", true));

    const char* strings[] = {"plain", "",           " padded ",      "a,b", "[1,2]",         "[1,2",
                             "x]y",   "\"quoted\"", "back\\slash\"", "k=v", "GAIN[g=1]:WAV", "\xc3\xa9\xff"};
    for (const char* s : strings) {
        ASSERT_EQ(ZKSTRING_AddStringValueToString(text, sizeof text, "s", s), 1) << s;
        ASSERT_EQ(ZKSTRING_AddIntegerValueToString(text, sizeof text, "after", 7), 1) << s;
        EXPECT_EQ(stringValue(text, "s", nullptr), s) << text;
        EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(text, "after", 0), 7) << text;
        EXPECT_EQ(ZKSTRING_GetDoubleValueFromString(text, "gain", 0), 2.0) << text;
    }
    // A bracketed value stays a list, so a vector written as text reads back as a vector.
    ASSERT_EQ(ZKSTRING_AddStringValueToString(text, sizeof text, "ch", "[1,0]"), 1);
    int count = 0;
    EXPECT_EQ(ZKSTRING_GetVectorSizeFromString(text, "ch", &count), 1);
    EXPECT_EQ(count, 2);
}

TEST(ParamText, CaseHelpers) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int sign;
    } cases[] = {
        {"EMBEDDED", "embedded", 8, 0},
        {"bol", "bold", 4, -1},
        {"bolder", "bold", 6, 1},
        {"rttm_x", "RTTM_y", 5, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"", "", 10, 0},
        {"a", "a", 0, 0},
        {nullptr, nullptr, 3, 0},
        {nullptr, "a", 1, -1},
        {"\xe9", "\xc9", 1, 1}, // only ASCII letters fold
    };
    for (const auto& c : cases) {
        int r = ZKSTRING_CompareInsensitiveN(c.a, c.b, c.n);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    }
    char text[] = "Mixed Case 123 \xc3\x89";
    EXPECT_STREQ(ZKSTRING_Strlwr(text), "mixed case 123 \xc3\x89");
    EXPECT_STREQ(ZKSTRING_Strupr(text), "MIXED CASE 123 \xc3\x89");
    EXPECT_EQ(ZKSTRING_Strlwr(nullptr), nullptr);
}

TEST(String, ComposeFileName) {
    char out[32];
    struct Case {
        const char *dir, *base, *ext, *expected;
    };
    const Case cases[] = {{"/a", "b", "wav", "/a/b.wav"}, {"/a/", "b", ".wav", "/a/b.wav"},
                          {"", "b", "", "b"},             {nullptr, "b", nullptr, "b"},
                          {"/a", "b.c", "d", "/a/b.c.d"}};
    for (const Case& c : cases) {
        ASSERT_EQ(ZKSTRING_ComposeFileName(c.dir, c.base, c.ext, out, sizeof out), 1) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(ZKSTRING_ComposeFileName("/a", nullptr, "x", out, sizeof out), 0);
    EXPECT_EQ(ZKSTRING_ComposeFileName("/a/long/folder", "name", "wav", out, 8), 0);
}
