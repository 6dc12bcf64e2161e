// Trace lines appended to the process-wide trace file, and log lines through the kit's logger.
#include "qtzavocore/qzavotracer.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QRecursiveMutex>

#include <cstdio>

#include "zavokit/zk_debug.h"

namespace {

struct TraceState {
    QString outputPath;
    bool active = false;
    QRecursiveMutex traceMutex;
};

// Made on first use; after the process's static objects are destroyed the pointer is null and
// every operation does nothing.
struct TraceHolder {
    TraceState *state = new TraceState;
    ~TraceHolder() {
        delete state;
        state = nullptr;
    }
};

TraceState *traceState() {
    static TraceHolder holder;
    return holder.state;
}

// 32 ms at most (this Qt takes the wait in milliseconds).
bool tryLock(TraceState *s) { return s->traceMutex.tryLock(32); }

}  // namespace

namespace QZavo {

Tracer::Tracer() : QTextStream() { setString(&buffer, QIODevice::ReadWrite); }

Tracer::Tracer(const QString &n) : QTextStream(), name(n) { setString(&buffer, QIODevice::ReadWrite); }

Tracer::~Tracer() {
    flush();
    TraceState *s = traceState();
    if (!s) return;
    if (!tryLock(s)) {
        qDebug("QZavo::Tracer::~Tracer: Tracer fail to lock!");
        const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLocal8Bit();
        std::fprintf(stderr, "%s: %s\n", stamp.constData(), buffer.toLocal8Bit().constData());
        return;
    }
    if (s->active && !s->outputPath.isNull()) {
        QFile file(s->outputPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss: ")).toLocal8Bit();
            if (!name.isEmpty()) line += name.toLocal8Bit() + ' ';
            line += buffer.toLocal8Bit() + '\n';
            file.write(line);
            file.close();
        }
    }
    s->traceMutex.unlock();
}

void Tracer::lock() {
    if (TraceState *s = traceState()) s->traceMutex.lock();
}

void Tracer::unlock() {
    if (TraceState *s = traceState()) s->traceMutex.unlock();
}

QRecursiveMutex *Tracer::mutex() {
    TraceState *s = traceState();
    return s ? &s->traceMutex : nullptr;
}

void Tracer::setActive(bool active) {
    TraceState *s = traceState();
    if (!s) return;
    if (!tryLock(s)) {
        qDebug("QZavo::Tracer::setActive: Tracer fail to lock!");
        return;
    }
    s->active = active;
    s->traceMutex.unlock();
}

bool Tracer::isActive() {
    TraceState *s = traceState();
    if (!s) return false;
    if (!tryLock(s)) {
        qDebug("QZavo::Tracer::isActive: Tracer fail to lock!");
        return false;
    }
    const bool active = s->active;
    s->traceMutex.unlock();
    return active;
}

bool Tracer::setOutput(const QString &path) {
    TraceState *s = traceState();
    if (!s) return false;
    if (!tryLock(s)) {
        qDebug("QZavo::Tracer::setOutput: Tracer fail to lock!");
        return false;
    }
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly);
    file.close();
    s->outputPath = ok ? path : QString();
    s->traceMutex.unlock();
    return ok;
}

bool Tracer::clearOutput() {
    TraceState *s = traceState();
    if (!s) return false;
    if (!tryLock(s)) {
        qDebug("QZavo::Tracer::clearOutput: Tracer fail to lock!");
        return false;
    }
    bool ok = true;
    if (s->outputPath.isEmpty() || !QFile::exists(s->outputPath)) {
        s->outputPath = QString();
    } else if (QFile::remove(s->outputPath)) {
        s->outputPath = QString();
    } else {
        qWarning() << "QZavo::Tracer::clearOutput: failed to remove" << s->outputPath;
        ok = false;
    }
    s->traceMutex.unlock();
    return ok;
}

Logger::Logger(Type t) : QTextStream(), type(t) { setString(&buffer, QIODevice::ReadWrite); }

Logger::Logger(Type t, const QString &text) : QTextStream(), type(t) {
    setString(&buffer, QIODevice::ReadWrite);
    *this << text;
}

Logger::~Logger() {
    flush();
    const QByteArray text = buffer.toLocal8Bit();
    const int level = _translate(type);
    ZKLOG_Log(nullptr, level, "%s", text.constData());
}

int Logger::_translate(Type t) {
    switch (t) {
    case Debug: return 16;
    case Info: return 8;
    case Warning: return 4;
    case Critical: return 2;
    case Fatal: return 1;
    }
    // A destructor must not throw: the programming error is logged, and so is the text, at the
    // most severe level.
    ZKLOG_Log(nullptr, 1, "%s", "Invalid logger type");
    return 1;
}

}  // namespace QZavo
