// Arbitrary bytes as a RTTM region file.
#include "label_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzRegionFile(data, size, "RTTM", "");
    return 0;
}
