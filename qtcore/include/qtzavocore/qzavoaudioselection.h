// Time selections (shared over the signal library's selection record), intervals of the editor
// engine's kinds and lists of selections that turn into chained records.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QList>
#include <QMetaType>

#include "zavo/zavo_selection.h"
#include "zavosignal/audio_selection.h"

class QZavoAudioInterval;
class QZavoAudioSignal;

class QZAVOCORE_EXPORT QZavoAudioSelection {
public:
    struct Data;
    QZavoAudioSelection();
    QZavoAudioSelection(const _audio_selection &record);
    QZavoAudioSelection(const _audio_selection *record);
    QZavoAudioSelection(double begin, double end, unsigned long long mask);
    QZavoAudioSelection(const QZavoAudioInterval &interval, unsigned long long mask);
    QZavoAudioSelection(const QZavoAudioSelection &other);
    QZavoAudioSelection &operator=(const QZavoAudioSelection &other);
    ~QZavoAudioSelection();

    operator const _audio_selection *() const;
    operator QZavoAudioInterval() const;
    QZavoAudioInterval toRange() const;

    double begin() const;
    double end() const;
    double duration() const;
    double center() const;
    int trackIndex() const;
    unsigned long long disabledChannelMask() const;
    void setDisabledChannelMask(unsigned long long mask);
    void setBegin(double t);
    void setEnd(double t);
    void setDuration(double d);
    QZavoAudioSelection &operator+=(const QZavoAudioSelection &other);
    bool operator==(const QZavoAudioSelection &other) const;
    bool operator!=(const QZavoAudioSelection &other) const { return !(*this == other); }
    bool isValid() const;
    bool isValid(const QZavoAudioSignal &signal) const;
    bool contains(double t) const;

private:
    void detach();
    Data *d;
};

class QZAVOCORE_EXPORT QZavoAudioInterval {
public:
    enum Type { Invalid = -1, Custom = 0, ZoomBack = 1, Selection = 2, View = 3, FullView = 4 };

    QZavoAudioInterval();
    QZavoAudioInterval(const _audio_interval &record);
    QZavoAudioInterval(const _audio_selection *record);
    QZavoAudioInterval(double a, double b, Type type = Custom);
    QZavoAudioInterval(const QZavoAudioSelection &selection);
    QZavoAudioInterval(const QZavoAudioInterval &other);
    QZavoAudioInterval &operator=(const QZavoAudioInterval &other);
    virtual ~QZavoAudioInterval();

    Type type() const { return m_type; }
    double begin() const { return m_begin < m_end ? m_begin : m_end; }
    double end() const { return m_begin < m_end ? m_end : m_begin; }
    double duration() const { return end() - begin(); }
    void setBegin(double t) { m_begin = t; }
    void setEnd(double t) { m_end = t; }
    bool isValid() const;
    QZavoAudioInterval &operator+=(const QZavoAudioInterval &other);
    QZavoAudioInterval &operator-=(const QZavoAudioInterval &other);
    operator QZavoAudioSelection() const;

private:
    Type m_type;
    double m_begin;
    double m_end;
};

class QZAVOCORE_EXPORT QZavoAudioSelectionList : public QList<QZavoAudioSelection> {
public:
    using QList<QZavoAudioSelection>::QList;
    QZavoAudioSelectionList() = default;
    QZavoAudioSelectionList(const QList<QZavoAudioSelection> &list) : QList<QZavoAudioSelection>(list) {}
    // A new chain of records from malloc (the receiver frees it with free); null for an empty list.
    operator _audio_selection *() const;
};

Q_DECLARE_METATYPE(QZavoAudioSelection)
