// Timeline operations from fuzzed bytes, with NaN and infinities among the times: every window
// comes back at once and lies within the limits and the asked length.
#include <qtzavomixer2/timeline.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    double time()
    {
        const uint8_t k = byte();
        switch (k % 8) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        case 3: {
            double v = 0;
            uint8_t b[8];
            for (uint8_t& x : b)
                x = byte();
            std::memcpy(&v, b, 8);
            return v;
        }
        default:
            return (static_cast<int>(byte()) - 32) / 8.0;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QZavoMixer2::Timeline t;
    Reader r{data, size};
    while (r.n) {
        switch (r.byte() % 10) {
        case 0: {
            const double a = r.time(), b = r.time();
            t.setLimits(a, b);
            break;
        }
        case 1:
            t.setLooping(r.byte() & 1);
            break;
        case 2: {
            const double a = r.time(), b = r.time();
            t.addSlice(a, b);
            break;
        }
        case 3: {
            const double a = r.time(), b = r.time();
            t.removeSlice(a, b);
            break;
        }
        case 4:
            t.clearSlices();
            break;
        case 5: {
            const double a = r.time(), b = r.time();
            t.placeInput(a, b);
            break;
        }
        case 6:
            t.removeInput(r.byte() % 8);
            break;
        case 7:
            (void)t.chunkEnd(r.time());
            (void)t.clampToPlayable(r.time());
            break;
        default: {
            const double pos = r.time(), len = r.time();
            const QZavoMixer2::Timeline::Window w = t.nextWindow(pos, len);
            if (w.length > 0) {
                const double slack = 1e-9 * (1.0 + std::fabs(t.end()) + std::fabs(w.start));
                if (!(w.start >= t.start()) || !(w.start + w.length <= t.end() + slack) || (!std::isnan(len) && !(w.length <= len + slack)))
                    __builtin_trap();
                QZavoMixer2::Timeline::Window iw;
                double off = 0;
                for (int i = 0; i < 8; ++i)
                    if (t.mapToInput(i, w, &iw, &off) && !(iw.length > 0 && off >= 0 && off <= w.length))
                        __builtin_trap();
            }
            break;
        }
        }
    }
    return 0;
}
