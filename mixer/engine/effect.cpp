#include "qtzavomixer2/effect.h"

namespace QZavoMixer2 {

Effect::Effect(int sampleRate, unsigned int numChannels)
    : QObject(nullptr), m_sampleRate(sampleRate), m_numChannels(numChannels)
{
}

Effect::~Effect() = default;

int Effect::process(float* buffer, int channels, int frames)
{
    if (!buffer)
        return 0;
    return process(buffer, buffer, channels, frames);
}

void Effect::reset() {}
int Effect::tailSize() const { return 0; }
void Effect::reconfigure(const QString& configuration) { Q_UNUSED(configuration); }
int Effect::numChannels() const { return static_cast<int>(m_numChannels); }
int Effect::sampleRate() const { return m_sampleRate; }

} // namespace QZavoMixer2
