// The SV8 stream writer: packet framing, the frame syntax with its entropy codes, and the seek
// table, written through the encoder's output callbacks.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_STREAM_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_STREAM_H

#include "mpc_analysis.h"
#include "mpc_bits.h"
#include "mpc_quant.h"
#include "zavosignal/audio_mpc.h"

#include <cstdint>
#include <vector>

namespace zavo::mpc {

// Everything one frame codes. Resolutions -1 (noise substitution) to 15; samples stored as
// value + half range.
struct FrameData {
    int res[2][kBands];
    int scf[2][kBands][3];
    uint16_t q[2][kBands][kBandSamples];
    uint8_t ms[kBands];
};

struct StreamWriter {
    BitWriter bits; // its buffer is the block buffer
    int framesInBlock = 0;
    int blockPower = 6;
    int seekDistance = 1;
    std::vector<uint64_t> seekTable;
    uint64_t streamStart = 0;
    uint64_t seekOffsetPos = 0;
    uint64_t blocksWritten = 0;
    const _MPCENC_OUTPUT* out = nullptr;
    bool ms = false;
    bool failed = false; // an output write was refused for good
    int lastScf[2][kBands] = {};
    bool restart[2][kBands] = {};
    int lastBands = 0;
};

// The decoders read at most this many bytes for one frame: no frame may be longer.
constexpr size_t kMaxFrameBytes = 4352;
// Bits a frame may take, with room for the bits of the previous frame in its first byte.
constexpr uint64_t kMaxFrameBits = kMaxFrameBytes * 8 - 8;

void mpc_encoder_init(StreamWriter* w, uint64_t samples, int blockPower, int seekDistance);
void mpc_encoder_exit(StreamWriter* w);

// Output primitives: the writes retry a refused write a few times, then mark the writer failed.
bool mpcOutWrite(StreamWriter* w, const uint8_t* bytes, size_t count);
int64_t mpcOutTell(StreamWriter* w);
bool mpcOutSeek(StreamWriter* w, int64_t offset, int whence);

void writeMagic(StreamWriter* w);
// Frames the bits gathered so far as one packet; answers the payload size.
size_t writeBlock(StreamWriter* w, const char key[2], bool crc, size_t minimumPayload);
void writeStreamInfo(StreamWriter* w, uint64_t samples, int rate, int maxBand, int channels);
void writeGainInfo(StreamWriter* w);
void writeEncoderInfo(StreamWriter* w, float profileValue, bool substitution);
void writeSeekTable(StreamWriter* w);
// Codes one frame; closes an audio packet after 2^blockPower frames.
void writeBitstream_SV8(StreamWriter* w, int maxBand, const FrameData& f);
// Exact bit count writeBitstream_SV8 would give the frame now (nothing is written).
uint64_t measureFrame(const StreamWriter& w, int maxBand, const FrameData& f);
// A bound on that count from the resolutions alone.
uint64_t frameBitsBound(int maxBand, const FrameData& f);
// Closes the current audio packet (with its seek entry when due).
void closeAudioBlock(StreamWriter* w);

} // namespace zavo::mpc

#endif
