// Arbitrary bytes as a SRT region file.
#include "label_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzRegionFile(data, size, "SRT", "tracks=A.B.C");
    return 0;
}
