// Default-node metadata values from fuzzed text: the name read back is bounded and never faults.
#include <qtzavomixer2/rtaudio.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = extractMetadataName(text.c_str());
    // Either the whole value (no object) or one member shorter than 512 bytes.
    if (!text.empty() && text[0] == '{' && name.size() >= 512)
        __builtin_trap();
    return 0;
}
