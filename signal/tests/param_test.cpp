#include "support/log_capture.h"
#include "zavosignal/audio_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
    std::string name;
    std::string params;
    const char* next;
};

Decoded decode(const char* text, int paramsSize = 256) {
    char name[AUDIO_PARAM_NAME_SIZE];
    std::vector<char> params(size_t(paramsSize > 0 ? paramsSize : 1), 'x');
    const char* next = AUDIO_DecodeParameter(text, name, params.data(), paramsSize);
    return {name, std::string(params.data()), next};
}

struct Row {
    const char* text;
    const char* name;
    const char* params;
    const char* next; // null: no next element
};

const Row kRows[] = {
    {"", "", "", nullptr},
    {"WAV", "WAV", "", nullptr},
    {"gain[gain=2.0]:wav", "GAIN", "gain=2.0", "wav"},
    {"FX[a=[1,2],b=3]", "FX", "a=[1,2],b=3", nullptr},
    {"[sr=8000]", "", "sr=8000", nullptr},
    {"X[]:Y", "X", "", "Y"},
    {"X[p]junk:Y", "X", "p", "Y"},
    {":Y", "", "", "Y"},
    {"FX[path=a:b]:Y", "FX", "path=a:b", "Y"},
    {"pcm16[Rate=8000, Mode = \"Ab\"]", "PCM16", "Rate=8000, Mode = \"Ab\"", nullptr},
    {"A:B:C", "A", "", "B:C"},
};

class DecodeTable : public testing::TestWithParam<Row> {};

TEST_P(DecodeTable, SplitsFirstElement) {
    const Row& row = GetParam();
    const Decoded d = decode(row.text);
    EXPECT_EQ(d.name, row.name);
    EXPECT_EQ(d.params, row.params);
    if (row.next)
        EXPECT_STREQ(d.next, row.next);
    else
        EXPECT_EQ(d.next, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, DecodeTable, testing::ValuesIn(kRows));

TEST(DecodeParameter, WalksAChainWithNestedElements) {
    const char* text = "FX[path=a:b]:GAIN[gain=0.5]:OUT[chain=[X[a=1]:Y]]";
    std::vector<std::pair<std::string, std::string>> elements;
    for (const char* p = text; p;) {
        char name[AUDIO_PARAM_NAME_SIZE];
        char params[64];
        p = AUDIO_DecodeParameter(p, name, params, sizeof params);
        elements.emplace_back(name, params);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"FX", "path=a:b"}, {"GAIN", "gain=0.5"}, {"OUT", "chain=[X[a=1]:Y]"}};
    EXPECT_EQ(elements, expected);
}

TEST(DecodeParameter, MalformedBracketsGiveNullAndEmptyOutputsWithoutMessage) {
    LogCapture log;
    for (const char* text : {"X[a=1", "X]:Y", "]a[", "FX[[a]:Y", "X[a]]"}) {
        const Decoded d = decode(text);
        EXPECT_EQ(d.next, nullptr) << text;
        EXPECT_EQ(d.name, "") << text;
        EXPECT_EQ(d.params, "") << text;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(DecodeParameter, BufferEndingInsideInnerBracketLogsAndFails) {
    LogCapture log;
    const Decoded d = decode("X[ab[c]]", 3);
    EXPECT_EQ(d.next, nullptr);
    EXPECT_TRUE(log.contains("AUDIO_DecodeParameter: Decode parameter error (expecting ']')"));
}

TEST(DecodeParameter, SmallBufferKeepsTerminatedPrefix) {
    const Decoded d = decode("X[abcdef]:Y", 4);
    EXPECT_EQ(d.params, "abc");
    EXPECT_STREQ(d.next, "Y");
}

TEST(DecodeParameter, LongNameSpillsIntoParameterText) {
    const std::string name60(60, 'n');
    const Decoded d = decode(name60.c_str());
    EXPECT_EQ(d.name, std::string(47, 'N'));
    EXPECT_EQ(d.params, std::string(13, 'n'));
    EXPECT_EQ(d.next, nullptr);
}

TEST(DecodeParameter, NullOutputsStillFindNextElement) {
    EXPECT_STREQ(AUDIO_DecodeParameter("A[x=[1]]:B", nullptr, nullptr, 0), "B");
    EXPECT_EQ(AUDIO_DecodeParameter(nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(DecodeParameter, DeepNestingIsHandled) {
    const std::string open(200000, '[');
    const std::string close(200000, ']');
    const std::string balanced = "X" + open + close + ":Y";
    EXPECT_STREQ(AUDIO_DecodeParameter(balanced.c_str(), nullptr, nullptr, 0), "Y");
    const std::string unbalanced = "X" + open + ":Y";
    EXPECT_EQ(AUDIO_DecodeParameter(unbalanced.c_str(), nullptr, nullptr, 0), nullptr);
}

} // namespace
