#include "support/fx_runner.h"

#include "zavokit/zk_safebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

PathRun runPath(_AUDIOFXPATH* path, const std::vector<float>& in, const PathRunOptions& options) {
    PathRun run;
    if (!path) return run;
    const _AUDIOFORMAT inFormat = AUDIOFX_GetInputFormat(path);
    const _AUDIOFORMAT outFormat = AUDIOFX_GetOutputFormat(path);
    const int64_t inFrameBytes = int64_t(inFormat.numChannels) * 4;
    const int64_t outFrameBytes = int64_t(outFormat.numChannels) * 4;
    _SAFEBUFFER* input = SAFEBUFFER_Create(options.inputBytes);
    _SAFEBUFFER* output = SAFEBUFFER_Create(options.outputBytes);
    if (!AUDIOFX_ConnectBuffers(path, input, output) || !AUDIOFX_ExecutePath(path)) {
        run.destroyed = AUDIOFX_DestroyPath(path);
        SAFEBUFFER_Destroy(input);
        SAFEBUFFER_Destroy(output);
        return run;
    }
    run.executed = true;
    std::thread feeder([&] {
        const auto* src = reinterpret_cast<const char*>(in.data());
        const int64_t total = int64_t(in.size()) * 4;
        const int64_t most = SAFEBUFFER_MaxRdWrSize(input) / inFrameBytes * inFrameBytes;
        const int64_t chunk = std::min(options.feedFrames * inFrameBytes, most);
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min(chunk, total - done);
            void* p = SAFEBUFFER_LockBufferWrite(input, n);
            if (!p) return; // cancelled
            std::memcpy(p, src + done, size_t(n));
            SAFEBUFFER_ReleaseBufferWrite(input, n);
            done += n;
        }
        SAFEBUFFER_FinishBufferWrite(input);
    });
    const int64_t most = SAFEBUFFER_MaxRdWrSize(output) / outFrameBytes * outFrameBytes;
    for (;;) {
        int64_t available = 0;
        const void* p =
            SAFEBUFFER_LockBufferRead(output, std::min<int64_t>(777 * outFrameBytes, most), &available);
        if (!p) break;
        const size_t floats = size_t(available / 4);
        const size_t at = run.out.size();
        run.out.resize(at + floats);
        std::memcpy(run.out.data() + at, p, floats * 4);
        SAFEBUFFER_ReleaseBufferRead(output, available);
    }
    SAFEBUFFER_CancelBuffer(input);
    feeder.join();
    if (options.waitBeforeDestroy) AUDIOFX_Wait(path);
    run.destroyed = AUDIOFX_DestroyPath(path);
    SAFEBUFFER_Destroy(input);
    SAFEBUFFER_Destroy(output);
    return run;
}

std::vector<float> sineFrames(int64_t frames, int channels, double step, double amplitude) {
    std::vector<float> x(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x[size_t(f * channels + c)] = float(amplitude * std::sin(step * (c + 1) * double(f)));
    return x;
}
