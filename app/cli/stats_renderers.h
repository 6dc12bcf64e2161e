// Text, plain and JSON reports of a table of measured statistics.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace QZavo {

enum StatisticScope { PerChannel = 0, Global = 1, FileProperty = 2 };
enum StatsOrientation { Auto = 0, FilesAsRows = 1, StatisticsAsRows = 2 };
enum StatsOutputKind { Plain = 0, Text = 1, Json = 2 };

struct StatsColumn {
    QString name;
    QString key;
    QString title;
    QString unit;
    int scope = PerChannel;
    int precision = 2;
};

struct StatsCell {
    bool valid = false;
    double value = 0.0;
};

struct StatsRow {
    QString label;
    QString fileName;
    int channel = 0;
    int channels = 1;
    int sampleRate = 0;
    QList<StatsCell> cells;
};

struct StatsTable {
    QList<StatsColumn> columns;
    QList<StatsRow> rows;
};

class StatsRenderer {
public:
    virtual ~StatsRenderer();
    virtual QString render(const StatsTable &table) const = 0;
};

class PlainStatsRenderer : public StatsRenderer {
public:
    explicit PlainStatsRenderer(int orientation = Auto) : orientation(orientation) {}
    QString render(const StatsTable &table) const override;
    int orientation;
};

class TxtStatsRenderer : public StatsRenderer {
public:
    explicit TxtStatsRenderer(int orientation = Auto) : orientation(orientation) {}
    QString render(const StatsTable &table) const override;
    int orientation;
};

class JsonStatsRenderer : public StatsRenderer {
public:
    QString render(const StatsTable &table) const override;
};

StatsRenderer *createStatsRenderer(int kind, int orientation);
QString formatStatValue(double value, int precision);
QString formatTextGrid(const QStringList &labels, const QStringList &headers, const QList<QStringList> &cells);
QString layoutStatsTable(const StatsTable &table, int orientation);

}  // namespace QZavo
