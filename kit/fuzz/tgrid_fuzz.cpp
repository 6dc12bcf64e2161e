// Arbitrary bytes as a TextGrid for the kit's reader, written back and read again; and as text
// for the line and token readers.
#include <cstdint>
#include <cstdio>

#include "zavokit/zk_textfile.h"
#include "zavokit/zk_tgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    _HFile* s = ZKIO_CreateMemoryStream("fuzz.TextGrid", data, static_cast<int64_t>(size));
    ZKTGRID_GetKindFromHFile(s);
    _ZKTGRID* g = ZKTGRID_Create();
    if (ZKTGRID_ReadFromHFile(g, s) == 1) {
        _HFile* out = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        if (ZKTGRID_Write_ToHFile(g, out, ZKTGRID_KIND_SHORT) != 1) __builtin_trap();
        ZKIO_Seek(out, 0, 0);
        _ZKTGRID* again = ZKTGRID_Create();
        // What we write must read back.
        if (ZKTGRID_ReadFromHFile(again, out) != 1) __builtin_trap();
        ZKTGRID_Destroy(again);
        ZKIO_CloseFile(out);
    }
    ZKTGRID_Destroy(g);
    ZKIO_Seek(s, 0, 0);
    char buf[64];
    int ended = 0;
    double d = 0;
    int i = 0;
    for (int k = 0; k < 100000; ++k) {
        const int n = k % 3 == 0 ? ZKIO_ReadLineEx(s, buf, sizeof buf)
                      : k % 3 == 1 ? ZKIO_ReadToken(s, buf, sizeof buf, &ended) - 1
                                   : ZKIO_ReadRealToken(s, &d, &ended) + ZKIO_ReadIntegerToken(s, &i, &ended) - 1;
        if (n < 0 && ZKIO_IsEndOfFile(s)) break;
    }
    ZKIO_CloseFile(s);
    return 0;
}
