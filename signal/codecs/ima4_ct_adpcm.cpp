// Apple IMA4 packets (encoder, decoder, size) and the Creative 4-bit ADPCM stream decoder.
#include "codecs/ima_tables.h"
#include "zavosignal/audio_adpcm.h"

namespace {

using namespace zavo::codecs;

inline int indexChange(int nibble) {
    return kImaIndexChange[nibble & 7];
}

constexpr int kCreativeFactors[8] = {230, 230, 230, 230, 307, 409, 512, 614};

inline int creativeSample(int32_t& step, int32_t& predictor, int code) {
    const int m = code & 7;
    const int diff = (step * (2 * m + 1)) >> 3;
    int p = (predictor * 254) >> 8;
    p = clampWord((code & 8) ? p - diff : p + diff);
    predictor = p;
    const int64_t scaled = int64_t(step) * kCreativeFactors[m];
    int next = scaled > 0x7FFFFF ? 32767 : int(scaled >> 8);
    step = next < 511 ? 511 : (next > 32767 ? 32767 : next);
    return p;
}

} // namespace

extern "C" {

void AUDIOIMA4_decode_block(int16_t* out, const uint8_t* packet) {
    if (!out || !packet) return;
    const int header = (packet[0] << 8) | packet[1];
    int predictor = int16_t(uint16_t(header & 0xFF80));
    int index = header & 0x7F;
    if (index > 88) index = 88;
    for (int i = 0; i < 64; ++i) {
        const int byte = packet[2 + i / 2];
        const int code = (i & 1) ? (byte >> 4) : (byte & 0x0F);
        const int step = kImaStepTable[index];
        index = clampIndex(index + indexChange(code));
        const int delta = imaDelta(step, code & 7);
        predictor = clampWord((code & 8) ? predictor - delta : predictor + delta);
        out[i] = int16_t(predictor);
    }
}

void AUDIOIMA4_encode_init(_AUDIOIMA4STATE* state) {
    if (!state) return;
    state->predictor = 0;
    state->index = 0;
}

void AUDIOIMA4_encode_block(_AUDIOIMA4STATE* state, uint8_t* packet, const int16_t* in) {
    if (!state || !packet || !in) return;
    int predictor = state->predictor < -32768 ? -32768 : (state->predictor > 32767 ? 32767 : state->predictor);
    int index = clampIndex(state->index);
    const int rounded = (predictor <= 32703 ? predictor + 64 : predictor) & 0xFF80;
    packet[0] = uint8_t((rounded >> 8) & 0xFF);
    packet[1] = uint8_t((rounded & 0x80) | (index & 0x7F));
    for (int i = 0; i < 64; ++i) {
        const int step = kImaStepTable[index];
        const int d = in[i] - predictor;
        int code = d < 0 ? 8 : 0;
        int r = d < 0 ? -d : d;
        int vp = step >> 3;
        if (r >= step) {
            code |= 4;
            r -= step;
            vp += step;
        }
        if (r >= (step >> 1)) {
            code |= 2;
            r -= step >> 1;
            vp += step >> 1;
        }
        if (r >= (step >> 2)) {
            code |= 1;
            vp += step >> 2;
        }
        predictor = (code & 8) ? predictor - vp : predictor + vp;
        // The encoder never reaches -32768, so its predictor is symmetric.
        predictor = predictor < -32767 ? -32767 : (predictor > 32767 ? 32767 : predictor);
        index = clampIndex(index + indexChange(code));
        uint8_t& byte = packet[2 + i / 2];
        if (i & 1)
            byte = uint8_t(byte | (code << 4));
        else
            byte = uint8_t(code);
    }
    state->predictor = predictor;
    state->index = index;
}

int64_t AUDIOIMA4_samples_to_bytes(int64_t samples, int channels) {
    return int64_t(channels) * (samples / 64) * 34;
}

void AUDIOCTADPCM_codec_init(_AUDIOCTADPCMSTATE* state, int channels) {
    if (!state) return;
    state->channels = channels < 2 ? channels : 2;
    for (int c = 0; c < 2; ++c)
        if (channels > c) {
            state->ch[c].step = 511;
            state->ch[c].predictor = 0;
        }
}

int64_t AUDIOCTADPCM_decode_block(_AUDIOCTADPCMSTATE* state, float* out, const uint8_t* data, int64_t bytes) {
    if (!state || !out || !data || bytes <= 0) return 0;
    const bool stereo = state->channels == 2;
    auto& c0 = state->ch[0];
    auto& c1 = stereo ? state->ch[1] : state->ch[0];
    for (int64_t i = 0; i < bytes; ++i) {
        const int byte = data[i];
        out[2 * i] = float(creativeSample(c0.step, c0.predictor, byte >> 4)) / 32768.0f;
        out[2 * i + 1] = float(creativeSample(c1.step, c1.predictor, byte & 0x0F)) / 32768.0f;
    }
    return 2 * bytes;
}

int64_t AUDIOCTADPCM_encode_block(void) {
    return 0;
}

} // extern "C"
