// The window program's command line: --help and --version answer on standard
// output and exit 0 without a display; any other argument still starts the
// window, which without a display fails as before.

#include "common/process.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");  // a pattern for all of standard output; empty: no answer
        const QString usage = QStringLiteral("^Usage: pellarin \\[--help \\| --version\\]\n(.*\n)*$");
        const QString version = QStringLiteral("^pellarin \\d+\\.\\d+\\.\\d+\n$");
        QTest::newRow("--help") << QStringList{u"--help"_s} << usage;
        QTest::newRow("--version") << QStringList{u"--version"_s} << version;
        QTest::newRow("the first wins") << QStringList{u"--version"_s, u"--help"_s} << version;
        QTest::newRow("after Qt's options") << QStringList{u"-platform"_s, u"xcb"_s, u"--help"_s} << usage;
        QTest::newRow("after --") << QStringList{u"--"_s, u"--help"_s} << QString();
        QTest::newRow("another argument") << QStringList{u"--helpful"_s} << QString();
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        QTemporaryDir config;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const testprocess::Run r = testprocess::run(QStringLiteral(PELLARIN_PROGRAM), args, 60000, {}, env);
        if (out.isEmpty()) {
            // The window's start, which finds no display.
            QVERIFY(r.code != 0);
            QVERIFY(r.out.isEmpty());
            return;
        }
        QCOMPARE(r.code, 0);
        QVERIFY2(QRegularExpression(out).match(r.out).hasMatch(), qPrintable(r.out));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(QDir(config.path()).isEmpty());  // no settings written
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
