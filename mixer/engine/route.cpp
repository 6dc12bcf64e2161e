#include "qtzavomixer2/route.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace QZavoMixer2 {

// ---- Default gain matrices ------------------------------------------------------------------

namespace {

constexpr int kMax = 8;
using Table = std::array<std::array<std::vector<float>, kMax + 1>, kMax + 1>;

// Fractions without an exact float are stored as the float of their six-decimal form.
float fraction(int num, int den)
{
    const double v = static_cast<double>(num) / den;
    return static_cast<float>(std::round(v * 1e6) / 1e6);
}

Table buildInput()
{
    Table t;
    for (int m = 1; m <= kMax; ++m) {
        for (int n = 1; n <= kMax; ++n) {
            std::vector<float> g(static_cast<size_t>(m * n), 0.0f);
            for (int r = 0; r < m; ++r)
                for (int c = 0; c < n; ++c)
                    g[static_cast<size_t>(r * n + c)] = (m == 1 || r == c) ? 1.0f : 0.0f;
            if (m == 1 && n == 6)
                g[3] = 0.0f;
            t[m][n] = std::move(g);
        }
    }
    return t;
}

Table buildOutput()
{
    Table t;
    for (int m = 1; m <= kMax; ++m) {
        for (int n = 1; n <= kMax; ++n) {
            std::vector<float> g(static_cast<size_t>(m * n), 0.0f);
            auto at = [&](int r, int c) -> float& { return g[static_cast<size_t>(r * n + c)]; };
            if (m == 1) {
                std::fill(g.begin(), g.end(), 1.0f);
            } else if (m == n) {
                for (int r = 0; r < m; ++r)
                    at(r, r) = 1.0f;
            } else if (m < n) {
                for (int r = 0; r < m; ++r) {
                    at(r, r) = 1.0f;
                    for (int c = m; c < n; ++c)
                        at(r, c) = fraction(1, m);
                }
            } else {
                for (int r = 0; r < n; ++r)
                    at(r, r) = fraction(n, m);
                for (int r = n; r < m; ++r)
                    for (int c = 0; c < n; ++c)
                        at(r, c) = fraction(1, m);
            }
            t[m][n] = std::move(g);
        }
    }
    t[4][2] = {0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f};
    t[6][2] = {0.266312f, 0.0f,      0.0f,      0.266312f, 0.188282f,  0.188282f,
               0.188282f, 0.188282f, -0.238083f, -0.119041f, 0.119041f, 0.238083f};
    t[6][4] = {0.571429f, 0.0f, 0.0f, 0.0f, 0.0f,      0.571429f, 0.0f, 0.0f,
               0.285714f, 0.285714f, 0.0f, 0.0f, 0.142857f, 0.142857f, 0.2f, 0.2f,
               0.0f,      0.0f, 0.8f, 0.0f, 0.0f,      0.0f,      0.0f, 0.8f};
    return t;
}

const Table& inputTable()
{
    static const Table t = buildInput();
    return t;
}

const Table& outputTable()
{
    static const Table t = buildOutput();
    return t;
}

} // namespace

const float* Gains::inputMixerGains(int rows, int columns, float* buffer)
{
    if (rows < 1 || columns < 1)
        return nullptr;
    if (rows <= kMax && columns <= kMax)
        return inputTable()[rows][columns].data();
    if (!buffer)
        return nullptr;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            buffer[static_cast<size_t>(r) * columns + c] = (rows < columns || r == c) ? 1.0f : 0.0f;
    return buffer;
}

const float* Gains::outputMixerGains(int rows, int columns, float* buffer)
{
    if (rows < 1 || columns < 1)
        return nullptr;
    if (rows <= kMax && columns <= kMax)
        return outputTable()[rows][columns].data();
    if (!buffer)
        return nullptr;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            buffer[static_cast<size_t>(r) * columns + c] = (rows > columns || r == c) ? 1.0f : 0.0f;
    return buffer;
}

// ---- Route ----------------------------------------------------------------------------------

