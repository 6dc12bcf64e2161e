#pragma once
// A back end with a made-up device list that opens nothing, and access to the base's protected
// helpers, for tests of the device API core and the conversions.

#include <qtzavomixer2/rtaudio.h>

#include <string>
#include <utility>
#include <vector>

namespace zavotest {

class ProbeApi : public RtApi {
public:
    std::vector<std::pair<RtAudioErrorType, std::string>> reports;
    std::vector<RtAudio::DeviceInfo> devices;
    int probes = 0;
    int opens = 0;
    bool openResult = true;

    ProbeApi()
    {
        setErrorCallback([this](RtAudioErrorType t, const std::string& text) { reports.emplace_back(t, text); });
    }
    RtAudio::Api getCurrentApi() override { return RtAudio::RTAUDIO_DUMMY; }
    RtAudioErrorType startStream() override { return RTAUDIO_NO_ERROR; }
    RtAudioErrorType stopStream() override { return RTAUDIO_NO_ERROR; }
    RtAudioErrorType abortStream() override { return RTAUDIO_NO_ERROR; }
    void closeStream() override { clearStreamInfo(); }

    // Protected helpers made reachable.
    RtApiStream& stream() { return stream_; }
    std::vector<RtAudio::DeviceInfo>& list() { return deviceList_; }
    unsigned bytes(RtAudioFormat f) { return formatBytes(f); }
    void plan(StreamMode m, unsigned first) { setConvertInfo(m, first); }
    void convert(char* out, char* in, ConvertInfo& info) { convertBuffer(out, in, info); }
    void swap(char* b, unsigned n, RtAudioFormat f) { byteSwapBuffer(b, n, f); }
    void clear() { clearStreamInfo(); }
    std::string lastText() const { return reports.empty() ? std::string() : reports.back().second; }

protected:
    void probeDevices() override
    {
        ++probes;
        deviceList_ = devices;
    }
    bool probeDeviceOpen(unsigned, StreamMode mode, unsigned, unsigned, unsigned rate, RtAudioFormat, unsigned*,
                         RtAudio::StreamOptions*) override
    {
        ++opens;
        if (!openResult) {
            errorText_ = "probe refused";
            return false;
        }
        stream_.mode = stream_.mode == OUTPUT && mode == INPUT ? DUPLEX : mode;
        stream_.sampleRate = rate;
        stream_.nBuffers = 3;
        return true;
    }
};

} // namespace zavotest
