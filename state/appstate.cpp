/*
 * Holds the single program-wide state, made on the first call to App(). Each table change signals
 * first, clears the index, replaces the table, then rebuilds the index.
 */
#include "appstate.h"

AppState &App()
{
    static AppState state;
    return state;
}

std::vector<FileLoadResult> AppState::reload()
{
    Q_EMIT tableAboutToChange();
    m_index.clear();
    auto results = FileReload(m_table, settings.DataFiles, settings.DataFileCount);
    m_index.rebuild(m_table);
    return results;
}

void AppState::setTable(RecordTable table)
{
    Q_EMIT tableAboutToChange();
    m_index.clear();
    m_table = std::move(table);
    m_index.rebuild(m_table);
}
