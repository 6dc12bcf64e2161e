// Backend names from fuzzed text: the mapping gives a known device API, and a name that maps to one
// maps the same way after any change of ASCII letter case.
#include <qtzavomixer2/rtaudiobackend.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using QZavoMixer2::RtAudioBackend;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RtAudio::Api api = RtAudioBackend::apiForBackendName(name);
    if (api < RtAudio::UNSPECIFIED || api >= RtAudio::NUM_APIS || api == RtAudio::RTAUDIO_DUMMY)
        __builtin_trap();
    QString upper = name;
    for (QChar& c : upper)
        if (c.unicode() < 128)
            c = c.toUpper();
    if (RtAudioBackend::apiForBackendName(upper) != api)
        __builtin_trap();
    (void)RtAudioBackend::backendForApi(api);
    if (RtAudioBackend::mappedApiName(name).isEmpty())
        __builtin_trap();
    return 0;
}
