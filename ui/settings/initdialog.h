#pragma once

#include "ui/kit/window.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

// The settings dialog: the list of data files (add, delete, clear all), the
// two options as check boxes, and Ok, which applies the list and reloads the
// data. Line k of Files stands for entry h + k + 1 of DataFiles, h being the
// entries the list does not show (none when DataSourceMode is 0); every
// command that changes the list, and Ok, leave entries h + 1..h + n equal to
// its n lines and DataFileCount = h + n. Opening and closing change nothing.
// Ok also applies the incremental-search box when the user changed it; the
// clipboard-search box only shows its option.
// Ok asks for the reload by a signal, which the start code answers.
class Init : public Window<QDialog>
{
    Q_OBJECT

public:
    Init();

    // The filter of the file-open dialog, in the designer's form.
    static const QString FileFilter;

    QGroupBox *DataFileInit = nullptr;
    QListWidget *Files = nullptr;
    QPushButton *AddFile = nullptr;
    QPushButton *DelFile = nullptr;
    QPushButton *FileAllClear = nullptr;
    QGroupBox *OtherInit = nullptr;
    QCheckBox *Inser = nullptr;
    QCheckBox *ClipSer = nullptr;
    QPushButton *OK_Key = nullptr;

    // Shows the two options as the check boxes' states (1 checked).
    void showOptions(qint16 incSer, qint16 clipSer);

Q_SIGNALS:
    // Ok, once the list is applied and the dialog hidden: the data files are
    // to be reloaded, with the loading notice standing meanwhile.
    void reloadRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildFileList();
    void buildOptions();
    void rebuildList();
    void addFileClick();
    void delFileClick();
    void fileAllClearClick();
    void okKeyClick();
    void applyIncrementalSearch();
    int selectedLine() const;
    void updateDelFile();
    void syncEntries();

    QStringList m_hidden;  // entries kept in front of the list's lines
};
