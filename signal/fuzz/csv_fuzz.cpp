// Arbitrary bytes as a CSV region file.
#include "label_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzRegionFile(data, size, "CSV", "");
    return 0;
}
