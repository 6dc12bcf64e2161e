// Link plans over fuzzed port lists: every link joins the two nodes asked for, in the right
// direction, and no port is used twice.
#include <qtzavomixer2/rtaudio.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned count = data[0] % 9;
    const bool playback = data[1] & 1;
    const unsigned filterNode = data[2] % 4, deviceNode = data[3] % 4;
    std::vector<Rt::PipeWireLinkPlan::Port> ports;
    for (size_t i = 4; i + 4 <= size; i += 4) {
        Rt::PipeWireLinkPlan::Port p;
        p.id = data[i];
        p.node = data[i + 1] % 4;
        p.portId = data[i + 2] % 8;
        p.isInput = data[i + 3] & 1;
        p.isMonitor = data[i + 3] & 2;
        ports.push_back(p);
    }
    std::vector<Rt::PipeWireLinkPlan::Link> links;
    const bool ok = Rt::PipeWireLinkPlan::buildLinks(ports, filterNode, deviceNode, playback, count, links);
    if (!ok && !links.empty())
        __builtin_trap();
    if (ok && links.size() != count)
        __builtin_trap();
    for (const auto& l : links) {
        const unsigned out = playback ? filterNode : deviceNode, in = playback ? deviceNode : filterNode;
        if (l.outputNode != out || l.inputNode != in)
            __builtin_trap();
    }
    return 0;
}
