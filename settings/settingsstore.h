#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user settings store: string values addressed by application,
// section and key. It is an INI file in the user's configuration folder,
// $XDG_CONFIG_HOME/<application>/<application>.ini (~/.config by default).
// Nothing else in the program touches that file.
//
// The file is read when the store is created; a store made later sees the
// changes of other writers. Every write or delete reaches the disk at once,
// by replacing the whole file (a temporary file renamed over the old one), so
// the file is never left half written. Between beginBatch() and endBatch() the
// changes are collected and written together by endBatch(). A file that cannot
// be read gives the defaults; a file that cannot be written is left as it is.
// Neither is reported.
//
// System-wide defaults: while the user has no settings file, a read that
// finds nothing in it looks in the defaults file, an INI file of the same form
// installed beside the program's data, <program dir>/../share/<application in
// lower case>/<application>.ini (for /usr/bin/pellarin that is
// /usr/share/pellarin/Pellarin.ini). It names the installed data files, so a
// first run finds them. The defaults are never written; the store stops
// reading them once it has written the user's file, and a store made when the
// user's file exists never reads them.
class SettingsStore
{
public:
    // The store with the installed defaults of the running program, if any.
    explicit SettingsStore(const QString &application = QStringLiteral("Pellarin"));
    // The store with the given defaults file (none when empty).
    SettingsStore(const QString &application, const QString &defaultsFile);
    ~SettingsStore();
    SettingsStore(SettingsStore &&) noexcept;
    SettingsStore &operator=(SettingsStore &&) noexcept;

    QString read(const QString &section, const QString &key, const QString &defaultValue) const;
    void write(const QString &section, const QString &key, const QString &value);
    void deleteSection(const QString &section);

    // Batches nest; the outermost endBatch() writes the file. A batch must end
    // before control returns to the event loop, where QSettings would write
    // the pending changes on its own.
    void beginBatch();
    void endBatch();

    QString fileName() const;
    // The defaults file that reads fall back to; empty when there is none or
    // the user has a settings file.
    QString defaultsFileName() const;

    // Where the running program's installed defaults are: beside its data,
    // found from the folder that holds the program file. Empty without a
    // QCoreApplication.
    static QString installedDefaultsFileName(const QString &application = QStringLiteral("Pellarin"));

private:
    void commit();

    QString m_application;
    QString m_fileName;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QSettings> m_defaults;  // null once the user has a file
    int m_batchDepth = 0;
};
