// The effect descriptor registry: registration rules, removal order, look-up by class name,
// format support of effect strings, and the built-in descriptors of this build.
#include "zavosignal/audio_effect.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

void* fakeCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT*, const char*) {
    static int instance;
    return &instance;
}
int fakeDestroy(void*) {
    return 1;
}
int fakeProcess(void*, const float*, int64_t*, float*, int64_t*, bool) {
    return 1;
}
int fakeLoop(void*) {
    return 1;
}
bool fakeSetBuffer(void*, _SAFEBUFFER*, int) {
    return true;
}

int initializeCalls = 0, finalizeCalls = 0;
int refusingInitialize() {
    ++initializeCalls;
    return 0;
}
int countingInitialize() {
    ++initializeCalls;
    return 1;
}
int countingFinalize(const _AUDIOEFFECTFILTER*) {
    ++finalizeCalls;
    return 7;
}

class EffectRegistry : public testing::Test {
  protected:
    void SetUp() override {
        AUDIO_FinalizeEffectFilters();
        initializeCalls = finalizeCalls = 0;
    }
    void TearDown() override { AUDIO_FinalizeEffectFilters(); }

    _AUDIOEFFECTFILTER& make(const std::string& name, uint32_t flags = AUDIOFX_FLAG_PROCESS,
                             uint32_t mask = AUDIOFX_ANY_FORMAT) {
        names_.push_back(name);
        _AUDIOEFFECTFILTER& d = descriptors_.emplace_back();
        d.displayName = d.className = d.description = names_.back().c_str();
        d.version = AUDIOFX_DESCRIPTOR_VERSION;
        d.blockSize = 8192;
        d.count1 = d.count2 = 1;
        d.formatMask = mask;
        d.flags = flags;
        d.Create = fakeCreate;
        d.Destroy = fakeDestroy;
        d.Process = fakeProcess;
        return d;
    }

    std::deque<std::string> names_;
    std::deque<_AUDIOEFFECTFILTER> descriptors_;
};

TEST_F(EffectRegistry, HoldsAtMost256Descriptors) {
    for (int i = 0; i < AUDIOFX_MAX_EFFECT_FILTERS; ++i)
        ASSERT_EQ(AUDIO_AddEffectFilter(&make("FX" + std::to_string(i))), 1) << i;
    LogCapture log;
    EXPECT_EQ(AUDIO_AddEffectFilter(&make("ONEMORE")), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(AUDIO_CountEffectFilters(), AUDIOFX_MAX_EFFECT_FILTERS);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("ONEMORE"), nullptr);
}

TEST_F(EffectRegistry, NamesRegisterByCaseButLookUpWithoutIt) {
    _AUDIOEFFECTFILTER& upper = make("GAIN");
    _AUDIOEFFECTFILTER& lower = make("gain");
    ASSERT_EQ(AUDIO_AddEffectFilter(&upper), 1);
    EXPECT_EQ(AUDIO_AddEffectFilter(&lower), 1);
    LogCapture log;
    EXPECT_EQ(AUDIO_AddEffectFilter(&make("GAIN")), 0); // same bytes: refused silently
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("gain"), &upper);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("Gain"), &upper);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("GAI"), nullptr);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("GAINS"), nullptr);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName(nullptr), nullptr);
}

TEST_F(EffectRegistry, RemovalMovesTheLastEntryIntoTheGap) {
    _AUDIOEFFECTFILTER &a = make("A"), &b = make("B"), &c = make("C"), &d = make("D");
    for (auto* x : {&a, &b, &c, &d})
        AUDIO_AddEffectFilter(x);
    b.Finalize = countingFinalize;
    EXPECT_EQ(AUDIO_DelEffectFilter(&b), 7); // the Finalize result
    EXPECT_EQ(finalizeCalls, 1);
    EXPECT_EQ(AUDIO_DelEffectFilter(&b), 0); // no longer registered
    ASSERT_EQ(AUDIO_CountEffectFilters(), 3);
    EXPECT_EQ(AUDIO_GetEffectFilter(0), &a);
    EXPECT_EQ(AUDIO_GetEffectFilter(1), &d);
    EXPECT_EQ(AUDIO_GetEffectFilter(2), &c);
    EXPECT_EQ(AUDIO_GetEffectFilter(3), nullptr);
    EXPECT_EQ(AUDIO_DelEffectFilter(&a), 1); // no Finalize slot
    EXPECT_EQ(AUDIO_DelEffectFilter(nullptr), 0);
}

