#pragma once

// The data root that --refresh keeps (by default /var/lib/pellarin):
//
//   DIR/current        a symbolic link to the folder of the release in use:
//                      at first, made on install, an absolute link to the
//                      bundled data; after a refresh, a relative link to a
//                      release folder beside it
//   DIR/YYYY-MM-DD     a release folder made by a refresh (a second release
//                      of one date: YYYY-MM-DD.2, ...)
//   DIR/.lock          locked while a refresh runs
//   DIR/.staging/      the downloads and the files in the making; nothing
//                      outside DIR is ever written

#include <QString>
#include <QStringList>

#include <map>

namespace convert {

class DataRoot
{
public:
    // Opens the data root: a folder this process may write into, locked
    // against other refreshes (waiting for one that runs, after saying so).
    // A leftover staging folder of a run that broke off is removed. Throws
    // Failure; `howToRun` is added to the refusal of a folder without write
    // access.
    DataRoot(const QString &dir, const QString &howToRun);
    ~DataRoot();
    DataRoot(const DataRoot &) = delete;
    DataRoot &operator=(const DataRoot &) = delete;

    const QString &path() const { return m_dir; }
    QString filePath(const QString &name) const;

    // The staging folder, made (empty) on first use.
    QString staging();
    // Removes the staging folder and all in it.
    void removeStaging();

    // The folder DIR/current points at, resolved; empty when there is no
    // current release (no link, or a link to nothing). Throws Failure when
    // DIR/current is something other than a symbolic link.
    QString currentFolder() const;

    // Whether `name` (a release folder's name) is taken by anything in DIR.
    bool exists(const QString &name) const;

    // Puts the finished folder `staged` (inside the staging folder) in place
    // as DIR/name, replacing what stood there (which current must not point
    // at; it waits in the staging folder until the switch). Throws Failure.
    void install(const QString &staged, const QString &name);

    // Undoes the last install(): its folder goes, the one it replaced comes
    // back. For a switch that failed; does nothing after none.
    void undoInstall();

    // Points DIR/current at DIR/name in one step: a new link renamed over the
    // old one, the folder synced before and after. Throws Failure when the
    // switch did not happen; once the link is renamed it has, and a failed
    // sync after it is no failure (the refresh is done, if not yet on disk).
    void switchTo(const QString &name);

    // Removes the release folders other than those named in `keep`; what
    // cannot be removed is named in the result.
    QStringList removeReleasesExcept(const QStringList &keep);

private:
    QString m_dir;
    QString m_staging;
    QString m_installed;     // DIR/name of the last install(), until the switch
    bool m_replaced = false;  // it moved a folder aside
    int m_lock = -1;
};

// DIR/current, the link to the release in use.
QString currentLink(const QString &dataRoot);

// Whether `name` is a release folder's name: "YYYY-MM-DD", or "YYYY-MM-DD.N".
bool isReleaseName(const QString &name);

// Writes the files into the folder (made, readable by all), each synced to
// disk, then the folder. Throws Failure.
void writeSynced(const QString &folder, const std::map<QString, QByteArray> &files);

}  // namespace convert
