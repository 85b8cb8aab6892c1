// What a screen reader reads and what a keyboard user sees: accessible names
// and descriptions read back through Qt's accessibility interface, the
// search status as a description, the information windows' contents, focus
// marks measured in rendered pixels, selection and text contrast under a
// light and a dark palette, and F10.

#include "app/forms.h"
#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/ver.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/fonts.h"
#include "ui/main/mainform.h"
#include "ui/settings/initdialog.h"

#include "uitest.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Asks Qt's accessibility layer for one text of an object. When the object has no interface, the
// result is an empty string, so the name checks fail the same way as for an empty name.
QString accessibleText(QObject *o, QAccessible::Text t)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(t) : QString();
}

void loadTable(const QStringList &joinedLines)
{
    // Replaces the application state's table with records built from joined lines. Each line is a
    // number followed by its text.
    App().setTable(RecordTable::fromJoinedLines(joinedLines));
}

// Every control of window that Tab can reach (enabled or not).
QList<QWidget *> reachable(QWidget *window)
{
    // Filters on three conditions: the TabFocus bit of the focus policy, membership in this
    // top-level window rather than a window of its own, and not being a menu popup. Menu entries
    // are checked through their accessible children in menuItemsHaveNames instead.
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == window && !qobject_cast<QMenu *>(w))
            out << w;
    }
    return out;
}

