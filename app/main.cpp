#include "app/platform.h"
#include "app/startup.h"
#include "app/translations.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/fonts.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
