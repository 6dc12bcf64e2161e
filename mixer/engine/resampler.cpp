#include "qtzavomixer2/resampler.h"

#include <vexo/vexo_resample.h>

#include <algorithm>
#include <cstring>

namespace QZavoMixer2 {

struct Resampler::Data {
    int lanes = 0;
    int inRate = 0;
    int outRate = 0;
    bool identity = true;
    int latency = 0;
    std::vector<_VEXO_ResampleData*> conv;
    std::vector<float> laneIn;
    std::vector<float> laneOut;
    std::vector<float> inter;
    std::vector<float> backlog; // lane-interleaved frames, oldest first from backlogHead
    size_t backlogHead = 0;     // first unread sample of backlog
    std::vector<int> map;

    void create()
    {
        conv.assign(static_cast<size_t>(lanes), nullptr);
        for (auto& c : conv)
            c = VEXO_ResampleInit(inRate, outRate, "none");
    }
    void destroy()
    {
        for (auto* c : conv)
            if (c)
                VEXO_ResampleDestroy(c);
        conv.clear();
    }
    int ch(int lane) const { return map.empty() ? lane : map[static_cast<size_t>(lane)]; }
    int backlogFrames() const { return lanes > 0 ? static_cast<int>((backlog.size() - backlogHead) / lanes) : 0; }

    // Copies n lane-interleaved frames into the strided output.
    void scatter(const float* src, int n, float* out, int stride)
    {
        if (map.empty() && stride == lanes) {
            std::memcpy(out, src, sizeof(float) * static_cast<size_t>(n) * lanes);
            return;
        }
        for (int f = 0; f < n; ++f)
            for (int i = 0; i < lanes; ++i)
                out[static_cast<size_t>(f) * stride + ch(i)] = src[static_cast<size_t>(f) * lanes + i];
    }
};

Resampler::Resampler(int lanes, int inputRate, int outputRate) : d(new Data)
{
    d->lanes = lanes;
    d->inRate = inputRate;
    d->outRate = outputRate;
    d->identity = inputRate == outputRate;
    if (d->identity || lanes < 1 || inputRate <= 0 || outputRate <= 0)
        return;
    d->create();
    const int l = d->conv.empty() || !d->conv[0] ? 0 : VEXO_ResampleFlushBufferSize(d->conv[0]);
    d->latency = std::max(0, l);
}

Resampler::~Resampler()
{
    d->destroy();
    delete d;
}

void Resampler::setLaneMap(const std::vector<int>& map)
{
    if (static_cast<int>(map.size()) == d->lanes)
        d->map = map;
    else
        d->map.clear();
}

void Resampler::reserve(int maxInputFrames)
{
    if (d->identity || maxInputFrames < 1 || d->inRate <= 0)
        return;
    const int c = d->latency + static_cast<int>(static_cast<double>(d->outRate) * maxInputFrames / d->inRate) + 32;
    d->laneIn.reserve(static_cast<size_t>(maxInputFrames));
    d->laneOut.reserve(static_cast<size_t>(c));
    d->inter.reserve(static_cast<size_t>(c) * std::max(1, d->lanes));
    d->backlog.reserve(static_cast<size_t>(c) * std::max(1, d->lanes));
}

void Resampler::reset()
{
    d->backlog.clear();
    d->backlogHead = 0;
    if (d->identity || d->conv.empty())
        return;
    d->destroy();
    d->create();
}

int Resampler::process(const float* input, int inputFrames, float* output, int outputFrames, int inputStride,
                       int outputStride)
{
    const int lanes = d->lanes;
    if (lanes < 1 || outputFrames < 0 || inputFrames < 0 || (inputFrames > 0 && !input) || (outputFrames > 0 && !output))
        return 0;
    if (inputStride < 1)
        inputStride = lanes;
    if (outputStride < 1)
        outputStride = lanes;
    // A map entry outside the strides would write out of bounds: such a call does nothing.
    for (int i = 0; i < lanes; ++i)
        if (d->ch(i) < 0 || d->ch(i) >= inputStride || d->ch(i) >= outputStride)
            return 0;

    if (d->identity) {
        const int n = std::min(inputFrames, outputFrames);
        if (n <= 0)
            return 0;
        if (d->map.empty() && inputStride == lanes && outputStride == lanes) {
            std::memmove(output, input, sizeof(float) * static_cast<size_t>(n) * lanes);
            return n;
        }
        for (int i = 0; i < lanes; ++i) {
            const int c = d->ch(i);
            for (int f = 0; f < n; ++f)
                output[static_cast<size_t>(f) * outputStride + c] = input[static_cast<size_t>(f) * inputStride + c];
        }
        return n;
    }
    if (d->conv.empty() || d->inRate <= 0)
        return 0;

    int l = 0;
    if (inputFrames > 0) {
        const int cap = d->latency + static_cast<int>(static_cast<double>(d->outRate) * inputFrames / d->inRate) + 32;
        if (d->laneIn.size() < static_cast<size_t>(inputFrames))
            d->laneIn.resize(static_cast<size_t>(inputFrames));
        if (d->laneOut.size() < static_cast<size_t>(cap))
            d->laneOut.resize(static_cast<size_t>(cap));
        for (int i = 0; i < lanes; ++i) {
            const int c = d->ch(i);
            for (int f = 0; f < inputFrames; ++f)
                d->laneIn[static_cast<size_t>(f)] = input[static_cast<size_t>(f) * inputStride + c];
            int got = d->conv[static_cast<size_t>(i)]
                          ? VEXO_Resample(d->conv[static_cast<size_t>(i)], d->laneIn.data(), d->laneOut.data(), inputFrames)
                          : -1;
            got = std::min(got, cap);
            l = got;
            if (got <= 0)
                continue;
            if (d->inter.size() < static_cast<size_t>(got) * lanes)
                d->inter.resize(static_cast<size_t>(got) * lanes);
            for (int f = 0; f < got; ++f)
                d->inter[static_cast<size_t>(f) * lanes + i] = d->laneOut[static_cast<size_t>(f)];
        }
        l = std::max(l, 0);
    }

    // Oldest first: the backlog, then this call's frames.
    const int b = std::min(outputFrames, d->backlogFrames());
    if (b > 0) {
        d->scatter(d->backlog.data() + d->backlogHead, b, output, outputStride);
        d->backlogHead += static_cast<size_t>(b) * lanes;
        if (d->backlogHead == d->backlog.size()) {
            d->backlog.clear();
            d->backlogHead = 0;
        }
    }
    const int t = std::min(outputFrames - b, l);
    if (t >= 1)
        d->scatter(d->inter.data(), t, output + static_cast<size_t>(b) * outputStride, outputStride);
    if (t < l) {
        const int from = std::max(t, 0);
        if (d->backlogHead > 0) {
            d->backlog.erase(d->backlog.begin(), d->backlog.begin() + static_cast<std::ptrdiff_t>(d->backlogHead));
            d->backlogHead = 0;
        }
        d->backlog.insert(d->backlog.end(), d->inter.begin() + static_cast<std::ptrdiff_t>(from) * lanes,
                          d->inter.begin() + static_cast<std::ptrdiff_t>(l) * lanes);
    }
    return b + std::max(t, 0);
}

int Resampler::latencySamples() const { return d->latency; }
bool Resampler::isIdentity() const { return d->identity; }
int Resampler::channels() const { return d->lanes; }

} // namespace QZavoMixer2