TEST_F(EffectRegistry, MalformedDescriptorsAreRefusedWithTheMessage) {
    struct Case {
        const char* name;
        void (*spoil)(_AUDIOEFFECTFILTER&);
    };
    const Case cases[] = {
        {"NOPROCESS", [](_AUDIOEFFECTFILTER& d) { d.Process = nullptr; }},
        {"NOCREATE", [](_AUDIOEFFECTFILTER& d) { d.Create = nullptr; }},
        {"NODESTROY", [](_AUDIOEFFECTFILTER& d) { d.Destroy = nullptr; }},
        {"NOLOOP",
         [](_AUDIOEFFECTFILTER& d) {
             d.flags |= AUDIOFX_FLAG_OWN_LOOP;
             d.SetInputBuffer = d.SetOutputBuffer = fakeSetBuffer;
         }},
        {"NOINBUFFER",
         [](_AUDIOEFFECTFILTER& d) {
             d.flags |= AUDIOFX_FLAG_OWN_LOOP;
             d.ProcessLoop = fakeLoop;
             d.SetOutputBuffer = fakeSetBuffer;
         }},
        {"REFUSINGINIT", [](_AUDIOEFFECTFILTER& d) { d.Initialize = refusingInitialize; }},
    };
    for (const Case& c : cases) {
        _AUDIOEFFECTFILTER& d = make(c.name);
        c.spoil(d);
        LogCapture log;
        EXPECT_EQ(AUDIO_AddEffectFilter(&d), 0) << c.name;
        EXPECT_TRUE(log.contains(std::string("AUDIO_AddEffectFilter: Invalid or malformed effect filter ") +
                                 c.name + "!"))
            << c.name;
    }
    EXPECT_EQ(initializeCalls, 1);
    EXPECT_EQ(AUDIO_CountEffectFilters(), 0);

    _AUDIOEFFECTFILTER& noName = make("X");
    noName.className = nullptr;
    EXPECT_EQ(AUDIO_AddEffectFilter(&noName), 0);
    EXPECT_EQ(AUDIO_AddEffectFilter(nullptr), 0);

    // Flags 0 with a Process slot, and a complete own-loop record, are accepted.
    EXPECT_EQ(AUDIO_AddEffectFilter(&make("PLAIN", 0)), 1);
    _AUDIOEFFECTFILTER& loop = make("LOOP", AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_OWN_LOOP);
    loop.ProcessLoop = fakeLoop;
    loop.SetInputBuffer = loop.SetOutputBuffer = fakeSetBuffer;
    loop.Initialize = countingInitialize;
    EXPECT_EQ(AUDIO_AddEffectFilter(&loop), 1);
    EXPECT_EQ(initializeCalls, 2);
}

bool refuseEvenRates(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    return format->sampleRate % 2 != 0 || std::string(params).find("odd=0") != std::string::npos;
}

