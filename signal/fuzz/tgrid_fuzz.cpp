// Arbitrary bytes as a TGRID region file.
#include "label_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzRegionFile(data, size, "TGRID", "tgrid-hierarchical-items=1");
    return 0;
}
