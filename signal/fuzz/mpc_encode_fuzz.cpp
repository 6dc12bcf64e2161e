// Arbitrary floats and chunk sizes into the Musepack encoder; every stream must decode in
// libmpcdec to exactly the samples given.
#include "zavosignal/audio_mpc.h"

#include <mpc/mpcdec.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int64_t memWrite(void* user, const void* data, int64_t count) {
    auto* m = static_cast<Memory*>(user);
    if (m->pos + size_t(count) > m->bytes.size()) m->bytes.resize(m->pos + size_t(count));
    std::memcpy(m->bytes.data() + m->pos, data, size_t(count));
    m->pos += size_t(count);
    return count;
}
int64_t memTell(void* user) {
    return int64_t(static_cast<Memory*>(user)->pos);
}
int memSeek(void* user, int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(user);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(m->pos) : int64_t(m->bytes.size());
    if (base + offset < 0) return -1;
    m->pos = size_t(base + offset);
    return 0;
}

mpc_int32_t readerRead(mpc_reader* r, void* ptr, mpc_int32_t size) {
    auto* m = static_cast<Memory*>(r->data);
    const size_t n = std::min(size_t(std::max(size, 0)), m->bytes.size() - std::min(m->pos, m->bytes.size()));
    std::memcpy(ptr, m->bytes.data() + m->pos, n);
    m->pos += n;
    return mpc_int32_t(n);
}
mpc_bool_t readerSeek(mpc_reader* r, mpc_int32_t offset) {
    auto* m = static_cast<Memory*>(r->data);
    if (offset < 0 || size_t(offset) > m->bytes.size()) return MPC_FALSE;
    m->pos = size_t(offset);
    return MPC_TRUE;
}
mpc_int32_t readerTell(mpc_reader* r) {
    return mpc_int32_t(static_cast<Memory*>(r->data)->pos);
}
mpc_int32_t readerSize(mpc_reader* r) {
    return mpc_int32_t(static_cast<Memory*>(r->data)->bytes.size());
}
mpc_bool_t readerCanSeek(mpc_reader*) {
    return MPC_TRUE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 65536) return 0;
    static const int rates[4] = {32000, 37800, 44100, 48000};
    const int channels = 1 + (data[0] & 1);
    const int rate = rates[(data[0] >> 1) & 3];
    const float quality = float(data[1]) / 25.0f;
    uint32_t seed = data[2] | (uint32_t(data[3]) << 8);
    std::vector<float> samples((size - 4) / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data + 4, samples.size() * sizeof(float));
    const int64_t frames = int64_t(samples.size()) / channels;

    Memory out;
    const _MPCENC_OUTPUT o{&out, memWrite, memTell, memSeek};
    _MPCENCODER* e = MPCENC_Create(rate, channels, data[0] & 8, &o, quality);
    if (!e) std::abort();
    for (int64_t done = 0; done < frames;) {
        seed = seed * 1664525u + 1013904223u;
        const int64_t n = std::min<int64_t>(frames - done, 1 + int64_t((seed >> 16) % 3000));
        if (MPCENC_EncodeInterleaved(e, samples.data() + done * channels, n) != n) std::abort();
        done += n;
    }
    float title = 0, peak = 0;
    MPCENC_GetReplayGain(e, &title, &peak);
    if (MPCENC_Finish(e) != 0) std::abort();
    MPCENC_Destroy(e);

    out.pos = 0;
    mpc_reader reader{readerRead, readerSeek, readerTell, readerSize, readerCanSeek, &out};
    mpc_demux* d = mpc_demux_init(&reader);
    if (!d) std::abort();
    std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
    int64_t decoded = 0;
    for (;;) {
        mpc_frame_info info{};
        info.buffer = buffer.data();
        const mpc_status status = mpc_demux_decode(d, &info);
        if (info.bits == -1) break;
        if (status != MPC_STATUS_OK) std::abort();
        decoded += info.samples;
    }
    mpc_demux_exit(d);
    if (decoded != frames) std::abort();
    return 0;
}
