// The main window: layout, layout rule, search, Enter, clipboard commands,
// search triggers. The window kit's and the start's tests are apart
// (test_kit, test_startup).

#include "fixtures.h"

#include "state/appstate.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"
#include "ui/main/mainform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Lets the expectations stay in the form's twips units while the widgets are compared in pixels.
int px(double twips)
{
    return Twips::toPx(twips);
}

// Types text as key presses (QTest::keyClicks takes ASCII only).
void type(QWidget *w, const QString &text)
{
    // Each character goes out as its own key event carrying its text, so the line edit inserts it
    // and reports one textChanged per character.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Each joined line is a number directly followed by the address text; the report shows the two
// parts split by a tab.
void loadTable(const QStringList &joinedLines)
{
    App().setTable(RecordTable::fromJoinedLines(joinedLines));
}

// Reads the rows as the form formats them, through reportCount and reportLine rather than through
// the view's model.
QStringList lines(const MainForm &w)
{
    QStringList out;
    for (int i = 0; i < w.reportCount(); ++i)
        out << w.reportLine(i);
    return out;
}

// Shared by three of the fixture rows, so one key can hit several of them.
const QString Tokyo = QStringLiteral("東京都千代田区");

}  // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private:
    // Serves as XDG_CONFIG_HOME for the whole run, so settings the form reads or writes stay
    // inside this temporary directory.
    QTemporaryDir m_config;
    // Owns the form under test; cleanup resets it so no window carries over between test
    // functions.
    std::unique_ptr<MainForm> m_w;

    MainForm &window()
    {
        // Builds a new form each call, replacing any earlier one, after init has already reset the
        // settings and the table.
        m_w = std::make_unique<MainForm>();
        return *m_w;
    }
    MainForm &shownWindow()
    {
        MainForm &w = window();
        w.show();
        w.activateWindow();
        // A failed activation only warns, so runs where the window cannot become active still go
        // on to their checks.
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("window not active");
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set in initTestCase, which runs before init and before any form is built.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        installFontSubstitutions();
    }

    void init()
    {
        // Settings go back to defaults before each test because several tests change IncSerFlag,
        // ClipSerFlag or the data file list.
        App().settings = ProgramSettings();
        // The rows are loaded out of order; searchShowsSortedLines relies on that to show the
        // results come back sorted by number. Only the second row holds 北海道.
        loadTable({QStringLiteral("100-0001") + Tokyo + QStringLiteral("千代田"),
                   QStringLiteral("060-0000北海道札幌市中央区"), QStringLiteral("100-0000") + Tokyo,
                   QStringLiteral("102-0072") + Tokyo + QStringLiteral("飯田橋")});
        // Cleared so no clipboard text from an earlier test can satisfy a later paste or copy
        // check.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup() { m_w.reset(); }

    // ------------------------------------------------------------ layout

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points");
        // Rectangles are in twips; the Source row, for example, expects a left edge of 120 / 15 =
        // 8 px.
        QTest::newRow("Source") << "Source" << QRect(120, 120, 4335, 375) << QString() << 12.0;
        QTest::newRow("Search_Key") << "Search_Key" << QRect(4560, 120, 1455, 375) << QStringLiteral("検索(&S)") << 9.0;
        QTest::newRow("Report") << "Report" << QRect(120, 600, 5895, 2220) << QString() << 12.0;
        QTest::newRow("SearchInfo") << "SearchInfo" << QRect(240, 3000, 2895, 255) << QString() << 11.25;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        QFETCH(double, points);
        MainForm &w = window();
        QWidget *c = w.findChild<QWidget *>(name);
        QVERIFY(c);
        // Report's height and SearchInfo's top follow the layout rule.
        QCOMPARE(c->x(), px(twips.x()));
        QCOMPARE(c->width(), px(twips.width()));
        // Report and SearchInfo also take part in the layout rule, so only their x and width are
        // fixed here.
        if (name != u"Report" && name != u"SearchInfo") {
            QCOMPARE(c->y(), px(twips.y()));
            QCOMPARE(c->height(), px(twips.height()));
        }
        QCOMPARE(c->font().family(), GothicFace);
        QCOMPARE(c->font().pointSizeF(), points);
        if (auto *b = qobject_cast<QPushButton *>(c))
            QCOMPARE(b->text(), text);
        if (auto *l = qobject_cast<QLabel *>(c))
            QCOMPARE(l->text(), text);
    }

    void windowProperties()
    {
        MainForm &w = window();
        QCOMPARE(w.objectName(), QStringLiteral("MainForm"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Pellarin"));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The client area is 6240 x 3360 twips, that is 416 x 224 px.
        QCOMPARE(w.centralWidget()->size(), QSize(px(6240), px(3360)));
        QCOMPARE(w.Report->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.Report->palette().color(QPalette::Text), QColor(0, 0, 255));
        // Tab order: Source, Search_Key, Report; the label takes no focus.
        QCOMPARE(w.Source->nextInFocusChain(), static_cast<QWidget *>(w.Search_Key));
        QCOMPARE(w.Search_Key->nextInFocusChain(), static_cast<QWidget *>(w.Report));
        QCOMPARE(w.SearchInfo->focusPolicy(), Qt::NoFocus);
        QVERIFY(w.SearchInfo->text().isEmpty());
    }

    void menus()
    {
        MainForm &w = window();
        const QList<QAction *> bar = w.menuBar()->actions();
        QStringList top;
        for (QAction *a : bar)
            top << a->text();
        QCOMPARE(top,
                 (QStringList{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ(&E)"), QStringLiteral("設定(&I)"),
                              QStringLiteral("情報(&H)")}));
        // The settings entry is a plain action on the bar, not a submenu, so it has no QMenu.
        QVERIFY(!bar[2]->menu());  // 設定 opens the dialog directly
        QCOMPARE(bar[2]->objectName(), QStringLiteral("Menu_Init"));
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("Menu_File"))->menuAction(), bar[0]);
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("Edit"))->menuAction(), bar[1]);
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("Menu_Infometion"))->menuAction(), bar[3]);

        struct Item {
            const char *name;
            const char *caption;
            QKeySequence key;
        };
        // An empty key sequence means the item must have no shortcut at all.
        const Item items[] = {
            {"Menu_Exit", "終了(&X)", {}},
            {"EditPaste", "貼り付け(&P)", QKeySequence(QStringLiteral("Ctrl+V"))},
            {"EditCopy", "すべてコピー(&C)", QKeySequence(QStringLiteral("Ctrl+C"))},
            {"EditSelectCopy", "選択コピー(&L)", QKeySequence(QStringLiteral("Ctrl+L"))},
            {"EditNumCopy", "選択番号コピー(&N)", QKeySequence(QStringLiteral("Ctrl+N"))},
            {"Menu_FileInfo", "ファイル情報(&I)", {}},
            {"VerInfo", "ﾊﾞｰｼﾞｮﾝ情報(&A)", {}},
        };
        for (const Item &i : items) {
            QAction *a = w.findChild<QAction *>(QString::fromLatin1(i.name));
            QVERIFY2(a, i.name);
            QCOMPARE(a->text(), QString::fromUtf8(i.caption));
            QCOMPARE(a->shortcut(), i.key);
            QVERIFY(a->isEnabled());
            QVERIFY(!a->isCheckable());
        }
        QAction *border = w.findChild<QAction *>(QStringLiteral("Border1"));
        QVERIFY(border && border->isSeparator());
        const QList<QAction *> info = w.findChild<QMenu *>(QStringLiteral("Menu_Infometion"))->actions();
        // The information menu holds three actions, with the separator Border1 between the other
        // two.
        QCOMPARE(info.size(), 3);
        QCOMPARE(info[1], border);
    }

    // ------------------------------------------------------------ layout rule

    void layoutRule_data()
    {
        // Heights are outer frame heights in twips. At or below 2200 the window stops at 2200 and
        // Report at 400; above it, Report is the frame height less 1600, as in 2215 to 615 and
        // 6000 to 4400.
        QTest::addColumn<double>("outerHeight");
        QTest::addColumn<double>("expectedHeight");
        QTest::addColumn<double>("reportHeight");
        QTest::newRow("far below the minimum") << 600.0 << 2200.0 << 400.0;
        // 2185 is one pixel, 15 twips, below the minimum.
        QTest::newRow("just below the minimum") << 2185.0 << 2200.0 << 400.0;
        QTest::newRow("at the minimum") << 2200.0 << 2200.0 << 400.0;
        QTest::newRow("one pixel above") << 2215.0 << 2215.0 << 615.0;
        QTest::newRow("tall") << 6000.0 << 6000.0 << 4400.0;
    }
    void layoutRule()
    {
        QFETCH(double, outerHeight);
        QFETCH(double, expectedHeight);
        QFETCH(double, reportHeight);
        MainForm &w = shownWindow();
        // The decoration height in pixels is subtracted so the requested client height produces
        // the wanted outer height.
        const int frame = w.frameGeometry().height() - w.geometry().height();
        w.resize(w.width(), px(outerHeight) - frame);
        // QTRY because the window system may apply the resize, and the form its minimum, only
        // after further events.
        QTRY_COMPARE(w.frameGeometry().height(), px(expectedHeight));
        QCOMPARE(w.Report->height(), px(reportHeight));
        // At the minimum SearchInfo sits at 1270 twips; above it, 30 twips below Report's bottom
        // edge, taken from Report's actual pixel geometry.
        const int infoTop
            = expectedHeight <= 2200 ? px(1270) : px(Twips::fromPx(w.Report->y() + w.Report->height()) + 30);
        QCOMPARE(w.SearchInfo->y(), infoTop);
        // Widths and left edges never change.
        QCOMPARE(w.Report->width(), px(5895));
        QCOMPARE(w.SearchInfo->x(), px(240));
    }

    void widthChangesMoveNothing()
    {
        MainForm &w = shownWindow();
        const QRect report = w.Report->geometry(), info = w.SearchInfo->geometry(), source = w.Source->geometry();
        // Halving and then tripling the width leaves every control where it was, so the layout
        // rule reacts to height only.
        w.resize(w.width() / 2, w.height());
        QCOMPARE(w.Report->geometry(), report);
        w.resize(w.width() * 3, w.height());
        QCOMPARE(w.Report->geometry(), report);
        QCOMPARE(w.SearchInfo->geometry(), info);
        QCOMPARE(w.Source->geometry(), source);
    }

    void minimisedChangesNothing()
    {
        MainForm &w = shownWindow();
        const QRect report = w.Report->geometry();
        w.setWindowState(Qt::WindowMinimized);
        // While minimised, even a 20 px height must not resize Report.
        w.resize(w.width(), 20);
        QCOMPARE(w.Report->geometry(), report);
        w.setWindowState(Qt::WindowNoState);
        w.resize(w.width(), px(5000));
        // After restoring, the rule applies again: Report takes the frame height in twips less
        // 1600.
        QTRY_COMPARE(w.Report->height(), px(Twips::fromPx(w.frameGeometry().height()) - 1600));
    }

    // ------------------------------------------------------------ search

    void searchShowsSortedLines()
    {
        MainForm &w = window();
        // Search is called directly here, so Source keeps whatever text it had.
        w.Search(QStringLiteral("千代田"));
        // Sorted by number: 100-0000 comes first although it was loaded third.
        QCOMPARE(lines(w),
                 (QStringList{QStringLiteral("100-0000\t") + Tokyo,
                              QStringLiteral("100-0001\t") + Tokyo + QStringLiteral("千代田"),
                              QStringLiteral("102-0072\t") + Tokyo + QStringLiteral("飯田橋")}));
        // The status reads the finished label, two blanks, then the hit count followed by 件.
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  3件"));
    }

    void searchNotFoundAndBlankKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sourceAfter");
        // Empty and all-blank keys clear Source; keys with a blank beside the text stay as typed
        // and find nothing, so the blank is not trimmed away.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("leading blank") << QStringLiteral(" 千代田") << QStringLiteral(" 千代田");
        QTest::newRow("trailing blank") << QStringLiteral("千代田 ") << QStringLiteral("千代田 ");
        QTest::newRow("no hit") << QStringLiteral("大阪") << QStringLiteral("大阪");
    }
    void searchNotFoundAndBlankKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, sourceAfter);
        MainForm &w = window();
        w.Source->setText(key);
        w.Search(w.Source->text());
        // A miss shows a single not-found row in the list, not an empty list.
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  0件"));
        QCOMPARE(w.Source->text(), sourceAfter);
    }

    void statusShownBeforeTheScan()
    {
        MainForm &w = window();
        w.Search(QStringLiteral("千代田"));
        // During the next search the label reads "検索中 " and the list is empty
        // when the first paint happens.
        QString seen;
        int rowsSeen = -1;
        // Calls f on each paint and returns false, so the widget still paints normally.
        struct Spy : QObject {
            std::function<void()> f;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    f();
                return false;
            }
        } spy;
        spy.f = [&] {
            // Only the first paint is recorded, so later paints at the end of the scan cannot
            // overwrite what was seen first.
            if (seen.isEmpty()) {
                seen = w.SearchInfo->text();
                rowsSeen = w.reportCount();
            }
        };
        // The list is painted emptied in the same repaint, not only at the
        // end of the scan.
        QString seenByList;
        int rowsSeenByList = -1;
        Spy listSpy;
        listSpy.f = [&] {
            if (seenByList.isEmpty()) {
                seenByList = w.SearchInfo->text();
                rowsSeenByList = w.reportCount();
            }
        };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Flushes the paints caused by showing the window, so the first paint the filters see
        // belongs to the search.
        QApplication::processEvents();
        w.SearchInfo->installEventFilter(&spy);
        w.Report->viewport()->installEventFilter(&listSpy);
        // The filters are installed only around this call, so both recorded paints must happen
        // while Search is running.
        w.Search(QStringLiteral("飯田橋"));
        w.SearchInfo->removeEventFilter(&spy);
        w.Report->viewport()->removeEventFilter(&listSpy);
        QCOMPARE(seen, QStringLiteral("検索中 "));
        QCOMPARE(rowsSeen, 0);
        QCOMPARE(seenByList, QStringLiteral("検索中 "));
        QCOMPARE(rowsSeenByList, 0);
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  1件"));
    }

    void largeResult()
    {
        QStringList many;
        // Numbers run from 000-0000 to 009-9999, every row holding 町.
        for (int i = 0; i < 100000; ++i)
            many << QStringLiteral("%1-%2東京都町")
                        .arg(i / 10000, 3, 10, QChar(u'0'))
                        .arg(i % 10000, 4, 10, QChar(u'0'));
        loadTable(many);
        MainForm &w = shownWindow();
        w.Search(QStringLiteral("町"));
        QCOMPARE(w.reportCount(), 100000);
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  100000件"));
        QCOMPARE(w.reportLine(99999), QStringLiteral("009-9999\t東京都町"));
        w.Report->scrollToBottom();
        QApplication::processEvents();
        w.Report->selectAll();
        w.EditNumCopy();
        // Each number is 8 characters plus a CR LF after all but the last: 100000 * 10 - 2 =
        // 999998.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), 100000 * 10 - 2);
    }

    void enterClicksSearchKeyFromSourceAndReport()
    {
        MainForm &w = shownWindow();
        // Counts real button clicks, proving Enter goes through Search_Key rather than calling
        // Search directly.
        QSignalSpy clicks(w.Search_Key, &QPushButton::clicked);
        w.Source->setFocus();
        type(w.Source, QStringLiteral("飯田橋"));
        QTest::keyClick(w.Source, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  1件"));
        QCOMPARE(w.Source->text(), QStringLiteral("飯田橋"));  // Enter adds nothing to the key

        w.Source->setText(QStringLiteral("千代田"));
        w.Report->setFocus();
        // The keypad Enter from Report reaches the same button.
        QTest::keyClick(w.Report, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  3件"));
        // After the search Source has the focus with all its text selected.
        QVERIFY(w.Source->hasFocus());
        QCOMPARE(w.Source->selectedText(), QStringLiteral("千代田"));
        // The selection starts at 0, so the whole key is selected, not just part of it.
        QCOMPARE(w.Source->selectionStart(), 0);

        // Twice with the same key: the same list, the key selected again.
        const QStringList first = lines(w);
        // Focus is now on Source after the previous search, so this Return comes from there.
        QTest::keyClick(w.Source, Qt::Key_Return);
        QCOMPARE(lines(w), first);
        QCOMPARE(w.Source->selectedText(), QStringLiteral("千代田"));
    }

    void blankKeyOnTheButton()
    {
        MainForm &w = shownWindow();
        w.Source->setText(QStringLiteral("  "));
        // The button's path empties a blank key and leaves the cursor in Source with nothing
        // selected.
        w.Search_Key->click();
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});
        QVERIFY(w.Source->text().isEmpty());
        QVERIFY(w.Source->hasFocus());
        // QLineEdit reports -1 when it has no selection.
        QCOMPARE(w.Source->selectionStart(), -1);  // nothing selected
        QVERIFY(w.Source->selectedText().isEmpty());
    }

    void reloadKeepsTheShownLines_data()
    {
        // Three ways of replacing the loaded table, each of which must leave the current list
        // alone.
        QTest::addColumn<QString>("door");
        QTest::newRow("FileReload") << QStringLiteral("FileReload");
        QTest::newRow("state reload") << QStringLiteral("reload");
        QTest::newRow("state table") << QStringLiteral("setTable");
    }
    void reloadKeepsTheShownLines()
    {
        QFETCH(QString, door);
        QTemporaryDir dir;
        MainForm &w = window();
        w.Search(QStringLiteral("千代田"));
        const QStringList before = lines(w);
        // Points the settings at one data file written for this test, for the two reload doors to
        // read.
        App().settings.DataFiles
            = {QString(),
               fixtures::writeDataFile(dir.path(), QStringLiteral("a.qnr"), QStringLiteral("大阪府"),
                                       {QStringLiteral("530-0001梅田")})};
        App().settings.DataFileCount = 1;
        if (door == u"FileReload")
            w.FileReload();
        else if (door == u"reload")
            App().reload();
        else
            App().setTable(RecordTable::fromJoinedLines({QStringLiteral("530-0001大阪府梅田")}));
        // The table now holds one record, yet the list keeps the earlier results until the next
        // search.
        QCOMPARE(App().table.DataCount(), 1);
        QCOMPARE(lines(w), before);
        w.Search(QStringLiteral("梅田"));
        // The next search uses the new table.
        QCOMPARE(lines(w), QStringList{QStringLiteral("530-0001\t大阪府梅田")});
    }

    // ------------------------------------------------------------ clipboard

    void lineCutter_data()
    {
        // The result is the text before the first CR or LF, or empty when the text starts with a
        // line end.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no line end") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("CR LF lines") << QStringLiteral("一\r\n二\r\n三") << QStringLiteral("一");
        QTest::newRow("leading CR LF") << QStringLiteral("\r\nabc") << QString();
        QTest::newRow("LF lines") << QStringLiteral("a\nb\n") << QStringLiteral("a");
        QTest::newRow("leading LF") << QStringLiteral("\nabc") << QString();
        QTest::newRow("CR alone") << QStringLiteral("a\rb") << QStringLiteral("a");
        QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a");
    }
    void lineCutter()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(MainForm::LineCutter(in), out);
    }

    // Clipboard texts as programs put them there.
    void paste_data()
    {
        // A null value stands for a clipboard holding only an image.
        QTest::addColumn<QString>("clip");  // null: a picture only
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("three lines") << QStringLiteral("飯田橋\r\n二\r\n三") << QStringLiteral("x")
                                     << QStringLiteral("飯田橋");
        QTest::newRow("leading CR LF") << QStringLiteral("\r\n飯田橋") << QStringLiteral("x") << QString();
        QTest::newRow("spreadsheet column")
            << QStringLiteral("飯田橋\n東京都港区\n東京都中央区\n") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("browser paragraph")
            << QStringLiteral("飯田橋\n\n") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("web form line") << QStringLiteral("飯田橋\n") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("CR LF line") << QStringLiteral("飯田橋\r\n") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("lone CR") << QStringLiteral("飯田橋\r") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("no line end") << QStringLiteral("飯田橋") << QStringLiteral("x") << QStringLiteral("飯田橋");
        QTest::newRow("picture") << QString() << QStringLiteral("x") << QStringLiteral("x");
        QTest::newRow("the current key") << QStringLiteral("x\r\ny") << QStringLiteral("x") << QStringLiteral("x");
        QTest::newRow("the current key, LF") << QStringLiteral("x\ny") << QStringLiteral("x") << QStringLiteral("x");
    }
    void paste()
    {
        QFETCH(QString, clip);
        QFETCH(QString, before);
        QFETCH(QString, after);
        MainForm &w = window();
        // Incremental search on, so a paste that changes Source searches by itself.
        App().settings.IncSerFlag = 1;
        w.Source->setText(before);
        // Shows the 北海道 row first, so any later search visibly replaces the list.
        w.Search(QStringLiteral("北海道"));
        if (clip.isNull()) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::red);
            QGuiApplication::clipboard()->setImage(img);
        } else {
            QGuiApplication::clipboard()->setText(clip);
        }
        const QStringList hokkaido{QStringLiteral("060-0000\t北海道札幌市中央区")};
        QCOMPARE(lines(w), hokkaido);
        QSignalSpy changes(w.Source, &QLineEdit::textChanged);
        w.EditPaste();
        QCOMPARE(w.Source->text(), after);
        // A changed key searches once (incremental search on); the same key does not.
        QCOMPARE(changes.size(), after == before ? 0 : 1);
        QCOMPARE(lines(w) == hokkaido, after == before);
        if (after == QStringLiteral("飯田橋"))
            QCOMPARE(lines(w), QStringList{QStringLiteral("102-0072\t東京都千代田区飯田橋")});
    }

    // The text box's own pastes keep only the first line of what they put in,
    // at the cursor, and report the change once, with the key as cut.
    void boxPastes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Shift+Insert") << QStringLiteral("shift-insert");
        QTest::newRow("middle button") << QStringLiteral("middle");
        QTest::newRow("context menu's paste") << QStringLiteral("slot");
    }
    void boxPastes()
    {
        QFETCH(QString, how);
        // Incremental search on, so each change reported by the box would search.
        App().settings.IncSerFlag = 1;
        MainForm &w = shownWindow();
        w.Source->setText(QStringLiteral("東京都千代田区"));
        // The cursor sits after the first three characters, 東京都.
        w.Source->setCursorPosition(3);
        QStringList keys;
        connect(w.Source, &QLineEdit::textChanged, this, [&](const QString &t) { keys << t; });
        const QString clip = QStringLiteral("千代田区飯田\n東京都港区\n");
        if (how == u"middle") {
            if (!QGuiApplication::clipboard()->supportsSelection())
                QSKIP("no selection clipboard on this platform");
            QGuiApplication::clipboard()->setText(clip, QClipboard::Selection);
            QTest::mouseClick(w.Source, Qt::MiddleButton, {}, w.Source->rect().center());
        } else {
            QGuiApplication::clipboard()->setText(clip);
            if (how == u"slot")
                w.Source->paste();
            else
                QTest::keyClick(w.Source, Qt::Key_Insert, Qt::ShiftModifier);
        }
        if (how == u"middle") {
            // Where the middle button lands depends on the font: the key is
            // whatever the box held, with the first line put in somewhere.
            QCOMPARE(w.Source->text().size(), 7 + 6);
        } else {
            // The first line, 千代田区飯田 (6 characters), goes in at the cursor: 東京都 + 千代田区飯田 + 千代田区,
            // 13 characters, with the cursor at 3 + 6 = 9.
            QCOMPARE(w.Source->text(), QStringLiteral("東京都千代田区飯田千代田区"));
            QCOMPARE(w.Source->cursorPosition(), 9);
        }
        QVERIFY(!w.Source->text().contains(u'\n'));
        // Exactly one change is reported, and it carries the final text.
        QCOMPARE(keys, QStringList{w.Source->text()});
    }

    void hugeClipboardAndKey()
    {
        MainForm &w = window();
        App().settings.IncSerFlag = 1;
        // 50 MB of clipboard text: a short first line, then 25 million characters.
        QString clip = QStringLiteral("北海道\r\n");
        clip += QString(25'000'000, u'町');
        QGuiApplication::clipboard()->setText(clip);
        w.EditPaste();
        QCOMPARE(w.Source->text(), QStringLiteral("北海道"));
        QCOMPARE(lines(w), QStringList{QStringLiteral("060-0000\t北海道札幌市中央区")});

        // No CR at all: the box takes what it holds, Qt's 32767 characters.
        clip.remove(0, 5);
        QGuiApplication::clipboard()->setText(clip);
        // Frees the local 50 MB copy once the clipboard holds the text.
        clip.clear();
        w.EditPaste();
        // With no line end the key is cut to the box's maximum length, 32767 characters by
        // default.
        QCOMPARE(w.Source->text(), QString(w.Source->maxLength(), u'町'));
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});

        // A key of 100,000 characters passed to the search directly.
        w.Search(QString(100'000, u'北'));
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  0件"));
    }

    void copyCommands_data()
    {
        // Each expected text is what the clipboard holds after that command; the marker means the
        // command left it untouched.
        QTest::addColumn<QString>("key");  // null: no search (empty list)
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("selectedLines");
        QTest::addColumn<QString>("numbers");
        const QString l1 = QStringLiteral("100-0001\t") + Tokyo + QStringLiteral("千代田");
        const QString l2 = QStringLiteral("102-0072\t") + Tokyo + QStringLiteral("飯田橋");
        const QString nl = QStringLiteral("\r\n");
        const QString unchanged = QStringLiteral("<unchanged>");
        // 区千代田 hits only 100-0001. EditCopy ends every line with CR LF; with nothing selected the
        // other two commands put empty text.
        QTest::newRow("two lines, none selected")
            << QStringLiteral("区千代田") << QList<int>{} << l1 + nl << QString() << QString();
        QTest::newRow("two hits, none selected")
            << QStringLiteral("田") << QList<int>{} << QStringLiteral("100-0000\t") + Tokyo + nl + l1 + nl + l2 + nl
            << QString() << QString();
        // Rows 1 and 2 after sorting. EditNumCopy joins the numbers with CR LF and puts none after
        // the last.
        QTest::newRow("two selected") << QStringLiteral("田") << QList<int>{1, 2}
                                      << QStringLiteral("100-0000\t") + Tokyo + nl + l1 + nl + l2 + nl
                                      << l1 + nl + l2 + nl << QStringLiteral("100-0001\r\n102-0072");
        QTest::newRow("one selected") << QStringLiteral("飯田") << QList<int>{0} << l2 + nl << l2 + nl
                                      << QStringLiteral("102-0072");
        // The single not-found row is selected, yet all three commands leave the clipboard as it
        // was.
        QTest::newRow("not found") << QStringLiteral("大阪") << QList<int>{0} << unchanged << unchanged << unchanged;
        // With no search the list is empty and each command puts empty text, replacing the marker.
        QTest::newRow("empty list") << QString() << QList<int>{} << QString() << QString() << QString();
    }
    void copyCommands()
    {
        QFETCH(QString, key);
        QFETCH(QList<int>, selected);
        QFETCH(QString, all);
        QFETCH(QString, selectedLines);
        QFETCH(QString, numbers);
        MainForm &w = window();
        if (!key.isNull())
            w.Search(key);
        for (int row : selected)
            w.Report->selectionModel()->select(w.Report->model()->index(row, 0), QItemSelectionModel::Select);
        const QString marker = QStringLiteral("<unchanged>");
        auto run = [&](void (MainForm::*command)()) {
            // The marker is written first so a command that does not write can be told apart from
            // one that writes empty text.
            QGuiApplication::clipboard()->setText(marker);
            (w.*command)();
            return QGuiApplication::clipboard()->text();
        };
        QCOMPARE(run(&MainForm::EditCopy), all);
        QCOMPARE(run(&MainForm::EditSelectCopy), selectedLines);
        QCOMPARE(run(&MainForm::EditNumCopy), numbers);
    }

    void shortcutsReachTheListFromEveryControl()
    {
        MainForm &w = shownWindow();
        w.Search(QStringLiteral("飯田橋"));
        const QString line = QStringLiteral("102-0072\t") + Tokyo + QStringLiteral("飯田橋\r\n");
        // Runs every shortcut once with focus in Source and once in Report, since both must reach
        // the list.
        for (QWidget *focus : {static_cast<QWidget *>(w.Source), static_cast<QWidget *>(w.Report)}) {
            w.Source->setText(QStringLiteral("飯田橋"));
            w.Source->selectAll();
            focus->setFocus();
            QGuiApplication::clipboard()->setText(QStringLiteral("x"));
            // Source's selected text does not take over Ctrl+C: the copy is the list's line.
            QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), line);

            w.Report->selectionModel()->select(w.Report->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(focus, Qt::Key_L, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), line);
            QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
            // The number alone, with no line end after it.
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("102-0072"));

            // Ctrl+V replaces the whole key, whatever was selected in the box.
            QGuiApplication::clipboard()->setText(QStringLiteral("札幌\r\n二行目"));
            w.Source->setText(QStringLiteral("abc"));
            w.Source->setSelection(1, 1);
            // The selection in the box is ignored: the whole key becomes the first line of the
            // clipboard.
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(w.Source->text(), QStringLiteral("札幌"));
        }
    }

    // ------------------------------------------------------------ triggers

    void incrementalSearch_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("searches");
        // Only 1 turns incremental search on; 0, 2 and -1 all leave typing without a search.
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("-1") << -1 << false;
    }
    void incrementalSearch()
    {
        QFETCH(int, flag);
        QFETCH(bool, searches);
        App().settings.IncSerFlag = qint16(flag);
        // Set to show that this flag has no effect on typing.
        App().settings.ClipSerFlag = 1;  // changes nothing
        MainForm &w = shownWindow();
        QStringList seen;
        connect(w.Source, &QLineEdit::textChanged, this, [&] { seen << w.SearchInfo->text(); });
        w.Source->setFocus();
        type(w.Source, QStringLiteral("飯田橋"));
        if (!searches) {
            // With no search the list stays empty and the status label never gets a text.
            QCOMPARE(w.reportCount(), 0);
            QVERIFY(w.SearchInfo->text().isEmpty());
            return;
        }
        QCOMPARE(lines(w), QStringList{QStringLiteral("102-0072\t") + Tokyo + QStringLiteral("飯田橋")});
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  1件"));
        QCOMPARE(w.Source->text(), QStringLiteral("飯田橋"));

        // Deleting everything ends with the empty key's not-found line.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w.Source, Qt::Key_Backspace);
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  0件"));
    }

    void typedBlankRunsOneNestedSearch()
    {
        App().settings.IncSerFlag = 1;
        MainForm &w = shownWindow();
        int searches = 0;
        QStringList keys;
        connect(w.Source, &QLineEdit::textChanged, this, [&](const QString &t) {
            ++searches;
            keys << t;
        });
        w.Source->setFocus();
        // A single blank as the key.
        QTest::keyClick(w.Source, Qt::Key_Space);
        // The blank key empties Source, which searches once more with the empty
        // key (that change is reported first, from inside the first search).
        QCOMPARE(keys, (QStringList{QString(), QStringLiteral(" ")}));
        QCOMPARE(searches, 2);
        QVERIFY(w.Source->text().isEmpty());
        QCOMPARE(lines(w), QStringList{QStringLiteral("見つかりませんでした")});
        QCOMPARE(w.SearchInfo->text(), QStringLiteral("検索終了  0件"));
    }

    void doubleClicks()
    {
        MainForm &w = shownWindow();
        // On Source: paste; with no text on the clipboard nothing changes.
        w.Source->setText(QStringLiteral("abc"));
        QGuiApplication::clipboard()->clear();
        // With no text on the clipboard, double-clicking Source leaves the key as it was.
        QTest::mouseDClick(w.Source, Qt::LeftButton);
        QCOMPARE(w.Source->text(), QStringLiteral("abc"));
        QGuiApplication::clipboard()->setText(QStringLiteral("飯田橋\r\nx"));
        QTest::mouseDClick(w.Source, Qt::LeftButton);
        // Only the first line of the clipboard is taken.
        QCOMPARE(w.Source->text(), QStringLiteral("飯田橋"));

        // On a line of Report: copy the selected numbers.
        w.Search(QStringLiteral("千代田"));
        const QRect second = w.Report->visualRect(w.Report->model()->index(1, 0));
        // The single click selects row 1, 100-0001 after sorting, before the double-click copies
        // the selected numbers.
        QTest::mouseClick(w.Report->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(w.Report->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("100-0001"));

        // The not-found list leaves the clipboard alone.
        w.Search(QStringLiteral("大阪"));
        const QRect first = w.Report->visualRect(w.Report->model()->index(0, 0));
        QTest::mouseDClick(w.Report->viewport(), Qt::LeftButton, {}, first.center());
        // The clipboard still holds 100-0001 from the copy above.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("100-0001"));
    }
};

QTEST_MAIN(TestMainForm)
#include "test_mainform.moc"
