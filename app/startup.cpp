#include "startup.h"

#include "version.h"

#include "settings/initdialog.h"
#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/startupform.h"
#include "ui/info/ver.h"
#include "ui/kit/centerform.h"
#include "ui/kit/forms.h"
#include "ui/kit/paintnow.h"
#include "ui/kit/twips.h"
#include "ui/main/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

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
    return qint16(std::clamp(r, double(std::numeric_limits<qint16>::min()), double(std::numeric_limits<qint16>::max())));
}
}

void connectWindows()
{
    forms().mainForm.onCreated([](MainForm *main) {
        QObject::connect(main, &MainForm::exitRequested, main, [main](bool closing) { ExitSequence(main, closing); });
        QObject::connect(main, &MainForm::settingsRequested, main, &openSettingsDialog);
        QObject::connect(main, &MainForm::fileInfoRequested, main, &showFileInfoWindow);
        QObject::connect(main, &MainForm::versionRequested, main, &showVersionWindow);
    });
}

void ProgramStart()
{
    connectWindows();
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
    main->InitWrite(toStored(mainPos.x()), toStored(mainPos.y()), toStored(dialogPos.x()), toStored(dialogPos.y()),
                    App().settings.IncSerFlag);

    forms().init.close();
    forms().fileInfo.close();
    forms().ver.close();
    if (!closing)
        main->close();
    QCoreApplication::quit();
}
