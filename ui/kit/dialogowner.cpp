/*
 * Returns the first top-level widget named MainForm, or nullptr when none exists.
 */
#include "dialogowner.h"

#include <QApplication>
#include <QWidget>

QWidget *dialogOwner()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->objectName() == QLatin1String("MainForm"))
            return w;
    }
    return nullptr;
}
