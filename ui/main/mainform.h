#pragma once

#include "ui/kit/window.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ReportModel;
enum class CopyTake;

// The main window: search box, search button, result list and status label
// under the menu bar. It hosts the program's public operations.
class MainForm : public Window<QMainWindow>
{
    Q_OBJECT

public:
    MainForm();
    ~MainForm() override;

    // Searches the record table for P and shows the outcome.
    void Search(const QString &P);
    // Reads every setting into the program-wide state and places the window.
    void InitLoad();
    // Writes every setting back to the store.
    void InitWrite(qint16 WindowX, qint16 WindowY, qint16 Window2X, qint16 Window2Y, qint16 IncSerON);
    // Rebuilds the record table from the configured data files.
    void FileReload();
    // The text of Char before its first CR or LF (all of it when it holds neither).
    static QString LineCutter(const QString &Char);

    // The clipboard commands of the Edit menu.
    void EditPaste();
    void EditCopy();
    void EditSelectCopy();
    void EditNumCopy();

    // The result list's lines, as shown (for the copy commands and tests).
    int reportCount() const;
    QString reportLine(int i) const;
    bool reportSelected(int i) const;

    // The position InitLoad placed the window at, in twips.
    QPoint loadedPosition() const { return m_loadedPosition; }

    QLineEdit *Source = nullptr;
    QPushButton *Search_Key = nullptr;
    QListView *Report = nullptr;
    QLabel *SearchInfo = nullptr;

Q_SIGNALS:
    // The program's exit, asked for by Menu_Exit or by any close request
    // (closing: the window then closes itself).
    void exitRequested(bool closing);
    // The menu's windows: the settings dialog, the file status window and
    // the version window.
    void settingsRequested();
    void fileInfoRequested();
    void versionRequested();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildSearchRow();
    void buildReport();
    void buildStatus();
    void buildMenus();
    void describeForScreenReaders();
    void connectControls();
    void applyLayoutRule();
    void updateMinimumHeight();
    void searchKeyClick();
    void sourceChanged();
    void openSettings();
    void openFileInfo();
    void openVersion();
    void copyLines(CopyTake take) const;

    ReportModel *m_model = nullptr;
    QWidget *m_client = nullptr;
    QPoint m_loadedPosition;
    int m_layoutFrame = 0;  // the frame height the layout last counted
};
