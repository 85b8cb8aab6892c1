#include "forms.h"

#include <QApplication>
#include <QWidget>

Forms &forms()
{
    static Forms f;
    return f;
}

QWidget *dialogOwner()
{
    // Found by its name, so that the kit needs no window's header.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->objectName() == QLatin1String("MainForm"))
            return w;
    }
    return nullptr;
}
