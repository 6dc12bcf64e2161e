// Route records from fuzzed JSON text: reading, writing back and reading again never fail hard.
#include <qtzavomixer2/route.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!doc.isObject())
        return 0;
    QZavoMixer2::Route r(doc.object());
    const QJsonObject back = r.toJson();
    QZavoMixer2::Route again(back);
    if (r.isValid() != again.isValid() && r.isValid())
        __builtin_trap();
    for (int row = -1; row <= r.numInputs(); ++row)
        for (int column = -1; column <= r.numOutputs(); ++column)
            (void)r.gain(row, column);
    QZavoMixer2::Route copy = r;
    copy.setGain(0, 0, 0.5f);
    copy.reset();
    return 0;
}
