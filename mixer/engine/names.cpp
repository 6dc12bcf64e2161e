#include "qtzavomixer2/names.h"

#include <stdexcept>

namespace QZavoMixer2 {

namespace {

// Created once at load time so that the conversions hand out references and never allocate.
struct NameTexts {
    QString backends[13] = {QString(),          QStringLiteral("Auto"),   QStringLiteral("File"),
                            QStringLiteral("Alsa"), QStringLiteral("Pulse"), QStringLiteral("OSS"),
                            QStringLiteral("Jack"), QStringLiteral("CoreAudio"), QStringLiteral("WASAPI"),
                            QStringLiteral("ASIO"), QStringLiteral("DirectSound"), QStringLiteral("Disabled"),
                            QStringLiteral("PipeWire")};
    QString types[4] = {QStringLiteral("invalid"), QStringLiteral("input"), QStringLiteral("output"),
                        QStringLiteral("loop")};
};

const NameTexts& texts()
{
    static const NameTexts t;
    return t;
}

// Forces construction while the library loads.
[[maybe_unused]] const NameTexts& qzmNamesAtLoad = texts();

} // namespace

const QString& convertBackendToString(Backend backend)
{
    const int v = static_cast<int>(backend);
    if (v < -1 || v > 11)
        throw std::logic_error("Invalid backend");
    return texts().backends[v + 1];
}

Backend convertStringToBackend(const QString& text)
{
    static const Backend order[] = {Backend::Alsa,   Backend::Pulse, Backend::OSS,         Backend::Jack,
                                    Backend::PipeWire, Backend::CoreAudio, Backend::WASAPI, Backend::ASIO,
                                    Backend::DirectSound, Backend::Disabled, Backend::Auto, Backend::File};
    for (Backend b : order) {
        if (text.compare(texts().backends[static_cast<int>(b) + 1], Qt::CaseInsensitive) == 0)
            return b;
    }
    return Backend::Auto;
}

const QString& toString(Type type)
{
    const int v = static_cast<int>(type);
    if (v >= 1 && v <= 3)
        return texts().types[v];
    return texts().types[0];
}

Type fromTypeString(const QString& text)
{
    for (int v = 1; v <= 3; ++v) {
        if (text.compare(texts().types[v], Qt::CaseInsensitive) == 0)
            return static_cast<Type>(v);
    }
    return Type::Invalid;
}

const char* endpointStateName(EndpointState state)
{
    switch (state) {
    case EndpointState::Idle: return "Idle";
    case EndpointState::Starting: return "Starting";
    case EndpointState::Active: return "Active";
    case EndpointState::Degraded: return "Degraded";
    case EndpointState::Failed: return "Failed";
    }
    return "?";
}

} // namespace QZavoMixer2
