#include "initdialog.h"

#include "dialogseam.h"

#include "settings/programsettings.h"
#include "settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/kit/dialogowner.h"
#include "ui/kit/fonts.h"
#include "ui/kit/infolayout.h"
#include "ui/kit/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

const QString Init::FileFilter = QStringLiteral("郵便番号データファイル(*.qnr)|*.qnr");

namespace {
constexpr double ClientWidth = 7950, ClientHeight = 3840;
constexpr double InitialLeft = 1110, InitialTop = 1470;

ProgramSettings &settings()
{
    return App().settings;
}

// Entry n of DataFiles, empty where the array is shorter.
QString entry(int n)
{
    return settings().DataFiles.value(n);
}

// True when the text holds something besides blanks.
bool hasText(const QString &s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c != QLatin1Char(' '); });
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setGeometry(geometry);
    c->setFont(gothicFont(9.75));
    return c;
}
}  // namespace

Init::Init() : Window<QDialog>(dialogOwner())
{
    setObjectName(QStringLiteral("Init"));
    setWindowTitle(QStringLiteral("設定"));
    setWindowIcon(InfoLayout::programIcon());
    setWindowFlags(InfoLayout::DialogFlags);
    setFixedSize(Twips::toPx(ClientWidth), Twips::toPx(ClientHeight));

    buildFileList();
    buildOptions();
    OK_Key = button(this, QStringLiteral("OK_Key"), QStringLiteral("Ok(&O)"), Twips::rect(5880, 3240, 1575, 375));
    OK_Key->setDefault(true);

    setTabOrder(OK_Key, AddFile);
    setTabOrder(AddFile, DelFile);
    setTabOrder(DelFile, FileAllClear);
    setTabOrder(FileAllClear, Files);
    setTabOrder(Files, Inser);
    setTabOrder(Inser, ClipSer);
    OK_Key->setFocus();

    connect(Files, &QListWidget::itemSelectionChanged, this, &Init::updateDelFile);
    connect(AddFile, &QPushButton::clicked, this, &Init::addFileClick);
    connect(DelFile, &QPushButton::clicked, this, &Init::delFileClick);
    connect(FileAllClear, &QPushButton::clicked, this, &Init::fileAllClearClick);
    connect(OK_Key, &QPushButton::clicked, this, &Init::okKeyClick);

    Twips::setPos(this, QPointF(InitialLeft, InitialTop));
    growToFitTexts(this);
}

// The frame of the data-file list: the list and its three buttons.
void Init::buildFileList()
{
    DataFileInit = new QGroupBox(QStringLiteral("データファイルの設定"), this);
    DataFileInit->setObjectName(QStringLiteral("DataFileInit"));
    DataFileInit->setGeometry(Twips::rect(120, 120, 7695, 2415));

    Files = new QListWidget(DataFileInit);
    Files->setObjectName(QStringLiteral("Files"));
    Files->setGeometry(Twips::rect(120, 240, 6255, 1860));
    Files->setSelectionMode(QAbstractItemView::SingleSelection);
    Files->setSortingEnabled(false);
    Files->setAccessibleName(QStringLiteral("データファイル一覧"));

    AddFile = button(DataFileInit, QStringLiteral("AddFile"), QStringLiteral("追加(&A)"),
                     Twips::rect(6480, 360, 1095, 375));
    DelFile = button(DataFileInit, QStringLiteral("DelFile"), QStringLiteral("削除(&D)"),
                     Twips::rect(6480, 840, 1095, 375));
    FileAllClear = button(DataFileInit, QStringLiteral("FileAllClear"), QStringLiteral("初期化(&E)"),
                          Twips::rect(6480, 1320, 1095, 375));
}

// The frame of the two options.
void Init::buildOptions()
{
    OtherInit = new QGroupBox(QStringLiteral("その他の設定"), this);
    OtherInit->setObjectName(QStringLiteral("OtherInit"));
    OtherInit->setGeometry(Twips::rect(120, 2640, 2895, 1095));

    Inser = checkBox(OtherInit, QStringLiteral("Inser"), QStringLiteral("ｲﾝｸﾘﾒﾝﾄｻｰﾁ(&I)"),
                     Twips::rect(120, 240, 1695, 375));
    ClipSer = checkBox(OtherInit, QStringLiteral("ClipSer"), QStringLiteral("クリップボード検索(&C)"),
                       Twips::rect(120, 600, 2055, 375));
    ClipSer->setEnabled(false);
}

