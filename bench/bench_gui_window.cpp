// The main window on the whole of Japan, or on it listed N times over
// (--times=N, 1 by default): start-up until the window is shown, and typing
// into the real window: from one key press in the search box (incremental
// search on) to the result list painted with the final hits. The window runs
// on the platform Qt is given (offscreen unless QT_QPA_PLATFORM says
// otherwise, e.g. xcb on an Xvfb display).

#include "app/forms.h"
#include "app/startup.h"
#include "settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/kit/fonts.h"
#include "ui/main/mainform.h"

#include "common/samples.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

int g_times = 1;

// Milliseconds since this process started (from /proc).
double sinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 22 && stat >> field; ++i) {}
    const double startSeconds = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return (boot.tv_sec + boot.tv_nsec / 1e9 - startSeconds) * 1000.0;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key) + 1));
    return 0;
}

void listJapan(const QString &config)
{
    QDir(config).mkpath(QStringLiteral("Pellarin"));
    SettingsStore store;
    // One write of the file, as the settings dialog makes it, not one a line.
    store.beginBatch();
    const QStringList files = samples::dataFiles(g_times);
    store.write(QStringLiteral("DataFile"), QStringLiteral("MaxDataFile"), QString::number(files.size() - 1));
    for (int i = 1; i < files.size(); ++i)
        store.write(QStringLiteral("DataFile"), QStringLiteral("File%1").arg(i), files[i]);
    // Incremental search on: every key press searches.
    store.write(QStringLiteral("WindowStile"), QStringLiteral("IncSerON"), QStringLiteral("1"));
    store.endBatch();
}

double g_firstStartMs = 0;
double g_rssAfterStartKb = 0;
double g_rssBeforeLoadKb = 0;

void BM_StartToShown(benchmark::State &state)
{
    for (auto _ : state) {
        ProgramStart();
        QCoreApplication::processEvents();
        state.PauseTiming();
        ExitSequence(forms().mainForm.ifExists());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double records = double(App().table.DataCount());
    // From process start, listing the files in the settings included.
    state.counters["first_start_ms"] = g_firstStartMs;
    state.counters["records"] = records;
    state.counters["table+index bytes/record"]
        = double(App().table.memoryBytes() + App().index.memoryBytes()) / records;
    state.counters["rss growth bytes/record"] = (g_rssAfterStartKb - g_rssBeforeLoadKb) * 1024.0 / records;
}

MainForm *shownWindow()
{
    if (!forms().mainForm.exists())
        ProgramStart();
    MainForm *w = forms().mainForm.get();
    QCoreApplication::processEvents();
    return w;
}

// A key press and release of one character in the search box, as the window
// system delivers them.
void press(QWidget *to, QChar c)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &down);
    QApplication::sendEvent(to, &up);
}

// The last character of key typed after the ones before it: the press, the
// search it starts, the events it leaves (the list's layout of its rows) and
// the painting of the list with its final lines.
void BM_Keystroke(benchmark::State &state, const QString &key)
{
    MainForm *w = shownWindow();
    w->Source->setFocus();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->Source->setText(key.chopped(1));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        press(w->Source, key.back());
        // The list lays its rows out in an event of its own, then paints.
        QCoreApplication::processEvents();
        w->Report->viewport()->repaint();
        worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
    }
    if (w->Source->text() != key)
        state.SkipWithError("the key did not arrive");
    state.counters["hits"] = double(w->reportCount());
    state.counters["worst_ms"] = worst;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--times=", 8) == 0) {
            g_times = std::max(1, std::atoi(argv[i] + 8));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    listJapan(config.path());

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    // The first start of the process, as a user meets it.
    g_rssBeforeLoadKb = statusKb("VmRSS");
    ProgramStart();
    QCoreApplication::processEvents();
    g_firstStartMs = sinceProcessStart();
    g_rssAfterStartKb = statusKb("VmRSS");
    ExitSequence(forms().mainForm.ifExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::string size = "/x" + std::to_string(g_times);
    benchmark::RegisterBenchmark(("StartToShown" + size).c_str(), BM_StartToShown)->Unit(benchmark::kMillisecond);
    for (const QString &key : {QStringLiteral("町"), QStringLiteral("千代田"), QStringLiteral("竜宮城"),
                               QStringLiteral("北海道"), QStringLiteral("1")})
        benchmark::RegisterBenchmark(("Keystroke/" + key.toStdString() + size).c_str(), BM_Keystroke, key)
            ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
