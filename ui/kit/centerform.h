#pragma once

#include <QSize>

class QWidget;

// The window's outer size in pixels, frame and title bar included. A window
// that has not been framed yet is given the frame the window manager gave
// the program's windows of its kind (fixed or sizable), else any of them
// (none on a platform without frames).
QSize outerSize(const QWidget *window);

// Moves a window so that it stands in the middle of its screen: left =
// (screen width - outer width) / 2, top likewise, in twips by exact division
// (negative for a window larger than the screen). The size is not changed.
// A window not framed yet is centred again by its own frame as soon as the
// window manager has framed it.
void CenterForm(QWidget *window);
