#pragma once
// The mixer's small enumerations and their fixed texts.

#include <QString>

#include "qzm_global.h"

namespace QZavoMixer2 {

enum class Backend : qint32 {
    None = -1,
    Auto = 0,
    File = 1,
    Alsa = 2,
    Pulse = 3,
    OSS = 4,
    Jack = 5,
    CoreAudio = 6,
    WASAPI = 7,
    ASIO = 8,
    DirectSound = 9,
    Disabled = 10,
    PipeWire = 11,
};

enum class Type : qint32 { Invalid = 0, Input = 1, Output = 2, Loop = 3 };

enum class EndpointKind : qint32 { Source = 0, Sink = 1, Duplex = 2, Meter = 3 };

enum class EndpointState : qint32 { Idle = 0, Starting = 1, Active = 2, Degraded = 3, Failed = 4 };

// Throws std::logic_error("Invalid backend") for a value outside -1 .. 11.
QZAVOMIXER2_EXPORT const QString& convertBackendToString(Backend backend);
// Case-insensitive; anything unknown (the empty text included) gives Backend::Auto.
QZAVOMIXER2_EXPORT Backend convertStringToBackend(const QString& text);
QZAVOMIXER2_EXPORT const QString& toString(Type type);
QZAVOMIXER2_EXPORT Type fromTypeString(const QString& text);
QZAVOMIXER2_EXPORT const char* endpointStateName(EndpointState state);

} // namespace QZavoMixer2
