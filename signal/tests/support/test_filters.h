// Format filters made by the tests and registered at run time, with slots that only count calls.
#pragma once

#include "zavosignal/audio_filter.h"

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

// Probe slots: each accepts a stream whose first four bytes are its magic.
bool probeMagicA(_HFile* stream); // "AAAA"
bool probeMagicB(_HFile* stream); // "BBBB"

struct TestTag {
    std::string name{};
    uint16_t container = 0;
    uint16_t coder = 0;
    std::string description = "test tag";
    uint32_t flags = AUDIO_TAG_READ | AUDIO_TAG_WRITE;
    const char* mimeType = nullptr;
};

struct TestFilterSpec {
    std::string name{};
    uint32_t flags = AUDIO_FILTER_READ;
    uint32_t capabilities = 0;
    const char* extensions = nullptr;
    const char* mimeTypes = nullptr;
    std::vector<TestTag> tags{};
    AUDIOFILTER_ProbeFn probe = nullptr;
    AUDIOFILTER_InitializeFn initialize = nullptr;
    AUDIOFILTER_FinalizeFn finalize = nullptr;
    AUDIOFILTER_CheckFormatFn checkFormat = nullptr;
};

// Owns descriptors built from specs; removes every one it registered when destroyed.
class TestFilters {
  public:
    ~TestFilters();
    // Builds a descriptor with read slots when flags has AUDIO_FILTER_READ and write slots when it
    // has AUDIO_FILTER_WRITE.
    const _sAUDIOFormatFilter* make(const TestFilterSpec& spec);
    // make + AUDIO_AddFormatFilter; answers the descriptor (registered or not).
    const _sAUDIOFormatFilter* add(const TestFilterSpec& spec, int* result = nullptr);

  private:
    struct Owned {
        std::string name;
        std::vector<std::string> tagTexts;
        std::vector<_sAUDIOFormatTag> tags;
        _sAUDIOFormatFilter filter{};
    };
    std::deque<Owned> owned_;
};
