#pragma once

#include "data/datafile.h"
#include "data/recordtable.h"
#include "search/searchengine.h"
#include "settings/programsettings.h"

#include <QObject>
#include <QString>

// The program-wide state: settings, version text, the record table and its
// search index. One instance, owned here, for the life of the program.
// The record table changes only through reload() and setTable(), which keep
// the index built for it and tell whoever shows its records beforehand.
class AppState : public QObject
{
    Q_OBJECT

public:
    ProgramSettings settings;
    QString VersionText;
    const RecordTable &table = m_table;
    const SearchIndex &index = m_index;

    // Rebuilds the record table from settings.DataFiles and indexes it.
    std::vector<FileLoadResult> reload();
    // Replaces the record table by the given one and indexes it.
    void setTable(RecordTable table);

Q_SIGNALS:
    // Sent just before the record table changes, while the old one still
    // stands: whatever refers to its records lets go of them now.
    void tableAboutToChange();

private:
    RecordTable m_table;
    SearchIndex m_index;
};

AppState &App();