struct Route::Data {
    QAtomicInt ref{1};
    Type type = Type::Invalid;
    QString id;
    int deviceInputs = 0;
    int deviceOutputs = 0;
    int audioChannels = 0;
    int rows = 0;
    int columns = 0;
    float* matrix = nullptr;
    QString createdAt;
    QString lastSeen;

    Data() = default;
    Data(const Data& o)
        : type(o.type), id(o.id), deviceInputs(o.deviceInputs), deviceOutputs(o.deviceOutputs),
          audioChannels(o.audioChannels), rows(o.rows), columns(o.columns), createdAt(o.createdAt),
          lastSeen(o.lastSeen)
    {
        if (o.matrix) {
            matrix = new float[cells()];
            std::copy(o.matrix, o.matrix + cells(), matrix);
        }
    }
    ~Data() { delete[] matrix; }

    size_t cells() const { return static_cast<size_t>(rows) * static_cast<size_t>(columns); }

    void allocate(int r, int c)
    {
        rows = r;
        columns = c;
        delete[] matrix;
        matrix = new float[std::max<size_t>(cells(), 1)]();
    }

    void fill()
    {
        if (!matrix)
            return;
        const float* g = nullptr;
        if (type == Type::Input)
            g = Gains::inputMixerGains(rows, columns, matrix);
        else if (type == Type::Output)
            g = Gains::outputMixerGains(rows, columns, matrix);
        if (!g)
            std::fill(matrix, matrix + cells(), 0.0f);
        else if (g != matrix)
            std::copy(g, g + cells(), matrix);
    }
};

Route::Route() : d(new Data) {}

Route::Route(const QString& deviceName, int deviceInputs, int audioChannels) : d(new Data)
{
    d->type = Type::Input;
    d->id = makeRouteId(deviceName, audioChannels, QString());
    // Negative counts give an empty matrix rather than a negative size.
    d->deviceInputs = std::clamp(deviceInputs, 0, MaxChannels);
    d->audioChannels = std::clamp(audioChannels, 0, MaxChannels);
    d->allocate(d->deviceInputs, d->audioChannels);
    d->fill();
}

Route::Route(int audioChannels, const QString& deviceName, int deviceOutputs) : d(new Data)
{
    d->type = Type::Output;
    d->id = makeRouteId(QString(), audioChannels, deviceName);
    d->deviceOutputs = std::clamp(deviceOutputs, 0, MaxChannels);
    d->audioChannels = std::clamp(audioChannels, 0, MaxChannels);
    d->allocate(d->audioChannels, d->deviceOutputs);
    d->fill();
}

namespace {

// A whole number, or 0.
int wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    const double x = v.toDouble();
    if (x != std::floor(x) || x < -2147483648.0 || x > 2147483647.0)
        return 0;
    return static_cast<int>(x);
}

} // namespace

Route::Route(const QJsonObject& o) : d(new Data)
{
    static const char* required[] = {"id", "numInputChannels", "numOutputChannels", "numAudioChannels", "gains"};
    for (const char* key : required) {
        if (!o.contains(QLatin1String(key)))
            return;
    }
    int type = 0;
    if (o.contains(QLatin1String("kind")))
        type = static_cast<int>(fromTypeString(o.value(QLatin1String("kind")).toString()));
    const QJsonValue id = o.value(QLatin1String("id"));
    const QString idText = id.isString() ? id.toString() : QString();
    const int in = wholeNumber(o.value(QLatin1String("numInputChannels")));
    const int out = wholeNumber(o.value(QLatin1String("numOutputChannels")));
    const int audio = wholeNumber(o.value(QLatin1String("numAudioChannels")));
    // Counts outside 0 .. 32 leave the route invalid: nothing in the system writes them.
    if (in < 0 || in > MaxChannels || out < 0 || out > MaxChannels || audio < 0 || audio > MaxChannels)
        return;
    const int rows = in >= 1 ? in : audio;
    const int columns = out >= 1 ? out : audio;
    if (type == 0) {
        if (audio >= 1)
            type = in >= 1 ? 1 : (out >= 1 ? 2 : 0);
        else
            type = (in >= 1 && out >= 1) ? 3 : 0;
    }
    d->type = static_cast<Type>(type);
    d->id = idText;
    d->deviceInputs = in;
    d->deviceOutputs = out;
    d->audioChannels = audio;
    d->allocate(rows, columns);
    // Cells a short array misses stay 0.0.
    const QJsonArray gains = o.value(QLatin1String("gains")).toArray();
    const qsizetype n = std::min<qsizetype>(gains.size(), static_cast<qsizetype>(d->cells()));
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonValue v = gains.at(i);
        d->matrix[i] = v.isDouble() ? static_cast<float>(v.toDouble()) : 0.0f;
    }
    if (o.contains(QLatin1String("createdAt")))
        d->createdAt = o.value(QLatin1String("createdAt")).toString();
    if (o.contains(QLatin1String("lastSeen")))
        d->lastSeen = o.value(QLatin1String("lastSeen")).toString();
}

