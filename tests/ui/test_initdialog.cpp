// The settings dialog: the data-file list kept in step with DataFiles, the
// clear-all with the store, the options, Ok with the loading notice and the
// reload, keys, centring and the lifecycle; the file and message dialogs.

#include "app/forms.h"
#include "app/startup.h"
#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/fileloadinginfo.h"
#include "ui/kit/centerform.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"
#include "ui/main/mainform.h"
#include "ui/settings/dialogseam.h"
#include "ui/settings/initdialog.h"

#include "fixtures.h"
#include "uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Short access to the program settings that the dialog reads and changes.
ProgramSettings &settings()
{
    return App().settings;
}

// For example {a, b} becomes DataFiles {"", a, b} with DataFileCount 2; slot 0 stays as the empty
// placeholder.
void setEntries(const QStringList &entries)
{
    settings().DataFiles = QStringList{QString()} + entries;
    settings().DataFileCount = int(entries.size());
}

// Entries 1..DataFileCount.
QStringList entries()
{
    // Slots above the count are left out; listCommands reads them separately through its beyond
    // column.
    return settings().DataFiles.mid(1, settings().DataFileCount);
}

// The texts of the list's lines in order, which is what the user sees.
QStringList lines(const Init *d)
{
    QStringList out;
    for (int i = 0; i < d->Files->count(); ++i)
        out << d->Files->item(i)->text();
    return out;
}

// The dialog shown modelessly, as the menu would show it, for driving its
// commands directly.
Init *shownDialog()
{
    // get() returns the existing dialog or builds one; it is centred and its check boxes set from
    // the flags before it is shown, as a showing from the menu would do.
    Init *d = forms().init.get();
    CenterForm(d);
    d->showOptions(settings().IncSerFlag, settings().ClipSerFlag);
    d->show();
    return d;
}

// The INI file QSettings uses for the program under the configuration directory that
// XDG_CONFIG_HOME points to.
QString storeFile(const QString &configDir)
{
    return configDir + QStringLiteral("/Pellarin/Pellarin.ini");
}

}  // namespace

