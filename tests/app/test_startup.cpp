// The start and the exit: the version text, the positions and settings the
// exit stores whichever way it is asked for, and the start sequence's order.

#include "fixtures.h"

#include "app/forms.h"
#include "app/startup.h"
#include "state/appstate.h"
#include "ui/info/startupform.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"
#include "ui/main/mainform.h"
#include "ui/settings/initdialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// This is the area passed to the fixture data file in startSequence.
const QString Tokyo = QStringLiteral("東京都千代田区");

}  // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // XDG_CONFIG_HOME points here whenever a test is not using its own directory, so settings are
    // never written outside temporary directories.
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        installFontSubstitutions();
        connectWindows();
    }

    // Settings are reset to their defaults before each test.
    void init() { App().settings = ProgramSettings(); }

    void versionText()
    {
        // The minor number is not padded, so 3 and 5 give "3.5".
        QCOMPARE(::versionText(2, 11), QStringLiteral("2.11"));
        QCOMPARE(::versionText(3, 5), QStringLiteral("3.5"));
    }

    void exitStoresTheSameWhicheverWay_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("menu") << true;
        QTest::newRow("close request") << false;
    }
    void exitStoresTheSameWhicheverWay()
    {
        QFETCH(bool, byMenu);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        App().settings.IncSerFlag = 2;
        // Slot 0 of DataFiles is left empty and the count is 1, so only /a.qnr is expected as
        // File1.
        App().settings.DataFiles = {QString(), QStringLiteral("/a.qnr")};
        App().settings.DataFileCount = 1;
        MainForm *w = forms().mainForm.get();
        Twips::setPos(w, QPointF(3000, 1500));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The position is set again once the window is exposed, so the exit reads 3000,1500
        // wherever the window was placed on showing.
        Twips::setPos(w, QPointF(3000, 1500));
        QVERIFY(!forms().init.exists());
        if (byMenu)
            w->findChild<QAction *>(QStringLiteral("Menu_Exit"))->trigger();
        else
            QVERIFY(w->close());  // the close request runs the exit sequence
        // Both ways must close the main form and leave no init form open.
        QVERIFY(!forms().mainForm.exists());
        QVERIFY(!forms().init.exists());
        const QString file = config.path() + QStringLiteral("/Pellarin/Pellarin.ini");
        QSettings ini(file, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("WindowStile/WindowX")).toString(), QStringLiteral("3000"));
        QCOMPARE(ini.value(QStringLiteral("WindowStile/WindowY")).toString(), QStringLiteral("1500"));
        QCOMPARE(ini.value(QStringLiteral("WindowStile/Window2X")).toString(), QStringLiteral("1110"));
        QCOMPARE(ini.value(QStringLiteral("WindowStile/Window2Y")).toString(), QStringLiteral("1470"));
        QCOMPARE(ini.value(QStringLiteral("WindowStile/IncSerON")).toString(), QStringLiteral("2"));
        QCOMPARE(ini.value(QStringLiteral("DataFile/File1")).toString(), QStringLiteral("/a.qnr"));

        // Nothing is written after the exit sequence.
        QFile::remove(file);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(file));
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void startSequence()
    {
        QTemporaryDir config, data;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString file
            = fixtures::writeDataFile(data.path(), QStringLiteral("a.qnr"), Tokyo, {QStringLiteral("100-0001千代田")});
        {
            QSettings ini(config.path() + QStringLiteral("/Pellarin/Pellarin.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("DataFile/MaxDataFile"), QStringLiteral("1"));
            ini.setValue(QStringLiteral("DataFile/File1"), file);
            ini.setValue(QStringLiteral("WindowStile/WindowX"), QStringLiteral("1500"));
        }
        // The order: splash shown before the load, main window shown after it
        // while the splash still stands, then the splash closed.
        struct Order : QObject {
            QStringList events;
            // Each top-level widget's Show is logged with its object name, the record count at
            // that moment and whether the splash form exists. Returning false lets the event
            // through.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
                    events << QStringLiteral("%1 shown, %2 records, splash %3")
                                  .arg(o->objectName())
                                  .arg(App().table.DataCount())
                                  .arg(forms().startupForm.exists() ? u"on" : u"off");
                return false;
            }
        } order;
        // The table is emptied so the splash's entry shows 0 records, proving the load runs after
        // it.
        App().setTable({});
        qApp->installEventFilter(&order);
        ProgramStart();
        qApp->removeEventFilter(&order);
        QCOMPARE(order.events,
                 (QStringList{QStringLiteral("StartupForm shown, 0 records, splash on"),
                              QStringLiteral("MainForm shown, 1 records, splash on")}));
        MainForm *w = forms().mainForm.ifExists();
        QVERIFY(w && w->isVisible());
        QVERIFY(!forms().startupForm.exists());
        QCOMPARE(App().VersionText, QStringLiteral("2.11"));
        QCOMPARE(App().table.DataCount(), 1);
        // WindowX=1500 from the ini must be applied to the main window.
        QCOMPARE(Twips::pos(w).x(), 1500.0);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Source));
        QVERIFY(w->SearchInfo->text().isEmpty());
        // The exit sequence runs and deferred deletes are flushed so that no form outlives this
        // test.
        ExitSequence(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
