// The lane resampler with fuzzed lanes, rates, block sizes and output room: every converted frame
// comes out once, in order, whatever the calls look like.
#include <qtzavomixer2/resampler.h>

#include <vexo/vexo_resample.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int rates[] = {8000, 22050, 44100, 48000, 96000, 11025};
    const int lanes = 1 + data[0] % 3;
    const int inRate = rates[data[1] % 6], outRate = rates[data[2] % 6];
    data += 3;
    size -= 3;
    const int total = 4000;
    std::vector<float> in(static_cast<size_t>(total) * lanes);
    for (int f = 0; f < total; ++f)
        for (int c = 0; c < lanes; ++c)
            in[static_cast<size_t>(f) * lanes + c] = static_cast<float>(std::sin(0.07 * f + c));

    // The reference: one conversion of lane 0 in one call.
    std::vector<float> lane0(total);
    for (int f = 0; f < total; ++f)
        lane0[f] = in[static_cast<size_t>(f) * lanes];
    int expected = total;
    std::vector<float> ref(static_cast<size_t>(total) * 12 + 64);
    if (inRate != outRate) {
        _VEXO_ResampleData* conv = VEXO_ResampleInit(inRate, outRate, "none");
        expected = VEXO_Resample(conv, lane0.data(), ref.data(), total);
        VEXO_ResampleDestroy(conv);
    } else {
        ref.assign(lane0.begin(), lane0.end());
    }

    QZavoMixer2::Resampler r(lanes, inRate, outRate);
    std::vector<float> out(static_cast<size_t>(4096) * lanes);
    std::vector<float> got;
    int pos = 0;
    size_t i = 0;
    while (pos < total) {
        const int n = i < size ? data[i] * 4 : total - pos;
        const int room = i + 1 < size ? data[i + 1] * 4 : 4096;
        i += 2;
        const int take = std::min(n, total - pos);
        const int k = r.process(in.data() + static_cast<size_t>(pos) * lanes, take, out.data(), room);
        if (k < 0 || k > room)
            __builtin_trap();
        for (int f = 0; f < k; ++f)
            got.push_back(out[static_cast<size_t>(f) * lanes]);
        pos += take;
        // An identity resampler keeps nothing: what did not fit is simply not taken.
        if (r.isIdentity() && k < take)
            pos -= take - k;
    }
    for (;;) {
        const int k = r.process(nullptr, 0, out.data(), 4096);
        if (k <= 0)
            break;
        for (int f = 0; f < k; ++f)
            got.push_back(out[static_cast<size_t>(f) * lanes]);
    }
    if (static_cast<int>(got.size()) != expected)
        __builtin_trap();
    for (int f = 0; f < expected; ++f)
        if (got[f] != ref[f])
            __builtin_trap();
    return 0;
}
