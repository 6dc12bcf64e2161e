// PortAudio device look-ups of the peer benchmarks (PortAudio initialized by the caller).
#pragma once

#include <portaudio.h>

#include <cstring>

// The last ALSA device PortAudio lists under name; paNoDevice when there is none.
inline PaDeviceIndex alsaDeviceNamed(const char* name)
{
    PaDeviceIndex device = paNoDevice;
    const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->hostApi == alsa && info->name && std::strcmp(info->name, name) == 0)
            device = i;
    }
    return device;
}
