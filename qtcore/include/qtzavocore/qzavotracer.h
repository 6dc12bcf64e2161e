// One-line trace and log streams.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QString>
#include <QTextStream>

class QRecursiveMutex;

namespace QZavo {

class QZAVOCORE_EXPORT Tracer : public QTextStream {
public:
    Tracer();
    explicit Tracer(const QString &name);
    ~Tracer() override;

    const QString &text() const { return buffer; }

    static void lock();
    static void unlock();
    static QRecursiveMutex *mutex();
    static void setActive(bool active);
    static bool isActive();
    static bool setOutput(const QString &path);
    static bool clearOutput();

private:
    QString buffer;
    QString name;
};

class QZAVOCORE_EXPORT Logger : public QTextStream {
public:
    // A fixed underlying type: any int, also one outside the list, is a value of the type.
    enum Type : int { Debug = 0, Info = 1, Warning = 2, Critical = 3, Fatal = 4 };

    explicit Logger(Type type);
    Logger(Type type, const QString &text);
    ~Logger() override;

    // The foundation library's level of a type; an invalid type logs "Invalid logger type" and gives 1.
    static int _translate(Type type);

private:
    Type type;
    QString buffer;
};

}  // namespace QZavo
