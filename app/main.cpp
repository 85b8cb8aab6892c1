/*
 * Entry point. It answers --help and --version before anything graphical exists. It then prepares
 * the environment before QApplication reads it, installs fonts, translations and accessibility,
 * runs the start sequence and enters the event loop.
 */
#include "app/commandline.h"
#include "app/platform.h"
#include "app/startup.h"
#include "app/translations.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/fonts.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Returning here, before QApplication is built, lets these answers work without a display.
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    // This must run before QApplication, which reads QT_QPA_PLATFORM and QT_IM_MODULE when it is
    // built.
    prepareDesktopEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellarin"));
    // The exit sequence ends the program, whichever window closes last.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    installQtTranslations(app);
    Accessibility::install(app);
    ProgramStart();
    return app.exec();
}
