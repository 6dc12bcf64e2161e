// libFuzzer target over every parameter-text reader and writer.
// Input: an optional key line ("key\n"), then the parameter text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

namespace {

void quiet(void*, int, const char*) {}

void readAll(const char* text, const char* key) {
    char small[8];
    char big[512];
    ZKSTRING_GetStringValueFromString(text, key, "default", small, sizeof small);
    ZKSTRING_GetStringValueFromString(text, key, nullptr, big, sizeof big);
    int length = ZKSTRING_GetStringLengthFromString(text, key);
    if (length > 0) {
        std::vector<char> exact(size_t(length) + 1);
        ZKSTRING_GetStringValueFromString(text, key, nullptr, exact.data(), length + 1);
    }
    ZKSTRING_GetIntegerValueFromString(text, key, 1);
    ZKSTRING_GetBooleanValueFromString(text, key, true);
    ZKSTRING_GetDoubleValueFromString(text, key, 1.0);
    ZKSTRING_GetFloatValueFromString(text, key, 1.0f);
    ZKSTRING_GetWord64ValueFromString(text, key, 1);
    ZKSTRING_HasParam(text, key);

    int count = 0;
    if (ZKSTRING_GetVectorSizeFromString(text, key, &count) && count < 4096) {
        std::vector<float> f(size_t(count) + 1);
        std::vector<double> d(size_t(count) + 1);
        std::vector<uint32_t> w(size_t(count) + 1);
        ZKSTRING_GetFloatVectorValuesFromString(text, key, f.data(), count);
        ZKSTRING_GetDoubleVectorValuesFromString(text, key, d.data(), count);
        ZKSTRING_GetWord32VectorValuesFromString(text, key, w.data(), count);
    }
    float f3[3];
    ZKSTRING_GetFloatVectorValuesFromString(text, key, f3, 3);
    int rows = 0, cols = 0;
    if (ZKSTRING_GetMatrixSizeFromString(text, key, &rows, &cols) && int64_t(rows) * cols < 4096) {
        std::vector<double> d(size_t(rows) * size_t(cols) + 1);
        std::vector<float> f(d.size());
        std::vector<uint32_t> w(d.size());
        ZKSTRING_GetDoubleMatrixValuesFromString(text, key, d.data(), rows, cols);
        ZKSTRING_GetFloatMatrixValuesFromString(text, key, f.data(), rows, cols);
        ZKSTRING_GetWord32MatrixValuesFromString(text, key, w.data(), rows, cols);
    }
    double d4[4];
    ZKSTRING_GetDoubleMatrixValuesFromString(text, key, d4, 2, 2);
}

void writeAll(const std::string& text, const char* key, const char* value) {
    // A buffer just large enough for the text, then one with room to spare.
    for (size_t extra : {size_t(1), size_t(64)}) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.resize(text.size() + extra, '\0');
        int size = int(buffer.size());
        ZKSTRING_AddIntegerValueToString(buffer.data(), size, key, -12345);
        ZKSTRING_AddBooleanValueToString(buffer.data(), size, key, true);
        ZKSTRING_AddDoubleValueToString(buffer.data(), size, key, 0.1);
        if (ZKSTRING_AddStringValueToString(buffer.data(), size, key, value)) {
            // What was written must read back.
            std::vector<char> back(std::strlen(value) + 1);
            if (ZKSTRING_GetStringValueFromString(buffer.data(), key, nullptr, back.data(),
                                                  int(back.size())) != 1 ||
                std::strcmp(back.data(), value) != 0)
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger(quiet, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    input.erase(std::find(input.begin(), input.end(), '\0'), input.end());
    std::string key = "a";
    std::string text = input;
    size_t newline = input.find('\n');
    if (newline != std::string::npos && newline < 32) {
        key = input.substr(0, newline);
        text = input.substr(newline + 1);
    }
    readAll(text.c_str(), key.c_str());
    readAll(text.c_str(), "a");
    // The value written is the text's first pair, so that odd bytes reach the writer too.
    std::string value = text.substr(0, text.find(','));
    writeAll(text, key.c_str(), value.c_str());
    writeAll(text, "k", text.c_str());
    return 0;
}
