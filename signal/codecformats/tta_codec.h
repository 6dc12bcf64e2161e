// The TTA1 lossless coding of our own: the 22-byte header, the seek table and the frames (fixed
// prediction, an adaptive eight-tap filter and adaptive Rice codes), with the numeric failure codes
// and texts the glue reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavo::tta {

enum Code {
    kCantOpen = 1,
    kFormat = 2,
    kCorrupt = 3,
    kReadError = 4,
    kWriteError = 5,
    kSeekError = 6,
    kMemory = 7,
    kPassword = 8,
    kArchitecture = 9
};

// Thrown inside the codec; caught at every exported function.
struct Error {
    int code;
};

// The text of a failure code, with its line end.
const char* errorText(int code);

constexpr size_t kHeaderSize = 22;
constexpr uint32_t kMaxChannels = 6;
// Rates above this are refused (their frame length would not fit the coding's counters).
constexpr uint32_t kMaxRate = 1u << 24;

struct Info {
    uint32_t format = 1;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t rate = 0;
    uint32_t frames = 0;
};

uint32_t crc32(const uint8_t* data, size_t size);
// Sample frames in one coded frame: rate * 256 / 245, at least 1.
uint32_t frameLength(uint32_t rate);
// Coded frames of a stream.
uint32_t frameCount(const Info& info);
// Bytes a coded frame may take at most (a bound for readers).
size_t frameBound(const Info& info);

void writeHeader(const Info& info, uint8_t out[kHeaderSize]);
// Throws the code of a header that is not one we read.
Info parseHeader(const uint8_t in[kHeaderSize]);

// Codes and decodes whole frames of interleaved signed integer samples (8, 16 or 24 bits).
class FrameCoder {
  public:
    FrameCoder(uint32_t channels, uint32_t bits);
    // Decodes one coded frame (its CRC included) into frames * channels samples; throws kCorrupt.
    // With exact, a whole byte or more left over after the samples is an error too (the count
    // was wrong).
    void decode(const uint8_t* data, size_t size, int32_t* out, uint32_t frames, bool exact = false);
    // Whether `size` coded bytes can hold `frames` (every sample takes at least one bit): checked
    // before the output is sized, so a damaged header cannot ask for memory its data lacks.
    bool fits(size_t size, uint32_t frames) const {
        return size >= 4 && uint64_t(frames) * channels_ <= uint64_t(size - 4) * 8;
    }
    // Appends one coded frame with its CRC to out.
    void encode(const int32_t* in, uint32_t frames, std::vector<uint8_t>& out);

  private:
    struct Channel {
        int32_t qm[8], dx[8], dl[8];
        int32_t error, predictor;
        uint32_t k0, k1, sum0, sum1;
    };
    void reset();
    uint32_t channels_;
    int bytes_;
    int shift_;
    int predictShift_;
    std::vector<Channel> state_;
};

} // namespace zavo::tta