void activate(QWidget *w)
{
    // Focus changes and key clicks only reach a window that the window system has made active, so
    // the helper waits for that before the caller goes on.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Pixels where the two images differ by at least the focus ratio.
int markedPixels(const QImage &with, const QImage &without)
{
    // Both images must come from grabs of the same widget at the same size, since pixels are
    // paired by position. For a 97x25 button, a threshold of width plus height means at least 122
    // changed pixels.
    int n = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (Accessibility::contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= Accessibility::FocusRatio)
                ++n;
    return n;
}

// A dark desktop palette like qt6ct's dark scheme: light text on #3D3D3D.
QPalette darkPalette()
{
    // The two-colour constructor derives the remaining roles, and the lines below override the
    // roles the checks read. White on this Highlight gives the 3.69 ratio listed in
    // contrastFigures.
    QPalette p(QColor(0x3d, 0x3d, 0x3d), QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The fixed text colour that blueTextsStayReadable expects on the result list and on the version
// window's credit label.
const QColor Blue(0, 0, 255);

}  // namespace

// Tests build their main window through mainForm(), and cleanup() destroys it and closes the
// shared forms. Each test therefore starts with no visible windows and the light palette.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // XDG_CONFIG_HOME points here, so any settings written during the tests land in a directory
    // that is removed with the test object.
    QTemporaryDir m_config;
    // Captured once at start. Rows that switch to the dark palette get it restored in cleanup().
    QPalette m_light;
    std::unique_ptr<MainForm> m_main;

    // Builds a new window on each call. A second call in one test destroys the first window, so
    // references taken from it no longer point at a live window.
    MainForm &mainForm()
    {
        m_main = std::make_unique<MainForm>();
        return *m_main;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any window is built, so reading or saving settings never touches the user's
        // real configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        installFontSubstitutions();
        Accessibility::install(*qApp);
        // Taken after Accessibility::install, so restoring it also keeps whatever palette that
        // call applied.
        m_light = QApplication::palette();
        // A fixed version keeps the version window's text predictable.
        // infoWindowsDescribeTheirContent changes it and sets it back to this value.
        App().VersionText = QStringLiteral("2.11");
    }

    void init()
    {
        // Defaults are restored before each test, so a changed DataFileCount does not carry over
        // into the next one.
        App().settings = ProgramSettings();
        // Two of these three records contain 千代田. The searches that need at least two result rows
        // depend on that.
        loadTable({QStringLiteral("100-0001東京都千代田区千代田"), QStringLiteral("100-0000東京都千代田区"),
                   QStringLiteral("060-0000北海道札幌市中央区")});
    }

    void cleanup()
    {
        m_main.reset();
        forms().init.close();
        forms().fileInfo.close();
        forms().ver.close();
        // Objects scheduled with deleteLater are really destroyed here. Otherwise stale widgets
        // could take focus or show up in the next test's findChild and grab calls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setPalette(m_light);
    }

    // ------------------------------------------------------------ names

    void controlsHaveNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main") << QStringLiteral("MainForm");
        QTest::newRow("settings") << QStringLiteral("Init");
        QTest::newRow("file status") << QStringLiteral("FileInfo");
        QTest::newRow("version") << QStringLiteral("Ver");
    }
    void controlsHaveNames()
    {
        QFETCH(QString, window);
        // Any string other than the first three falls through to the version window.
        QWidget *w = window == u"MainForm" ? static_cast<QWidget *>(&mainForm())
            : window == u"Init"            ? static_cast<QWidget *>(forms().init.get())
            : window == u"FileInfo"        ? static_cast<QWidget *>(forms().fileInfo.get())
                                           : static_cast<QWidget *>(forms().ver.get());
        const QList<QWidget *> controls = reachable(w);
        // Without this check, a window with no reachable controls would pass the loop without
        // checking anything.
        QVERIFY(!controls.isEmpty());
        for (QWidget *c : controls) {
            const QString name = accessibleText(c, QAccessible::Name);
            // A name made only of blanks counts as missing, because trimmed() reduces it to empty.
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(c->objectName()));
            // An ampersand means a mnemonic marker such as the one in "Ok(&O)" leaked into the
            // spoken name.
            QVERIFY2(!name.contains(u'&'), qPrintable(c->objectName() + QStringLiteral(": ") + name));
        }
    }

    void namedControls()
    {
        MainForm &w = mainForm();
        Init *init = forms().init.get();
        const struct {
            QWidget *control;
            QString name;
        } cases[] = {
            {w.Source, QStringLiteral("検索キー")},
            {w.Report, QStringLiteral("検索結果")},
            {init->Files, QStringLiteral("データファイル一覧")},
            {forms().fileInfo.get()->Frame1, QStringLiteral("ファイル状況")},
        };
        for (const auto &c : cases)
            QCOMPARE(accessibleText(c.control, QAccessible::Name), c.name);
        // The search box must already carry a description before any search has run.
        QVERIFY(!accessibleText(w.Source, QAccessible::Description).isEmpty());
    }

    void menuItemsHaveNames()
    {
        MainForm &w = mainForm();
        // findChildren searches recursively, so menus nested below other menus are checked along
        // with the top-level ones.
        QList<QWidget *> bars{w.menuBar()};
        for (QMenu *m : w.menuBar()->findChildren<QMenu *>())
            bars << m;
        for (QWidget *bar : bars) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
            QVERIFY(iface);
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *item = iface->child(i);
                // Separators have no name to read, so they are skipped.
                if (item->role() == QAccessible::Separator)
                    continue;
                const QString name = item->text(QAccessible::Name);
                QVERIFY2(!name.isEmpty() && !name.contains(u'&'),
                         qPrintable(bar->objectName() + QStringLiteral(": ") + name));
            }
        }
    }

    // ------------------------------------------------------------ status

    // The status becomes the description of the search box and the list
    // once the search's handler is done, also when it repeats.
    void searchStatusIsDescribed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("hits") << QStringLiteral("千代田");
        QTest::newRow("none") << QStringLiteral("大阪");
    }
    void searchStatusIsDescribed()
    {
        QFETCH(QString, key);
        MainForm &w = mainForm();
        activate(&w);
        w.Source->setText(key);

        // The same key is entered twice, so the second search must still refresh the description
        // and show the notice again.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(w.Source, Qt::Key_Return);
            // Pending events are handled first, so the search's handler has finished before the
            // status is read.
            QCoreApplication::processEvents();
            const QString status = w.SearchInfo->text();
            QVERIFY(status.startsWith(QStringLiteral("検索終了")));
            QCOMPARE(accessibleText(w.Source, QAccessible::Description), status);
            QCOMPARE(accessibleText(w.Report, QAccessible::Description), status);
            // And a notification, shown anew each time, says it at once.
            QWidget *notice = w.findChild<QWidget *>(QStringLiteral("StatusNotice"));
            // The notice must be visible yet zero-sized: it is present to the accessibility layer
            // but takes no space on screen.
            QVERIFY(notice && notice->isVisible() && notice->size().isEmpty());
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(notice);
            QCOMPARE(iface->role(), QAccessible::Notification);
            QCOMPARE(iface->text(QAccessible::Name), status);
        }
    }

    // The file status and version windows carry what they show as their
    // description, fresh at every showing.
    void infoWindowsDescribeTheirContent()
    {
        // With the three records loaded in init(), the expected text reads "データファイル数 3 File、データ数 3
        // 件".
        App().settings.DataFileCount = 3;
        FileInfo *info = forms().fileInfo.get();
        // The first lambda opens the window modally. The second checks the description while it is
        // open and clicks the button that ends exec.
        whileModal([info] { info->exec(); },
                   [info] {
                       const QString expected
                           = QStringLiteral("データファイル数 3 File、データ数 %1 件").arg(App().table.DataCount());
                       QCOMPARE(accessibleText(info, QAccessible::Description), expected);
                       info->Ok_Key->click();
                   });
        // A second showing, with a new file count and an empty table, shows that the description
        // is rebuilt each time and not fixed at the first showing.
        App().settings.DataFileCount = 12;
        loadTable({});
        whileModal([info] { info->exec(); },
                   [info] {
                       QCOMPARE(accessibleText(info, QAccessible::Description),
                                QStringLiteral("データファイル数 12 File、データ数 0 件"));
                       info->Ok_Key->click();
                   });

        Ver *ver = forms().ver.get();
        App().VersionText = QStringLiteral("3.4");
        whileModal([ver] { ver->exec(); },
                   [ver] {
                       const QString d = accessibleText(ver, QAccessible::Description);
                       QVERIFY2(d.startsWith(QStringLiteral("Pellarin Ver 3.4、")), qPrintable(d));
                       QVERIFY(d.contains(ver->Label3->text()));
                       ver->Command1->click();
                   });
        App().VersionText = QStringLiteral("2.11");
    }

    // ------------------------------------------------------------ focus marks

    void focusedDefaultButtonIsMarked()
    {
        // A plain dialog, so the focus mark comes only from the style and the installed
        // accessibility settings, not from the main window's own drawing.
        QDialog d;
        auto *ok = new QPushButton(QStringLiteral("Ok(&O)"), &d);
        ok->setGeometry(80, 128, 97, 25);
        ok->setDefault(true);
        // A second button takes focus away. The two grabs of the Ok button then differ only in its
        // focus mark.
        auto *other = new QPushButton(QStringLiteral("x"), &d);
        other->setGeometry(0, 0, 20, 20);
        d.resize(260, 170);
        activate(&d);
        ok->setFocus();
        QVERIFY(ok->hasFocus());
        const QImage focused = ok->grab().toImage();
        other->setFocus();
        const QImage unfocused = ok->grab().toImage();
        // At least a frame around the caption: most of the perimeter.
        QVERIFY2(markedPixels(focused, unfocused) >= ok->width() + ok->height(),
                 qPrintable(QString::number(markedPixels(focused, unfocused))));
    }

    void currentRowIsMarked_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("dark");
        QTest::newRow("plain") << false << false;
        QTest::newRow("selected") << true << false;
        QTest::newRow("dark plain") << false << true;
        QTest::newRow("dark selected") << true << true;
    }
    void currentRowIsMarked()
    {
        QFETCH(bool, selected);
        QFETCH(bool, dark);
        // The palette is set before the window is built, so the window takes the dark colours from
        // the start.
        if (dark)
            QApplication::setPalette(darkPalette());
        MainForm &w = mainForm();
        activate(&w);
        w.Source->setText(QStringLiteral("千代田"));
        QTest::keyClick(w.Source, Qt::Key_Return);
        // Row 1 is used below, so at least two hits are needed. The init() table has two records
        // with 千代田.
        QVERIFY(w.reportCount() >= 2);
        QListView *list = w.Report;
        list->setFocus();
        // Clear makes row 1 current without selecting it; ClearAndSelect also selects it. This
        // covers a focus mark drawn on a plain row and on a highlighted row.
        list->selectionModel()->setCurrentIndex(
            list->model()->index(1, 0), selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
        QVERIFY(list->hasFocus());
        const QImage focused = list->viewport()->grab().toImage();
        w.Source->setFocus();
        const QImage unfocused = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        // At least one row's width of changed pixels, for example a single line across the current
        // row.
        QVERIFY2(markedPixels(focused, unfocused) >= row.width(),
                 qPrintable(QString::number(markedPixels(focused, unfocused))));
    }

    // ------------------------------------------------------------ contrast

    void selectionIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void selectionIsReadable()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        const QPalette p = QApplication::palette();
        // The inactive group is also checked because the list keeps its selection when the window
        // loses focus.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            const double r = Accessibility::contrast(p.color(group, QPalette::HighlightedText),
                                                     p.color(group, QPalette::Highlight));
            QVERIFY2(r >= Accessibility::TextRatio, qPrintable(QString::number(r)));
        }
        // The menus draw their highlighted items from the same palette.
        MainForm &w = mainForm();
        QMenu *edit = w.menuBar()->findChild<QMenu *>(QStringLiteral("Edit"));
        QVERIFY(Accessibility::contrast(edit->palette().color(QPalette::HighlightedText),
                                        edit->palette().color(QPalette::Highlight))
                >= Accessibility::TextRatio);
    }

    // The blue texts the design fixes stay blue; under a dark palette they get
    // a light background, under a light one nothing changes.
    void blueTextsStayReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void blueTextsStayReadable()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        MainForm &w = mainForm();
        Ver *ver = forms().ver.get();

        const QPalette list = w.Report->palette();
        QCOMPARE(list.color(QPalette::Text), Blue);
        QVERIFY(Accessibility::contrast(list.color(QPalette::Text), list.color(QPalette::Base))
                >= Accessibility::TextRatio);
        const QPalette credit = ver->Label3->palette();
        QCOMPARE(credit.color(QPalette::WindowText), Blue);
        QVERIFY(Accessibility::contrast(Blue, credit.color(QPalette::Window)) >= Accessibility::TextRatio);
        // Only under the dark palette does the label fill its own background. That light Window
        // colour is what gives the blue text enough contrast.
        QCOMPARE(ver->Label3->autoFillBackground(), dark);
        if (!dark)
            QCOMPARE(list.color(QPalette::Base), QApplication::palette().color(QPalette::Base));

        // The list is rendered on its background: a blue pixel and a base one.
        activate(&w);
        w.Source->setText(QStringLiteral("千代田"));
        QTest::keyClick(w.Source, Qt::Key_Return);
        w.Source->setFocus();
        const QImage img = w.Report->viewport()->grab().toImage();
        // A pixel near the bottom-right corner of the viewport, away from the few result rows,
        // must show the list's Base colour. This proves that the background is really painted.
        QCOMPARE(img.pixelColor(img.width() - 2, img.height() - 2), list.color(QPalette::Base));
    }

    void contrastFigures()
    {
        const struct {
            QColor a, b;
            double ratio;
        } cases[] = {
            {Qt::white, Qt::black, 21.0},
            {Qt::white, QColor(0x30, 0x8c, 0xc6), 3.69},
            {Blue, QColor(0x3d, 0x3d, 0x3d), 1.26},
            {Blue, Qt::white, 8.59},
        };
        for (const auto &c : cases)
            QCOMPARE(qRound(Accessibility::contrast(c.a, c.b) * 100), qRound(c.ratio * 100));
    }

    // ------------------------------------------------------------ F10

    void f10OpensTheMenuBar()
    {
        MainForm &w = mainForm();
        activate(&w);
        QTest::keyClick(w.windowHandle(), Qt::Key_F10);
        // The popup opens asynchronously, so QTRY_VERIFY keeps polling until it appears.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("Menu_File"));
        // Closed here so the popup does not stay open into cleanup or the next test.
        QApplication::activePopupWidget()->close();
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, palettes and grabs in these tests
// require.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
