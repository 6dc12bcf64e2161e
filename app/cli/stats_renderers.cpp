#include "cli/stats_renderers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace QZavo {

namespace {

QString cellText(const StatsTable &table, const StatsRow &row, int column) {
    if (column < 0 || column >= row.cells.size() || column >= table.columns.size()) return QStringLiteral("-");
    const StatsCell &cell = row.cells.at(column);
    if (!cell.valid) return QStringLiteral("-");
    return formatStatValue(cell.value, table.columns.at(column).precision);
}

bool singleFile(const StatsTable &table) {
    for (const StatsRow &row : table.rows)
        if (row.fileName != table.rows.first().fileName) return false;
    return true;
}

QStringList rowLabels(const StatsTable &table) {
    QStringList labels;
    const bool one = !table.rows.isEmpty() && singleFile(table);
    for (const StatsRow &row : table.rows) {
        if (one)
            labels.append(row.channels > 1 ? QStringLiteral("ch%1").arg(row.channel) : QString());
        else
            labels.append(row.label);
    }
    return labels;
}

QString columnHeader(const StatsColumn &column) {
    return column.unit.isEmpty() ? column.title : QStringLiteral("%1 (%2)").arg(column.title, column.unit);
}

// JSON has no NaN or infinity: those values are written as null.
QJsonValue jsonNumber(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

StatsRenderer::~StatsRenderer() = default;

QString formatStatValue(double value, int precision) {
    return QString::number(value, 'f', precision);
}

QString formatTextGrid(const QStringList &labels, const QStringList &headers, const QList<QStringList> &cells) {
    bool hasLabels = false;
    int labelWidth = 0;
    for (const QString &l : labels) {
        if (!l.isEmpty()) hasLabels = true;
        labelWidth = std::max(labelWidth, int(l.size()));
    }
    bool hasHeader = false;
    for (const QString &h : headers)
        if (!h.isEmpty()) hasHeader = true;
    qsizetype columns = headers.size();
    for (const QStringList &line : cells) columns = std::max(columns, line.size());
    QList<int> widths(columns, 0);
    for (qsizetype c = 0; c < headers.size(); ++c) widths[c] = int(headers.at(c).size());
    for (const QStringList &line : cells)
        for (qsizetype c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], int(line.at(c).size()));
    auto makeLine = [&](const QString &label, const QStringList &parts) {
        QStringList pieces;
        if (hasLabels) pieces.append(label.leftJustified(labelWidth, QLatin1Char(' ')));
        for (qsizetype c = 0; c < parts.size(); ++c)
            pieces.append(c + 1 < parts.size() ? parts.at(c).leftJustified(widths[c], QLatin1Char(' ')) : parts.at(c));
        return pieces.join(QStringLiteral("  "));
    };
    QStringList lines;
    if (hasHeader) lines.append(makeLine(QString(), headers));
    for (qsizetype i = 0; i < cells.size(); ++i) lines.append(makeLine(i < labels.size() ? labels.at(i) : QString(), cells.at(i)));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString layoutStatsTable(const StatsTable &table, int orientation) {
    const QStringList labels = rowLabels(table);
    QStringList headers;
    for (const StatsColumn &c : table.columns) headers.append(columnHeader(c));
    bool transpose = orientation == StatisticsAsRows;
    if (orientation == Auto) transpose = table.rows.size() < table.columns.size();
    QList<QStringList> cells;
    if (!transpose) {
        for (const StatsRow &row : table.rows) {
            QStringList line;
            for (int c = 0; c < table.columns.size(); ++c) line.append(cellText(table, row, c));
            cells.append(line);
        }
        return formatTextGrid(labels, headers, cells);
    }
    for (int c = 0; c < table.columns.size(); ++c) {
        QStringList line;
        for (const StatsRow &row : table.rows) line.append(cellText(table, row, c));
        cells.append(line);
    }
    return formatTextGrid(headers, labels, cells);
}

QString PlainStatsRenderer::render(const StatsTable &table) const {
    if (table.columns.size() != 1) return layoutStatsTable(table, orientation);
    const QStringList labels = rowLabels(table);
    QStringList lines;
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QString value = cellText(table, table.rows.at(i), 0);
        lines.append(table.rows.size() == 1 ? value : labels.at(i) + QLatin1Char(' ') + value);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TxtStatsRenderer::render(const StatsTable &table) const {
    return layoutStatsTable(table, orientation);
}

QString JsonStatsRenderer::render(const StatsTable &table) const {
    QStringList order;
    QHash<QString, QList<int>> groups;
    for (int i = 0; i < table.rows.size(); ++i) {
        const QString &name = table.rows.at(i).fileName;
        if (!groups.contains(name)) order.append(name);
        groups[name].append(i);
    }
    QJsonArray files;
    for (const QString &name : order) {
        const QList<int> &rows = groups.value(name);
        const StatsRow &first = table.rows.at(rows.first());
        QJsonObject file{{QStringLiteral("name"), name},
                         {QStringLiteral("channels"), first.channels},
                         {QStringLiteral("samplerate"), first.sampleRate}};
        QJsonArray perChannel;
        for (int r : rows) {
            const StatsRow &row = table.rows.at(r);
            QJsonObject object;
            for (int c = 0; c < table.columns.size() && c < row.cells.size(); ++c) {
                if (table.columns.at(c).scope != PerChannel || !row.cells.at(c).valid) continue;
                object.insert(QStringLiteral("channel"), row.channel);
                object.insert(table.columns.at(c).key, jsonNumber(row.cells.at(c).value));
            }
            if (!object.isEmpty()) perChannel.append(object);
        }
        QJsonObject global;
        for (int c = 0; c < table.columns.size() && c < first.cells.size(); ++c) {
            if (!first.cells.at(c).valid) continue;
            if (table.columns.at(c).scope == Global)
                global.insert(table.columns.at(c).key, jsonNumber(first.cells.at(c).value));
            else if (table.columns.at(c).scope == FileProperty)
                file.insert(table.columns.at(c).key, jsonNumber(first.cells.at(c).value));
        }
        if (!perChannel.isEmpty()) file.insert(QStringLiteral("per_channel"), perChannel);
        if (!global.isEmpty()) file.insert(QStringLiteral("global"), global);
        files.append(file);
    }
    const QJsonObject document{{QStringLiteral("files"), files}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

StatsRenderer *createStatsRenderer(int kind, int orientation) {
    if (kind == Text) return new TxtStatsRenderer(orientation);
    if (kind == Json) return new JsonStatsRenderer;
    return new PlainStatsRenderer(orientation);
}

}  // namespace QZavo
