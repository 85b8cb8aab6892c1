/*
 * Serves the search result list as a Qt list model, with each row's text coming from one of three
 * sources: ready-made lines in m_lines, a hit list still being filled by the caller (m_live), or
 * hits the model owns (m_hits), the last two rendered through resultLine against m_table. showLive
 * announces rows as the caller's list grows, setResult takes over a finished result, and
 * detachFromTable turns the rows into text so that line no longer reads the table. clear empties
 * everything.
 */
#include "reportmodel.h"

ReportModel::ReportModel(QObject *parent) : QAbstractListModel(parent)
{}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return line(index.row());
}

QString ReportModel::line(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    // Ready-made lines win over hits; they hold either the not-found line or the text
    // detachFromTable rendered.
    if (!m_lines.isEmpty())
        return m_lines.at(row);
    // During a live search the caller's growing list is read, not the owned copy.
    const HitList &hits = m_live ? *m_live : m_hits;
    return resultLine(*m_table, hits[size_t(row)]);
}

void ReportModel::clear()
{
    beginResetModel();
    m_table = nullptr;
    m_live = nullptr;
    m_hits.clear();
    m_lines.clear();
    m_rows = 0;
    endResetModel();
}

void ReportModel::showLive(const RecordTable &table, const HitList &hitsSoFar)
{
    const int now = int(hitsSoFar.size());
    m_table = &table;
    m_live = &hitsSoFar;
    // Only growth is announced, as rows inserted at the end: m_rows 3 and a list of 5 insert rows
    // 3 and 4.
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

void ReportModel::setResult(const RecordTable &table, HitList hits)
{
    beginResetModel();
    m_table = &table;
    m_live = nullptr;
    m_lines.clear();
    m_hits = std::move(hits);
    // An empty result still shows one row, the not-found line.
    if (m_hits.empty())
        m_lines = QStringList{NotFoundLine};
    m_rows = m_hits.empty() ? 1 : int(m_hits.size());
    endResetModel();
}

void ReportModel::detachFromTable()
{
    // Nothing to render when the lines are already text or there are no rows.
    if (!m_lines.isEmpty() || m_rows == 0)
        return;
    QStringList lines;
    lines.reserve(m_rows);
    for (int i = 0; i < m_rows; ++i)
        lines.append(line(i));
    m_lines = std::move(lines);
    m_hits.clear();
    m_live = nullptr;
    m_table = nullptr;
}
