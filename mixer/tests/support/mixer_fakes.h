#pragma once
// Small endpoints for the tests: fed and drained by hand, with a settable clock error.

#include <qtzavomixer2/qtzavomixer2.h>

#include <atomic>
#include <optional>
#include <vector>

namespace mixertest {

using namespace QZavoMixer2;

class HandSource : public Source {
public:
    HandSource(int channels, int ringFrames, EndpointKind kind = EndpointKind::Source)
        : Endpoint(), Source(channels, ringFrames, kind) {}
    int produceBlock(float*, int) override { return 0; }
    int clockErrorFrames() const override { return error ? *error : Source::clockErrorFrames(); }
    void fillConstant(int frames, float value)
    {
        std::vector<float> v(static_cast<size_t>(frames) * channels(), value);
        fillRing(v.data(), frames);
    }
    std::optional<int> error;
};

class HandSink : public Sink {
public:
    HandSink(int channels, int ringFrames, EndpointKind kind = EndpointKind::Sink)
        : Endpoint(), Sink(channels, ringFrames, kind) {}
    void consumeBlock(const float*, int) override {}
    int clockErrorFrames() const override { return error ? *error : Sink::clockErrorFrames(); }
    std::vector<float> drainAll()
    {
        std::vector<float> out(static_cast<size_t>(ringFrames()) * channels());
        const int n = drainRing(out.data(), ringFrames());
        out.resize(static_cast<size_t>(n) * channels());
        return out;
    }
    std::optional<int> error;
};

// Both sides of one endpoint, as a duplex device has.
class HandDuplex : public HandSource, public HandSink {
public:
    HandDuplex(int channels, int ringFrames)
        : Endpoint(), HandSource(channels, ringFrames, EndpointKind::Duplex),
          HandSink(channels, ringFrames, EndpointKind::Duplex) {}
    int clockErrorFrames() const override { return 0; }
};

} // namespace mixertest
