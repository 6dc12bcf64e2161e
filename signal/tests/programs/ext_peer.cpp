// A program for the external-effect tests, speaking the effect's pipe protocol on stdin/stdout.
// Usage: ext_peer MODE [FILE] -nc CHANNELS -sr RATE [more arguments]
//   identity  answers every block with itself and the end (-1) with 0
//   more      answers the first block with itself plus 1808 frames of 0.25, then as identity
//   late      answers the first three blocks with 0 frames, then everything held so far
//   garbage   answers with a count beyond any limit
//   exit      leaves after the first count
//   hang      reads the first count and never answers
//   args FILE writes its arguments to FILE, one a line, then works as identity
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool readAll(void* p, size_t n) {
    return std::fread(p, 1, n, stdin) == n;
}

void writeAnswer(const std::vector<float>& frames, int channels) {
    const int32_t m = int32_t(frames.size() / size_t(channels));
    std::fwrite(&m, sizeof m, 1, stdout);
    if (!frames.empty()) std::fwrite(frames.data(), sizeof(float), frames.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    int channels = 1;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-nc") == 0) channels = std::atoi(argv[i + 1]);
    if (channels < 1) return 2;
    if (mode == "args" && argc > 2) {
        FILE* f = std::fopen(argv[2], "w");
        if (!f) return 2;
        for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
    }
    std::vector<float> held;
    int blocks = 0;
    for (;;) {
        int32_t n = 0;
        if (!readAll(&n, sizeof n)) return 0;
        if (mode == "exit") return 0;
        if (mode == "hang") {
            for (;;) pause();
        }
        if (mode == "garbage") {
            const int32_t m = 0x7fffffff;
            std::fwrite(&m, sizeof m, 1, stdout);
            std::fflush(stdout);
            continue;
        }
        std::vector<float> block;
        if (n > 0) {
            block.resize(size_t(n) * size_t(channels));
            if (!readAll(block.data(), block.size() * sizeof(float))) return 1;
        }
        ++blocks;
        if (mode == "late") {
            held.insert(held.end(), block.begin(), block.end());
            if (blocks <= 3 && n > 0) {
                writeAnswer({}, channels);
            } else {
                writeAnswer(held, channels);
                held.clear();
            }
            continue;
        }
        if (mode == "more" && blocks == 1) block.insert(block.end(), size_t(1808 * channels), 0.25f);
        writeAnswer(block, channels);
    }
}