// The dialog's file and message boxes go through dialogSeam(), which these functions replace with
// recording fakes so no real dialog blocks the run.
class TestInitDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QWidget m_standIn;
    // What the fake dialogs were asked and will answer.
    QStringList m_paths;  // answers of the file dialog, in turn
    // The filter the dialog last passed to the file dialog.
    QString m_filter;
    // What the confirm box answers: true for OK, false for Cancel.
    bool m_confirm = false;
    QString m_title, m_text;

    // Replaces both dialog functions with lambdas that record their arguments. The file dialog
    // returns the next queued path, or an empty string once the queue is empty, which the dialog
    // takes as a cancel.
    void useFakeDialogs()
    {
        dialogSeam().openFile = [this](QWidget *, const QString &filter) {
            m_filter = filter;
            return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
        };
        dialogSeam().confirm = [this](QWidget *, const QString &title, const QString &text) {
            m_title = title;
            m_text = text;
            return m_confirm;
        };
    }

    // An action is a verb and an optional argument separated by the first space, for example add
    // /d/c.qnr gives the verb add and the path; add alone gives an empty path.
    void run(Init *d, const QString &action)
    {
        const QString verb = action.section(u' ', 0, 0), arg = action.section(u' ', 1);
        if (verb == u"select")
            d->Files->setCurrentRow(arg.toInt());  // as a click on the line
        else if (verb == u"add") {
            m_paths = {arg};  // empty: the file dialog is cancelled
            d->AddFile->click();
        } else if (verb == u"del")
            d->DelFile->click();
        else if (verb == u"clear") {
            // clear cancel makes the confirm box answer Cancel; clear alone makes it answer OK.
            m_confirm = arg != u"cancel";
            d->FileAllClear->click();
        } else if (verb == u"ok")
            d->OK_Key->click();
        else if (verb == u"close")
            QVERIFY(d->close());
        else if (verb == u"reopen") {
            // The same dialog instance is hidden and shown again, giving a new showing without
            // rebuilding it.
            d->hide();
            shownDialog();
        } else
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QApplication::setQuitOnLastWindowClosed(false);
        installFontSubstitutions();
        // The main window stands while the dialog opens; its frame is the one
        // CenterForm counts for a window not shown yet.
        m_standIn.setWindowTitle(QStringLiteral("stand-in"));
        m_standIn.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_standIn));
        // Ok asks the start code's wiring for the reload, with the main
        // window existing (hidden) from here on.
        connectWindows();
        forms().mainForm.get();
    }
    void init()
    {
        // The fakes are installed again before each function because cleanup puts the platform
        // dialogs back.
        useFakeDialogs();
        m_paths.clear();
        m_filter.clear();
        m_title.clear();
        m_text.clear();
        // Every settings value the functions read is reset, so one function's changes do not leak
        // into the next.
        settings().DataSourceMode = 0;
        settings().IncSerFlag = 0;
        settings().ClipSerFlag = 0;
        setEntries({});
        // Removing the store lets the store checks tell whether something was written during this
        // function.
        QFile::remove(storeFile(m_config.path()));
    }
    void cleanup()
    {
        forms().init.close();
        forms().fileInfo.close();
        forms().fileLoadingInfo.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Puts the platform dialog functions back in place of the fakes.
        dialogSeam() = DialogSeam::platform();
    }

    // ------------------------------------------------------------ the list and the entries

    void listCommands_data()
    {
        // One row per sequence of commands: the mode, the entries before, the actions, and what
        // the list, the entries, the slots above the count and the Del button look like
        // afterwards.
        QTest::addColumn<int>("mode");            // DataSourceMode
        QTest::addColumn<QStringList>("stored");  // entries 1..count before
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("shown");     // the lines afterwards (if the dialog exists)
        QTest::addColumn<QStringList>("expected");  // entries 1..count afterwards
        QTest::addColumn<QStringList>("beyond");    // slots just above the count afterwards
        QTest::addColumn<bool>("delEnabled");

        const QString a = QStringLiteral("/d/a.qnr"), b = QStringLiteral("/d/b.qnr"), c = QStringLiteral("/d/c.qnr"),
                      x = QStringLiteral("/d/x.qnr");
        using L = QStringList;
        // Opening with no selection leaves Del disabled.
        QTest::newRow("opens with the entries") << 0 << L{a, b} << L{} << L{a, b} << L{a, b} << L{} << false;
        QTest::newRow("add a third") << 0 << L{a, b} << L{QStringLiteral("add ") + c} << L{a, b, c} << L{a, b, c} << L{}
                                     << false;
        QTest::newRow("add cancelled") << 0 << L{a, b} << L{QStringLiteral("add")} << L{a, b} << L{a, b} << L{}
                                       << false;
        // Adding a file already listed adds it again; duplicates are kept.
        QTest::newRow("add the same file twice")
            << 0 << L{a} << L{QStringLiteral("add ") + a} << L{a, a} << L{a, a} << L{} << false;
        QTest::newRow("add keeps the selection")
            << 0 << L{a, b} << L{QStringLiteral("select 1"), QStringLiteral("add ") + c} << L{a, b, c} << L{a, b, c}
            << L{} << true;
        // The count drops to 2 while slot 3 still holds c, which the beyond column checks.
        QTest::newRow("delete the first of three")
            << 0 << L{a, b, c} << L{QStringLiteral("select 0"), QStringLiteral("del")} << L{b, c} << L{b, c} << L{c}
            << false;
        QTest::newRow("delete the last") << 0 << L{a, b} << L{QStringLiteral("select 1"), QStringLiteral("del")} << L{a}
                                         << L{a} << L{b} << false;
        QTest::newRow("delete without a selection")
            << 0 << L{a, b} << L{QStringLiteral("del")} << L{a, b} << L{a, b} << L{} << false;
        // The list is emptied and the count set to 0 while slots 1 and 2 keep a and b; Del is
        // still enabled after clearing.
        QTest::newRow("clear with a line selected")
            << 0 << L{a, b} << L{QStringLiteral("select 1"), QStringLiteral("clear")} << L{} << L{} << L{a, b} << true;
        // A Del after the clear disables the button and changes nothing more.
        QTest::newRow("clear, then delete")
            << 0 << L{a, b} << L{QStringLiteral("select 1"), QStringLiteral("clear"), QStringLiteral("del")} << L{}
            << L{} << L{a, b} << false;
        // A cancelled clear leaves the entries, the lines and the selection as they were.
        QTest::newRow("clear cancelled") << 0 << L{a, b}
                                         << L{QStringLiteral("select 0"), QStringLiteral("clear cancel")} << L{a, b}
                                         << L{a, b} << L{} << true;
        QTest::newRow("clear, then add") << 0 << L{a, b} << L{QStringLiteral("clear"), QStringLiteral("add ") + c}
                                         << L{c} << L{c} << L{} << false;

        // An entry that is not listed stays until a command changes the
        // list; then the entries become the lines, so that each line stands
        // for the entry of its position.
        QTest::newRow("empty entry not listed")
            << 0 << L{a, QString(), c} << L{} << L{a, c} << L{a, QString(), c} << L{} << false;
        // A blank entry is not listed either; the close box without a command keeps it in the
        // entries.
        QTest::newRow("blank entry, close box") << 0 << L{QStringLiteral("  "), a} << L{QStringLiteral("close")} << L{}
                                                << L{QStringLiteral("  "), a} << L{} << false;
        QTest::newRow("empty entry, reopen")
            << 0 << L{a, QString(), c} << L{QStringLiteral("reopen")} << L{a, c} << L{a, QString(), c} << L{} << false;
        // Adding makes the entries the lines, so the empty entry is dropped: a, c, x.
        QTest::newRow("empty entry, then add")
            << 0 << L{a, QString(), c} << L{QStringLiteral("add ") + x} << L{a, c, x} << L{a, c, x} << L{} << false;
        // The delete takes effect at once: the close box afterwards does not bring a back.
        QTest::newRow("empty entry, delete the first, close box")
            << 0 << L{a, QString(), c} << L{QStringLiteral("select 0"), QStringLiteral("del"), QStringLiteral("close")}
            << L{} << L{c} << L{} << false;
        QTest::newRow("empty entry, delete the second")
            << 0 << L{a, QString(), c} << L{QStringLiteral("select 1"), QStringLiteral("del")} << L{a} << L{a} << L{}
            << false;
        // Ok alone makes the entries the lines, which drops the empty entry.
        QTest::newRow("empty entry, Ok") << 0 << L{QString(), a} << L{QStringLiteral("ok")} << L{a} << L{a} << L{}
                                         << false;
        // The added file stays in the entries although the dialog was closed by the close box.
        QTest::newRow("add, then the close box")
            << 0 << L{a} << L{QStringLiteral("add ") + b, QStringLiteral("close")} << L{} << L{a, b} << L{} << false;
        QTest::newRow("delete, Ok, reopen")
            << 0 << L{a, b}
            << L{QStringLiteral("select 0"), QStringLiteral("del"), QStringLiteral("ok"), QStringLiteral("reopen")}
            << L{b} << L{b} << L{} << false;

        // DataSourceMode not 0: the list opens empty; the configured entries
        // stay in front of whatever it comes to hold.
        QTest::newRow("mode 1 opens empty") << 1 << L{a, b} << L{} << L{} << L{a, b} << L{} << false;
        QTest::newRow("mode 1 close box keeps the entries")
            << 1 << L{a, QString()} << L{QStringLiteral("close")} << L{} << L{a, QString()} << L{} << false;
        QTest::newRow("mode 1 Ok keeps the entries")
            << 1 << L{a, b} << L{QStringLiteral("ok"), QStringLiteral("reopen")} << L{} << L{a, b} << L{} << false;
        // The added file is appended after the configured entries, giving a, b, c, while the list
        // shows only c.
        QTest::newRow("mode 1 add appends") << 1 << L{a, b} << L{QStringLiteral("add ") + c, QStringLiteral("ok")}
                                            << L{c} << L{a, b, c} << L{} << false;
        // Deleting the only line removes c from the entries but leaves it in slot 3 above the
        // count.
        QTest::newRow("mode 1 add, delete it")
            << 1 << L{a, b} << L{QStringLiteral("add ") + c, QStringLiteral("select 0"), QStringLiteral("del")} << L{}
            << L{a, b} << L{c} << false;
        QTest::newRow("mode -1 add cancelled")
            << -1 << L{a, b} << L{QStringLiteral("add")} << L{} << L{a, b} << L{} << false;
        // In mode 1 a clear empties the configured entries as well, so the add leaves only c.
        QTest::newRow("mode 1 clear") << 1 << L{a, b} << L{QStringLiteral("clear"), QStringLiteral("add ") + c} << L{c}
                                      << L{c} << L{} << false;
    }
    void listCommands()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, beyond);
        QFETCH(bool, delEnabled);

        // The mode is stored in 16 bits in the settings.
        settings().DataSourceMode = qint16(mode);
        setEntries(stored);
        Init *d = shownDialog();
        for (const QString &action : actions) {
            run(d, action);
            // Stops at the first failed action, since a failure inside run returns only from run.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(entries(), expected);
        // For example, with a count of 2 and beyond {c}, slot 3 must hold c.
        QCOMPARE(settings().DataFiles.mid(settings().DataFileCount + 1, beyond.size()), beyond);
        // After the close box the dialog is gone, so the lines and the Del button are compared
        // only when it still exists.
        if (Init *open = forms().init.ifExists()) {
            QCOMPARE(lines(open), shown);
            QCOMPARE(open->DelFile->isEnabled(), delEnabled);
        }
        // Nothing reaches the store but a confirmed clear.
        if (!actions.contains(QStringLiteral("clear")))
            QVERIFY(!QFile::exists(storeFile(m_config.path())));
    }

    void delFileFollowsTheSelection()
    {
        setEntries({QStringLiteral("/a.qnr"), QStringLiteral("/b.qnr")});
        Init *d = shownDialog();
        // The first showing has no selection, so Del starts disabled.
        QVERIFY(!d->DelFile->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QRect second = d->Files->visualItemRect(d->Files->item(1));
        // A real mouse click at the centre of the second line, so the selection comes from the
        // list view and not from setCurrentRow.
        QTest::mouseClick(d->Files->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(d->Files->currentRow(), 1);
        QVERIFY(d->DelFile->isEnabled());
        d->DelFile->click();
        QCOMPARE(lines(d), QStringList{QStringLiteral("/a.qnr")});
        // Deleting the selected line leaves no selection and disables Del again.
        QVERIFY(d->Files->selectedItems().isEmpty());
        QVERIFY(!d->DelFile->isEnabled());
        // A new showing starts without a selection.
        d->Files->setCurrentRow(0);
        QVERIFY(d->DelFile->isEnabled());
        d->hide();
        // The same dialog is shown again; the selection made just before does not carry over.
        shownDialog();
        QVERIFY(!d->DelFile->isEnabled());
    }

    void fileDialogGetsTheFilter()
    {
        shownDialog()->AddFile->click();
        // The file dialog receives the filter in Qt's form, the result toQtFilter gives for the
        // first qtFilters row.
        QCOMPARE(m_filter, QStringLiteral("郵便番号データファイル(*.qnr)"));
    }

    void clearAsksAndDeletesTheStoredListAtOnce()
    {
        {
            QSettings ini(storeFile(m_config.path()), QSettings::IniFormat);
            ini.setValue(QStringLiteral("DataFile/MaxDataFile"), QStringLiteral("2"));
            ini.setValue(QStringLiteral("DataFile/File1"), QStringLiteral("/a.qnr"));
            ini.setValue(QStringLiteral("DataFile/File2"), QStringLiteral("/b.qnr"));
            ini.setValue(QStringLiteral("DataFile/Dir"), QStringLiteral("/d"));
            // A key outside the DataFile group, to show that a clear leaves the rest of the store
            // alone.
            ini.setValue(QStringLiteral("WindowStile/WindowX"), QStringLiteral("3000"));
        }
        setEntries({QStringLiteral("/a.qnr"), QStringLiteral("/b.qnr")});
        Init *d = shownDialog();

        m_confirm = false;
        // A declined clear leaves the stored list as it was.
        d->FileAllClear->click();
        QCOMPARE(m_title, QStringLiteral("Pellarin"));
        QCOMPARE(m_text, QStringLiteral("すべて削除します。よろしいですか？"));
        QCOMPARE(QSettings(storeFile(m_config.path()), QSettings::IniFormat)
                     .value(QStringLiteral("DataFile/File1"))
                     .toString(),
                 QStringLiteral("/a.qnr"));

        m_confirm = true;
        // A confirmed clear rewrites the store at once, before any Ok.
        d->FileAllClear->click();
        QSettings ini(storeFile(m_config.path()), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("DataFile"));
        // Only MaxDataFile, set to 0, is left in the DataFile group; the file entries and Dir are
        // removed.
        QCOMPARE(ini.childKeys(), QStringList{QStringLiteral("MaxDataFile")});
        QCOMPARE(ini.value(QStringLiteral("MaxDataFile")).toString(), QStringLiteral("0"));
        ini.endGroup();
        QCOMPARE(ini.value(QStringLiteral("WindowStile/WindowX")).toString(), QStringLiteral("3000"));
        QCOMPARE(settings().DataFileCount, 0);
    }

    // ------------------------------------------------------------ the options

    void checkBoxes_data()
    {
        // One row per starting flag, clip flag, handling of Inser and way of leaving.
        QTest::addColumn<int>("inc");      // IncSerFlag before
        QTest::addColumn<int>("clip");     // ClipSerFlag
        QTest::addColumn<QString>("how");  // what the user does to Inser
        QTest::addColumn<bool>("ok");      // Ok, or the close box
        QTest::addColumn<int>("after");    // IncSerFlag afterwards
        QTest::newRow("off, ticked") << 0 << 0 << "click" << true << 1;
        QTest::newRow("on, unticked") << 1 << 1 << "click" << true << 0;
        QTest::newRow("off, ticked by Alt+I") << 0 << 1 << "alt" << true << 1;
        QTest::newRow("off, untouched") << 0 << 1 << "" << true << 0;
        QTest::newRow("on, untouched") << 1 << 0 << "" << true << 1;
        // A value other than 0 or 1 opens unticked and survives an Ok that leaves the box
        // unticked.
        QTest::newRow("2, untouched") << 2 << 0 << "" << true << 2;
        // Ticking and unticking again leaves the box as it opened, so the flag keeps 2.
        QTest::newRow("2, ticked and unticked") << 2 << 0 << "click click" << true << 2;
        // A box that ends ticked after opening unticked stores 1, whatever the flag held before.
        QTest::newRow("2, ticked") << 2 << 1 << "click" << true << 1;
        QTest::newRow("-1, ticked") << -1 << 0 << "click" << true << 1;
        // The close box leaves the flag as it was, even though the box was ticked.
        QTest::newRow("off, ticked, close box") << 0 << 0 << "click" << false << 0;
    }
    void checkBoxes()
    {
        QFETCH(int, inc);
        QFETCH(int, clip);
        QFETCH(QString, how);
        QFETCH(bool, ok);
        QFETCH(int, after);
        settings().IncSerFlag = qint16(inc);
        settings().ClipSerFlag = qint16(clip);
        // Each starts opposite to what the checks expect, so a lambda that stopped early cannot
        // pass them by accident.
        bool inser = false, clipSer = false, clipEnabled = true, clipAfterClick = false;
        whileModal(openSettingsDialog, [&] {
            Init *d = forms().init.ifExists();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            inser = d->Inser->isChecked();
            clipSer = d->ClipSer->isChecked();
            clipEnabled = d->ClipSer->isEnabled();
            for (const QString &step : how.split(u' ', Qt::SkipEmptyParts)) {
                if (step == u"click")
                    QTest::mouseClick(d->Inser, Qt::LeftButton);
                else
                    QTest::keyClick(d->windowHandle(), Qt::Key_I, Qt::AltModifier);
            }
            QTest::mouseClick(d->ClipSer, Qt::LeftButton);  // the greyed box takes nothing
            // Alt+C is ClipSer's mnemonic; like the click above it must leave the greyed box
            // unchanged.
            QTest::keyClick(d->windowHandle(), Qt::Key_C, Qt::AltModifier);
            // Gives a mnemonic's delayed click time to happen before the box is read.
            QTest::qWait(150);
            clipAfterClick = d->ClipSer->isChecked();
            if (ok)
                d->OK_Key->click();
            else
                QVERIFY(d->close());
        });
        // The box opens ticked only when the flag is exactly 1.
        QCOMPARE(inser, inc == 1);
        QCOMPARE(clipSer, clip == 1);
        QVERIFY(!clipEnabled);
        QCOMPARE(clipAfterClick, clip == 1);
        QCOMPARE(settings().IncSerFlag, qint16(after));
        // ClipSerFlag is never changed by the dialog.
        QCOMPARE(settings().ClipSerFlag, qint16(clip));

        // The next opening shows the flag as it now is; the search box
        // follows every change of the key exactly when it is 1.
        whileModal(openSettingsDialog, [&] {
            inser = forms().init.ifExists()->Inser->isChecked();
            forms().init.ifExists()->hide();
        });
        QCOMPARE(inser, after == 1);
        MainForm *main = forms().mainForm.get();
        main->SearchInfo->clear();
        // The data tag differs per row, so setting it changes the key every time and so triggers
        // the search.
        main->Source->setText(QString::fromUtf8(QTest::currentDataTag()));  // a new key each time
        QCOMPARE(main->SearchInfo->text().isEmpty(), after != 1);
    }

    // ------------------------------------------------------------ Ok and the reload

    void okShowsTheNoticeWhileReloading()
    {
        QTemporaryDir data;
        const QString file
            = fixtures::writeDataFile(data.path(), QStringLiteral("13.qnr"), QStringLiteral("東京都"),
                                      {QStringLiteral("100-0001千代田"), QStringLiteral("100-0002皇居外苑")});
        // An empty table makes the record count at each Show tell whether the reload had already
        // run.
        App().setTable({});
        setEntries({file});

        // The notice is shown, centred, before the reload and closed after it.
        struct Watch : QObject {
            QStringList events;
            QPointF noticePos, noticeCentre;
            // Records each top-level Show with the record count then and whether the dialog is
            // visible, and notes the notice's position and its centred position.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
                    auto *w = static_cast<QWidget *>(o);
                    events << QStringLiteral("%1 shown, %2 records, dialog %3")
                                  .arg(o->objectName())
                                  .arg(App().table.DataCount())
                                  .arg(forms().init.ifExists() && forms().init.ifExists()->isVisible() ? u"up"
                                                                                                       : u"down");
                    if (o->objectName() == u"FileLoadingInfo") {
                        noticePos = Twips::pos(w);
                        noticeCentre = centred(w);
                    }
                }
                // Returning false lets every event through unchanged.
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        whileModal(openSettingsDialog, [&] { forms().init.ifExists()->OK_Key->click(); });
        qApp->removeEventFilter(&watch);

        // The notice is shown after Ok has hidden the dialog and while the table still holds 0
        // records, so it appears before the reload.
        QCOMPARE(watch.events,
                 (QStringList{QStringLiteral("Init shown, 0 records, dialog up"),
                              QStringLiteral("FileLoadingInfo shown, 0 records, dialog down")}));
        QCOMPARE(watch.noticePos, watch.noticeCentre);
        // The notice is destroyed once the reload is done.
        QVERIFY(!forms().fileLoadingInfo.exists());
        QCOMPARE(App().table.DataCount(), 2);
        // Hidden, kept, with its list.
        Init *d = forms().init.ifExists();
        QVERIFY(d && !d->isVisible());
        QCOMPARE(lines(d), QStringList{file});
        // Ok reloads from the entries without writing them to the store.
        QVERIFY(!QFile::exists(storeFile(m_config.path())));
    }

    void fileStatusShowsTheCountsAfterOk()
    {
        QTemporaryDir data;
        const QString one = fixtures::writeDataFile(data.path(), QStringLiteral("1.qnr"), QStringLiteral("東京都"),
                                                    {QStringLiteral("100-0001千代田")});
        const QString two = fixtures::writeDataFile(data.path(), QStringLiteral("2.qnr"), QStringLiteral("大阪府"),
                                                    {QStringLiteral("530-0001梅田"), QStringLiteral("530-0002曽根崎")});
        setEntries({one});
        // Loads the single one-record file, so the first showing reads 1 file and 1 record.
        App().reload();
        auto counts = [] {
            QStringList shown;
            whileModal(showFileInfoWindow, [&] {
                FileInfo *w = forms().fileInfo.ifExists();
                shown << w->FileCount->text() << w->MaxDataCount->text();
                w->Ok_Key->click();
            });
            return shown;
        };
        QCOMPARE(counts(), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));

        // One answer for each Add click: the second file and a file that does not exist.
        m_paths = {two, QStringLiteral("/missing.qnr")};
        whileModal(openSettingsDialog, [&] {
            Init *d = forms().init.ifExists();
            d->AddFile->click();
            d->AddFile->click();
            d->OK_Key->click();
        });
        // Three files are configured, one missing; the records are 1 + 2 = 3.
        QCOMPARE(counts(), (QStringList{QStringLiteral("3"), QStringLiteral("3")}));

        // Remove the first; the search finds only what is listed.
        whileModal(openSettingsDialog, [&] {
            Init *d = forms().init.ifExists();
            d->Files->setCurrentRow(0);
            d->DelFile->click();
            d->OK_Key->click();
        });
        // Removing the first file leaves two configured files, one missing, and the two records of
        // 2.qnr.
        QCOMPARE(counts(), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
        // The index is rebuilt from the remaining files, so the removed file's place name is no
        // longer found.
        QCOMPARE(App().index.search(QStringLiteral("千代田")).hits.size(), size_t(0));
        QCOMPARE(App().index.search(QStringLiteral("梅田")).hits.size(), size_t(1));
    }

    // ------------------------------------------------------------ keys, centring, lifecycle

    void enterPressesOkEscPressesNothing_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("list") << "Files";
        QTest::newRow("check box") << "Inser";
        QTest::newRow("Ok") << "OK_Key";
    }
    void enterPressesOkEscPressesNothing()
    {
        QFETCH(QString, focus);
        setEntries({QStringLiteral("/a.qnr")});
        bool openAfterEsc = false, hiddenByEnter = false;
        whileModal(openSettingsDialog, [&] {
            Init *d = forms().init.ifExists();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QWidget *target = d->findChild<QWidget *>(focus);
            // Focus is put on a list, a check box and the Ok button in turn, so Enter is checked
            // from each kind of control.
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
            // Esc neither hides nor destroys the dialog.
            openAfterEsc = d->isVisible() && forms().init.exists();
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            // Return hides the dialog from whatever holds the focus.
            hiddenByEnter = !d->isVisible();
        });
        QVERIFY(openAfterEsc);
        QVERIFY(hiddenByEnter);
        // Enter hides the dialog but keeps it.
        QVERIFY(forms().init.exists());
    }

    void centredAtEveryShowing()
    {
        // When created it stands at 1110, 1470; every opening centres it.
        QCOMPARE(Twips::pos(forms().init.get()), QPointF(1110, 1470));
        for (int showing = 0; showing < 2; ++showing) {
            QPointF pos, centre;
            whileModal(openSettingsDialog, [&] {
                Init *d = forms().init.ifExists();
                pos = Twips::pos(d);
                centre = centred(d);
                d->move(5, 6);  // the user moves it before Ok
                d->OK_Key->click();
            });
            // Each showing puts the dialog at its centred position, including the second one after
            // the user moved it to 5, 6.
            QCOMPARE(pos, centre);
        }
        // Ok hides it where it stood.
        QCOMPARE(forms().init.ifExists()->pos(), QPoint(5, 6));
    }

    void closeBoxDestroysAndALaterUseRecreates()
    {
        setEntries({QStringLiteral("/a.qnr")});
        QPointer<Init> first;
        whileModal(openSettingsDialog, [&] {
            first = forms().init.ifExists();
            // A selection is made before closing, to show that the rebuilt dialog does not inherit
            // it.
            first->Files->setCurrentRow(0);
            QVERIFY(first->close());
        });
        QVERIFY(!forms().init.exists());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Once posted deletions are delivered, the closed dialog is gone.
        QVERIFY(!first);
        // Created anew from the initial layout.
        Init *again = forms().init.get();
        QCOMPARE(Twips::pos(again), QPointF(1110, 1470));
        whileModal(openSettingsDialog, [&] {
            QCOMPARE(lines(forms().init.ifExists()), QStringList{QStringLiteral("/a.qnr")});
            // The new dialog starts without a selection, so Del is disabled.
            QVERIFY(!forms().init.ifExists()->DelFile->isEnabled());
            forms().init.ifExists()->hide();
        });
    }

    // ------------------------------------------------------------ the platform dialogs

    void qtFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // In these rows | separates the entries of the expected Qt filter; qtFilters turns it into
        // ;; before comparing.
        QTest::newRow("the data files") << "郵便番号データファイル(*.qnr)|*.qnr"
                                        << "郵便番号データファイル(*.qnr)";
        // A description without its pattern gets the pattern appended in parentheses.
        QTest::newRow("pattern not in the description") << "Data|*.qnr"
                                                        << "Data (*.qnr)";
        // Semicolons between patterns become spaces, and each description-and-pattern pair becomes
        // one Qt entry.
        QTest::newRow("two patterns, two entries") << "Text (*.txt;*.csv)|*.txt;*.csv|All|*.*"
                                                   << "Text (*.txt *.csv)|All (*.*)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void qtFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        // For example Data|*.qnr must become Data (*.qnr), and a two-entry filter becomes Text
        // (*.txt *.csv);;All (*.*).
        QCOMPARE(toQtFilter(filter), QString(qt).replace(u'|', QStringLiteral(";;")));
    }

    void platformMessageBox_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void platformMessageBox()
    {
        QFETCH(bool, ok);
        // Starts opposite to the expected answer, so the check below fails if confirm never
        // returned.
        bool answer = !ok;
        whileModal(
            [&] {
                // The real message box is used here, not the fake that init installs.
                answer = DialogSeam::platform().confirm(nullptr, QStringLiteral("Pellarin"), QStringLiteral("本当?"));
            },
            [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), QStringLiteral("Pellarin"));
                QCOMPARE(box->text(), QStringLiteral("本当?"));
                QCOMPARE(box->icon(), QMessageBox::NoIcon);
                QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
                // Cancel is the default, so Enter alone answers Cancel.
                QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
                if (ok) {
                    box->button(QMessageBox::Ok)->click();
                } else {
                    // Enter picks the default, Cancel.
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
        QCOMPARE(answer, ok);
    }

    void platformFileDialog()
    {
        QTemporaryDir data;
        // An empty data file is enough: the dialog only has to find an existing file to select.
        const QString file
            = fixtures::writeDataFile(data.path(), QStringLiteral("01.qnr"), QStringLiteral("北海道"), {});
        // The filter is the dialog's own one, converted the way the real file dialog receives it.
        const QString filter = toQtFilter(Init::FileFilter);
        for (bool choose : {false, true}) {
            // A marker that only an assignment by openFile can replace.
            QString path = QStringLiteral("unset");
            whileModal([&] { path = DialogSeam::platform().openFile(nullptr, filter); },
                       [&] {
                           auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                           QVERIFY(dialog);
                           QCOMPARE(dialog->nameFilters(), QStringList{filter});
                           QCOMPARE(dialog->selectedNameFilter(), filter);
                           QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
                           if (choose) {
                               dialog->selectFile(file);
                               // QFileDialog's own accept() is protected, so the call goes through
                               // QDialog's public one.
                               static_cast<QDialog *>(dialog)->accept();
                           } else {
                               dialog->reject();
                           }
                       });
            // A cancelled dialog gives an empty path; an accepted one gives the chosen file.
            QCOMPARE(path, choose ? file : QString());
        }
    }
};

// QTEST_MAIN makes the QApplication and runs each private slot as a test function, with init and
// cleanup around each one.
QTEST_MAIN(TestInitDialog)
#include "test_initdialog.moc"
