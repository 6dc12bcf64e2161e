// Our time-stretch kit: a small engine interface (create with block and interval, default preset,
// reset, pitch ratio, tonality limit, process, latencies) over Rubber Band's R3 engine in
// real-time mode. A FIFO on the output side makes every process call hand out exactly the
// requested number of frames.
#ifndef VEXO_SRC_STRETCH_ENGINE_H
#define VEXO_SRC_STRETCH_ENGINE_H

namespace vexo::stretchkit {

struct Engine;

// Null when a value is not positive or the engine cannot be set up.
Engine* create(int channels, int sampleRate, int blockSamples, int intervalSamples);
// Blocks of 0.12 s and intervals of 0.03 s.
Engine* createDefault(int channels, int sampleRate);
void destroy(Engine* e);
void reset(Engine* e);
void setPitchRatio(Engine* e, double ratio);
void setTonalityLimit(Engine* e, double limit);
// Consumes every input frame and writes exactly outputFrames; false when the engine fails.
bool process(Engine* e, const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames);
int channelCount(const Engine* e);
int inputLatency(const Engine* e);
int outputLatency(const Engine* e);

} // namespace vexo::stretchkit

#endif
