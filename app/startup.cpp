#include "startup.h"

#include "exitsignals.h"
#include "forms.h"
#include "platform.h"
#include "version.h"

#include "settings/programsettings.h"
#include "settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/startupform.h"
#include "ui/info/ver.h"
#include "ui/kit/centerform.h"
#include "ui/kit/paintnow.h"
#include "ui/kit/twips.h"
#include "ui/main/mainform.h"
#include "ui/settings/initdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <limits>

QString versionText(int major, int minor)
{
    return QString::number(major) + u'.' + QString::number(minor);
}

namespace {

// A position in twips as the store's 16-bit integer, rounded and clamped.
qint16 toStored(double twips)
{
    const double r = std::round(twips);
    return qint16(
        std::clamp(r, double(std::numeric_limits<qint16>::min()), double(std::numeric_limits<qint16>::max())));
}
}  // namespace

void connectWindows()
{
    forms().mainForm.onCreated([](MainForm *main) {
        QObject::connect(main, &MainForm::exitRequested, main, [main](bool closing) { ExitSequence(main, closing); });
        QObject::connect(main, &MainForm::settingsRequested, main, &openSettingsDialog);
        QObject::connect(main, &MainForm::fileInfoRequested, main, &showFileInfoWindow);
        QObject::connect(main, &MainForm::versionRequested, main, &showVersionWindow);
    });
    forms().init.onCreated(
        [](Init *dialog) { QObject::connect(dialog, &Init::reloadRequested, dialog, &reloadWithNotice); });
}

namespace {
bool started = false;        // the main window is shown
bool exitRequested = false;  // a signal came while the program was starting

// A signal, the session's logout or the end of the event loop: the exit
// sequence, as 終了 runs it. While the start sequence still runs, it waits
// for the main window.
void exitFromOutside()
{
    if (!started) {
        exitRequested = true;
        return;
    }
    ExitSequence(forms().mainForm.ifExists());
}
}  // namespace

void ProgramStart()
{
    connectWindows();

    static const bool watching = [] {
        installExitSignals(exitFromOutside);
        // The session manager's logout asks the program to save its data and
        // would then close every window, a modal dialog first (which would
        // lose the dialog's position): the exit sequence runs before that. A
        // loop ended any other way runs it too. Either way it runs once.
        QObject::connect(
            qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager &) { exitFromOutside(); },
            Qt::DirectConnection);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, exitFromOutside);
        return true;
    }();
    (void)watching;

    App().VersionText = versionText(PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR);

    MainForm *main = forms().mainForm.get();
    main->InitLoad();

    StartupForm *splash = forms().startupForm.get();
    CenterForm(splash);
    splash->show();
    paintNow(splash);

    main->FileReload();

    main->show();
    main->activateWindow();
    main->Source->setFocus();

    forms().startupForm.close();

    started = true;
    if (exitRequested)
        QTimer::singleShot(0, qApp, exitFromOutside);
}

void ExitSequence(MainForm *main, bool closing)
{
    // The main window the sequence last ran for; a new main window can exit again.
    static QPointer<MainForm> exited;
    if (!main || exited == main)
        return;
    exited = main;

    // The dialog's position: where it stands, or its initial layout when it
    // does not exist (created, hidden, for this).
    const QPointF mainPos = Twips::pos(main);
    const QPointF dialogPos = Twips::pos(forms().init.get());
    qint16 x = toStored(mainPos.x()), y = toStored(mainPos.y());
    qint16 x2 = toStored(dialogPos.x()), y2 = toStored(dialogPos.y());
    if (!windowPositionsKnown()) {
        // Every window reads as standing at 0,0 here: the stored positions
        // stay as they are (where one is missing, what this run started with).
        const SettingsStore store;
        const auto kept = [&store](const char *key, qint16 fallback) {
            return readInt16(store, QStringLiteral("WindowStile"), QLatin1String(key), fallback);
        };
        x = kept("WindowX", main->loadedPosition().x());
        y = kept("WindowY", main->loadedPosition().y());
        x2 = kept("Window2X", x2);
        y2 = kept("Window2Y", y2);
    }
    main->InitWrite(x, y, x2, y2, App().settings.IncSerFlag);

    forms().init.close();
    forms().fileInfo.close();
    forms().ver.close();
    if (!closing)
        main->close();
    QCoreApplication::quit();
}