TEST_F(EffectRegistry, SupportOfEffectStrings) {
    AUDIO_AddEffectFilter(&make("GAIN"));
    AUDIO_AddEffectFilter(&make("STEREO", AUDIOFX_FLAG_PROCESS, 0x3bffff80u & ~0xe00000u)); // stereo only
    AUDIO_AddEffectFilter(&make("NO44K", AUDIOFX_FLAG_PROCESS, 0x3bffff80u & ~0x800u));
    _AUDIOEFFECTFILTER& picky = make("PICKY");
    picky.SupportsFormat = refuseEvenRates;
    AUDIO_AddEffectFilter(&picky);

    _AUDIOFORMAT six{}, stereo{}, odd{};
    AUDIO_FormatEx(&six, 44100, 6, 16);
    AUDIO_FormatEx(&stereo, 48000, 2, 16);
    AUDIO_FormatEx(&odd, 44101, 2, 16);

    struct Case {
        const _AUDIOFORMAT* format;
        std::string chain;
        int want;
    };
    std::string known32 = "GAIN";
    for (int i = 1; i < 32; ++i)
        known32 += ":gain[x=1]";
    const Case cases[] = {
        {&stereo, "GAIN[gain=6]:stereo", 1},
        {&six, "GAIN", 1},
        {&six, "STEREO", 0},                // no six-channel bit
        {&six, "NO44K", 0},                 // no 44100 Hz bit
        {&stereo, "NO44K", 1},              //
        {&odd, "NO44K", 0},                 // another rate needs every rate bit
        {&stereo, "GAIN:UNKNOWN", 0},       //
        {nullptr, "GAIN:STEREO", 1},        // only the classes
        {nullptr, "UNKNOWN", 0},            //
        {&stereo, "PICKY", 0},              // SupportsFormat refuses
        {&stereo, "PICKY[odd=0]", 1},       // ... and sees the parameters
        {&odd, "PICKY", 1},                 //
        {&stereo, "", 0},                   //
        {&stereo, "GAIN[x", 0},             // unbalanced brackets
        {&stereo, known32 + ":UNKNOWN", 1}, // the 33rd element is not looked at
        {&stereo, known32.substr(0, known32.size() - 10) + ":UNKNOWN", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AUDIO_SupportEffectFilters(c.format, "%s", c.chain.c_str()), c.want)
            << c.chain.substr(0, 60);
    EXPECT_EQ(AUDIO_SupportEffectFilters(&stereo, nullptr), 0);
    EXPECT_EQ(AUDIO_SupportEffectFilters(&stereo, "GAIN[gain=%d]:%s", 6, "PICKY[odd=0]"), 1);
}

TEST_F(EffectRegistry, BuiltinsOfThisBuildInTheirOrder) {
    EXPECT_EQ(AUDIO_InitializeEffectFilters(), 1);
    struct Builtin {
        const _AUDIOEFFECTFILTER* object;
        const char *className, *displayName, *description;
        int block;
        uint32_t mask, flags;
    };
    const Builtin table[] = {
        {&FormatConversorEffect, "FMTCONV", "Format Conversor",
         "Convert Signal format (sample rate and number of channels)", 8192, 0x3bffff80, 0x1c},
        {&GainEffect, "GAIN", "Gain", "Apply gain", 8192, 0x3bffff80, 0x4},
        {&AroEffect, "ARO", "Add Regions Only Effect (ARO)",
         "When used in path ARO bypass all signal allowing only regions creation", 8192, 0x3bffff80, 0x2000},
        {&GainEnvelopeEffect, "GAINENVELOPE", "Gain Envelope", "Apply an arbitrary gain envelope", 8192,
         0x3bffff80, 0},
        {&FadeEffect, "FADE", "Fade", "Apply Fade", 8192, 0x3bffff80, 0x4},
    };
    // Effects of later builds come in between; the ones here keep their relative order.
    int last = -1;
    for (const Builtin& b : table) {
        SCOPED_TRACE(b.className);
        int index = -1;
        for (int i = 0; i < AUDIO_CountEffectFilters(); ++i)
            if (AUDIO_GetEffectFilter(i) == b.object) index = i;
        ASSERT_GT(index, last);
        last = index;
        EXPECT_EQ(AUDIO_GetEffectFilterByShortName(b.className), b.object);
        EXPECT_STREQ(b.object->displayName, b.displayName);
        EXPECT_STREQ(b.object->description, b.description);
        EXPECT_EQ(b.object->blockSize, b.block);
        EXPECT_EQ(b.object->formatMask, b.mask);
        EXPECT_EQ(b.object->flags, b.flags);
        EXPECT_EQ(b.object->version, 0x10000);
        EXPECT_EQ(b.object->count1, 1);
        EXPECT_EQ(b.object->count2, 1);
        EXPECT_EQ(b.object->reserved, nullptr);
    }
    AUDIO_FinalizeEffectFilters();
    EXPECT_EQ(AUDIO_CountEffectFilters(), 0);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("GAIN"), nullptr);
}

} // namespace