Route::Route(const Route& other) : d(other.d) { d->ref.ref(); }

Route& Route::operator=(const Route& other)
{
    if (other.d != d) {
        other.d->ref.ref();
        if (!d->ref.deref())
            delete d;
        d = other.d;
    }
    return *this;
}

Route::~Route()
{
    if (!d->ref.deref())
        delete d;
}

void Route::detach()
{
    if (d->ref.loadRelaxed() == 1)
        return;
    Data* copy = new Data(*d);
    if (!d->ref.deref())
        delete d;
    d = copy;
}

bool Route::isValid() const { return d->matrix != nullptr; }
bool Route::isActive() const { return d->deviceInputs + d->deviceOutputs > 0; }
Type Route::type() const { return d->type; }
QString Route::routeId() const { return d->id; }
int Route::numInputs() const { return d->rows; }
int Route::numOutputs() const { return d->columns; }
int Route::numAudioChannels() const { return d->audioChannels; }
QString Route::createdAt() const { return d->createdAt; }
QString Route::lastSeen() const { return d->lastSeen; }

float Route::gain(int row, int column) const
{
    if (!d->matrix || row < 0 || row >= d->rows || column < 0 || column >= d->columns)
        return 0.0f;
    return d->matrix[static_cast<size_t>(row) * d->columns + column];
}

bool Route::setGain(int row, int column, float value)
{
    if (!d->matrix || row < 0 || row >= d->rows || column < 0 || column >= d->columns)
        return false;
    detach();
    d->matrix[static_cast<size_t>(row) * d->columns + column] = value;
    return true;
}

Route::operator const float*() const { return d->matrix; }

void Route::setCreatedAt(const QString& text)
{
    detach();
    d->createdAt = text;
}

void Route::setLastSeen(const QString& text)
{
    detach();
    d->lastSeen = text;
}

void Route::reset()
{
    if (!d->matrix)
        return;
    detach();
    d->fill();
}

QJsonObject Route::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), toString(d->type));
    o.insert(QStringLiteral("id"), d->id);
    o.insert(QStringLiteral("numInputChannels"), d->deviceInputs);
    o.insert(QStringLiteral("numOutputChannels"), d->deviceOutputs);
    o.insert(QStringLiteral("numAudioChannels"), d->audioChannels);
    QJsonArray gains;
    if (d->matrix) {
        for (size_t i = 0; i < d->cells(); ++i)
            gains.append(static_cast<double>(d->matrix[i]));
    }
    o.insert(QStringLiteral("gains"), gains);
    if (!d->createdAt.isEmpty())
        o.insert(QStringLiteral("createdAt"), d->createdAt);
    if (!d->lastSeen.isEmpty())
        o.insert(QStringLiteral("lastSeen"), d->lastSeen);
    return o;
}

QString Route::makeRouteId(const QString& first, int channels, const QString& second)
{
    QStringList parts;
    if (!first.isEmpty())
        parts << first;
    if (channels != 0)
        parts << QStringLiteral("AudioWith%1Channels").arg(channels);
    if (!second.isEmpty())
        parts << second;
    return parts.join(QStringLiteral("_to_"));
}

} // namespace QZavoMixer2
