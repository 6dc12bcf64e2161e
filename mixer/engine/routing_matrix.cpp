#include "qtzavomixer2/engine.h"

#include "matrix_detail.h"

namespace QZavoMixer2 {

namespace detail {

void startRamp(MatrixCell& cell, float gain, int rampFrames)
{
    cell.targetGain = gain;
    if (rampFrames < 1) {
        cell.gain = gain;
        cell.gainStep = 0.0f;
        cell.rampFramesLeft = 0;
    } else {
        cell.rampFramesLeft = rampFrames;
        cell.gainStep = (cell.targetGain - cell.gain) / static_cast<float>(rampFrames);
    }
}

} // namespace detail

// The cells, and per cell where its source and sink stood in the last mixed lists, so that a
// steady cycle finds them without a search.
struct RoutingMatrix::Cells {
    std::vector<MatrixCell> cells;
    std::vector<std::pair<int, int>> hints;
};

RoutingMatrix::RoutingMatrix() : m_cells(new Cells) {}
RoutingMatrix::~RoutingMatrix() { delete m_cells; }
RoutingMatrix::RoutingMatrix(const RoutingMatrix& other) : m_cells(new Cells(*other.m_cells)) {}

RoutingMatrix& RoutingMatrix::operator=(const RoutingMatrix& other)
{
    if (this != &other)
        *m_cells = *other.m_cells;
    return *this;
}

int RoutingMatrix::indexOf(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const
{
    const auto& cells = m_cells->cells;
    for (size_t i = 0; i < cells.size(); ++i) {
        const MatrixCell& c = cells[i];
        if (c.sourceId == sourceId && c.sourceChannel == sourceChannel && c.sinkId == sinkId &&
            c.sinkChannel == sinkChannel)
            return static_cast<int>(i);
    }
    return -1;
}

void RoutingMatrix::appendCell(int sourceId, int sourceChannel, int sinkId, int sinkChannel)
{
    MatrixCell c;
    c.sourceId = sourceId;
    c.sourceChannel = sourceChannel;
    c.sinkId = sinkId;
    c.sinkChannel = sinkChannel;
    m_cells->cells.push_back(c);
    m_cells->hints.emplace_back(0, 0);
}

void RoutingMatrix::reserve(int cells)
{
    m_cells->cells.reserve(static_cast<size_t>(std::max(0, cells)));
    m_cells->hints.reserve(static_cast<size_t>(std::max(0, cells)));
}
int RoutingMatrix::cellCount() const { return static_cast<int>(m_cells->cells.size()); }
const MatrixCell& RoutingMatrix::cellAt(int index) const { return m_cells->cells[static_cast<size_t>(index)]; }
MatrixCell& RoutingMatrix::cellAt(int index) { return m_cells->cells[static_cast<size_t>(index)]; }

void RoutingMatrix::setGain(int sourceId, int sourceChannel, int sinkId, int sinkChannel, float gain, int rampFrames)
{
    int i = indexOf(sourceId, sourceChannel, sinkId, sinkChannel);
    if (i < 0) {
        appendCell(sourceId, sourceChannel, sinkId, sinkChannel);
        i = cellCount() - 1;
    }
    detail::startRamp(cellAt(i), gain, rampFrames);
}

float RoutingMatrix::gain(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const
{
    const int i = indexOf(sourceId, sourceChannel, sinkId, sinkChannel);
    return i < 0 ? 0.0f : cellAt(i).gain;
}

void RoutingMatrix::clearEndpoint(int endpointId)
{
    auto& cells = m_cells->cells;
    auto& hints = m_cells->hints;
    for (size_t i = cells.size(); i-- > 0;) {
        if (cells[i].sourceId == endpointId || cells[i].sinkId == endpointId) {
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(i));
            hints.erase(hints.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

namespace {

// The entry with the identifier: the hint when it still holds, else a linear search. The engine's
// lists hold each identifier once.
template <class List> int findEntry(const List& list, int id, int& hint)
{
    if (hint >= 0 && hint < list.size() && list[hint].first == id)
        return hint;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].first == id)
            return hint = static_cast<int>(i);
    }
    return -1;
}

// One cell over a cycle: the ramp step comes before each frame is mixed.
template <int SC, int DC>
inline void mixCell(const float* in, float* out, int frames, float& x, int& n, const MatrixCell& cell, int scRun,
                    int dcRun)
{
    const size_t sc = SC ? SC : static_cast<size_t>(scRun);
    const size_t dc = DC ? DC : static_cast<size_t>(dcRun);
    int i = 0;
    for (; i < frames && n > 0; ++i) {
        --n;
        x = n == 0 ? cell.targetGain : x + cell.gainStep;
        out[static_cast<size_t>(i) * dc] += in[static_cast<size_t>(i) * sc] * x;
    }
    const float g = x;
    for (; i < frames; ++i)
        out[static_cast<size_t>(i) * dc] += in[static_cast<size_t>(i) * sc] * g;
}

} // namespace

void RoutingMatrix::mix(const QList<std::pair<int, const Block*>>& sources, const QList<std::pair<int, Block*>>& sinks)
{
    for (const auto& s : sinks)
        std::fill(s.second->samples.begin(), s.second->samples.end(), 0.0f);
    if (sinks.isEmpty())
        return;
    const int frames = sinks.first().second->frames;
    auto& hints = m_cells->hints;
    for (size_t c = 0; c < m_cells->cells.size(); ++c) {
        MatrixCell& cell = m_cells->cells[c];
        const int si = findEntry(sources, cell.sourceId, hints[c].first);
        const int ki = findEntry(sinks, cell.sinkId, hints[c].second);
        if (si < 0 || ki < 0)
            continue;
        const Block* src = sources[si].second;
        Block* dst = sinks[ki].second;
        const int sc = src->channels, dc = dst->channels;
        // A cell outside either block's channels, or a block shorter than the cycle, is skipped.
        if (cell.sourceChannel < 0 || cell.sourceChannel >= sc || cell.sinkChannel < 0 || cell.sinkChannel >= dc ||
            src->samples.size() < static_cast<size_t>(frames) * sc ||
            dst->samples.size() < static_cast<size_t>(frames) * dc)
            continue;
        const float* in = src->samples.data() + cell.sourceChannel;
        float* out = dst->samples.data() + cell.sinkChannel;
        float x = cell.gain;
        int n = cell.rampFramesLeft;
        // Fixed strides for the usual channel counts let the compiler unroll the loops.
        if (sc == 2 && dc == 2)
            mixCell<2, 2>(in, out, frames, x, n, cell, 2, 2);
        else if (sc == 1 && dc == 1)
            mixCell<1, 1>(in, out, frames, x, n, cell, 1, 1);
        else if (sc == 1 && dc == 2)
            mixCell<1, 2>(in, out, frames, x, n, cell, 1, 2);
        else if (sc == 2 && dc == 1)
            mixCell<2, 1>(in, out, frames, x, n, cell, 2, 1);
        else
            mixCell<0, 0>(in, out, frames, x, n, cell, sc, dc);
        cell.gain = x;
        cell.rampFramesLeft = n;
    }
}

} // namespace QZavoMixer2
