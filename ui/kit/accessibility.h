#pragma once

#include "contrast.h"

#include <QPalette>
#include <QString>

#include <initializer_list>

class QApplication;
class QMainWindow;
class QWidget;

// What a screen reader hears and what a keyboard user sees, kept apart from
// the windows' layouts: nothing here moves a control or changes a caption or
// a colour that the windows set; it adds accessible names and descriptions,
// focus marks, a selection colour dark or light enough for its text, and
// F10 for the menu bar.
namespace Accessibility {

// Puts the focus-marking style over the platform's style and keeps the
// application's selection colour readable, also when the palette changes.
void install(QApplication &app);

// Keeps the text of role text readable on role background in w: when a
// palette (a dark desktop one, say) leaves them below TextRatio, the
// background becomes white or black, whichever suits the text. The text
// colour itself is the window's and is never touched.
void keepReadable(QWidget *w, QPalette::ColorRole text, QPalette::ColorRole background);

// Tells a screen reader text as the status of the targets: it becomes their
// accessible description once the current event is done (after the focus
// and selection changes it causes), so the focused one is read out at once
// and the others when they get the focus.
void announce(const QString &text, std::initializer_list<QWidget *> targets);

// The window's visible labels in reading order, top to bottom and left to
// right: the labels of one line joined by a blank, the lines by "、".
QString readingText(const QWidget *window);

// Each time window is shown (after its own show handler filled its labels),
// its reading text becomes the window's accessible description, which a
// screen reader reads with the window's title when it opens.
void describeOnShow(QWidget *window);

// F10 opens the window's menu bar at its first menu.
void addMenuBarKey(QMainWindow *window);

}  // namespace Accessibility