void Init::showOptions(qint16 incSer, qint16 clipSer)
{
    Inser->setChecked(incSer == 1);
    ClipSer->setChecked(clipSer == 1);
}

void Init::showEvent(QShowEvent *e)
{
    rebuildList();
    Window<QDialog>::showEvent(e);
}

void Init::keyPressEvent(QKeyEvent *e)
{
    // No cancel button: Esc presses nothing and leaves the dialog open.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    Window<QDialog>::keyPressEvent(e);
}

int Init::selectedLine() const
{
    const QList<QListWidgetItem *> selected = Files->selectedItems();
    return selected.isEmpty() ? -1 : Files->row(selected.first());
}

void Init::updateDelFile()
{
    DelFile->setEnabled(selectedLine() >= 0);
}

// Entries 1..h are the entries the list does not show (see rebuildList),
// h + 1..h + n its n lines; DataFileCount becomes h + n. Slots above keep
// their texts, beyond the count.
void Init::syncEntries()
{
    ProgramSettings &s = settings();
    const int h = int(m_hidden.size());
    const int n = Files->count();
    if (s.DataFiles.size() < h + n + 1)
        s.DataFiles.resize(h + n + 1);
    for (int i = 1; i <= h; ++i)
        s.DataFiles[i] = m_hidden.at(i - 1);
    for (int i = 1; i <= n; ++i)
        s.DataFiles[h + i] = Files->item(i - 1)->text();
    s.DataFileCount = h + n;
}

// Showing the dialog changes no entry. With DataSourceMode 0 the list shows
// the entries that hold text; the blank ones are dropped only when a command
// changes the list. With any other mode the list starts empty and the
// configured entries stay in front of whatever it comes to hold, so that
// neither Ok nor an addition erases them.
void Init::rebuildList()
{
    const ProgramSettings &s = settings();
    m_hidden.clear();
    {
        const QSignalBlocker quiet(Files);
        Files->clear();
        for (int n = 1; n <= s.DataFileCount; ++n) {
            if (s.DataSourceMode != 0)
                m_hidden.append(entry(n));
            else if (hasText(entry(n)))
                Files->addItem(entry(n));
        }
    }
    updateDelFile();
}

void Init::addFileClick()
{
    const QString path = dialogSeam().openFile(this, toQtFilter(FileFilter));
    if (!path.isEmpty()) {
        settings().DataFiles.resize(int(m_hidden.size()) + Files->count() + 2);
        const QSignalBlocker quiet(Files);
        Files->addItem(path);
    }
    syncEntries();
}

void Init::delFileClick()
{
    const int line = selectedLine();
    if (line >= 0) {
        const QSignalBlocker quiet(Files);
        delete Files->takeItem(line);
        Files->clearSelection();
        Files->setCurrentRow(-1);
    }
    updateDelFile();
    syncEntries();
}

void Init::fileAllClearClick()
{
    if (!dialogSeam().confirm(this, QStringLiteral("Pellarin"), QStringLiteral("すべて削除します。よろしいですか？")))
        return;
    SettingsStore store;
    clearStoredDataFiles(store);
    {
        const QSignalBlocker quiet(Files);
        Files->clear();
    }
    m_hidden.clear();
    // DataFiles keeps its texts, all beyond the count; DelFile keeps its state.
    settings().DataFileCount = 0;
}

// A check box that takes a choice must not drop it: Ok sets IncSerFlag from
// Inser (ticked 1, unticked 0), and the search box follows it at once. Only a
// box the user changed counts, that is one whose state at Ok differs from the
// state the flag gives it (ticked for 1 alone): a flag the box cannot show,
// such as a stored 2, survives an Ok that leaves the box alone, and a box
// ticked and unticked again is no new choice either.
void Init::applyIncrementalSearch()
{
    qint16 &flag = settings().IncSerFlag;
    if (Inser->isChecked() != (flag == 1))
        flag = Inser->isChecked() ? 1 : 0;
}

void Init::okKeyClick()
{
    syncEntries();
    applyIncrementalSearch();

    hide();
    Q_EMIT reloadRequested();
}
