// Conversion plans and conversions over fuzzed stream records, with buffers sized from the record
// as the back ends size them: no read or write leaves its buffer.
#include "tests/support/rtapi_probe.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    unsigned next(unsigned range) { return range ? (at < size ? data[at++] : 0) % range : 0; }
};

const RtAudioFormat formats[] = {RTAUDIO_SINT8,   RTAUDIO_SINT16,  RTAUDIO_SINT24, RTAUDIO_SINT32,
                                 RTAUDIO_FLOAT32, RTAUDIO_FLOAT64, 0x40,           0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    zavotest::ProbeApi api;
    api.setErrorCallback(RtAudioErrorCallback()); // no reports to collect
    api.showWarnings(false);
    auto& s = api.stream();
    const RtApi::StreamMode modes[] = {RtApi::OUTPUT, RtApi::INPUT, RtApi::DUPLEX};
    s.mode = modes[in.next(3)];
    s.bufferSize = 1 + in.next(256) * (1 + in.next(8));
    s.userFormat = formats[in.next(8)];
    s.userInterleaved = in.next(2) != 0;
    unsigned first[2];
    for (int d = 0; d < 2; ++d) {
        s.deviceFormat[d] = formats[in.next(8)];
        s.deviceInterleaved[d] = in.next(2) != 0;
        s.nUserChannels[d] = 1 + in.next(32);
        first[d] = in.next(8);
        // A back end opens at least the user's channels past the first channel.
        s.nDeviceChannels[d] = s.nUserChannels[d] + first[d] + in.next(8);
        s.doByteSwap[d] = in.next(2) != 0;
    }
    auto bytesOf = [&](RtAudioFormat f) {
        const unsigned b = api.bytes(f);
        return b ? b : 1u;
    };
    std::vector<std::vector<char>> user(2);
    size_t deviceBytes = 0;
    for (int d = 0; d < 2; ++d) {
        user[d].assign((size_t)s.nUserChannels[d] * s.bufferSize * bytesOf(s.userFormat), 1);
        deviceBytes = std::max(deviceBytes, (size_t)s.nDeviceChannels[d] * s.bufferSize * bytesOf(s.deviceFormat[d]));
    }
    std::vector<char> device(deviceBytes);
    for (size_t i = 0; i < device.size(); ++i)
        device[i] = (char)(in.next(256));
    s.deviceBuffer = device.data();

    const bool out = s.mode != RtApi::INPUT, inDir = s.mode != RtApi::OUTPUT;
    if (out)
        api.plan(RtApi::OUTPUT, first[0]);
    if (inDir)
        api.plan(RtApi::INPUT, first[1]);
    if (out) {
        api.convert(device.data(), user[0].data(), s.convertInfo[0]);
        api.swap(device.data(), s.bufferSize * s.nDeviceChannels[0], s.deviceFormat[0]);
    }
    if (inDir) {
        api.swap(device.data(), s.bufferSize * s.nDeviceChannels[1], s.deviceFormat[1]);
        api.convert(user[1].data(), device.data(), s.convertInfo[1]);
    }
    s.deviceBuffer = nullptr;
    return 0;
}
