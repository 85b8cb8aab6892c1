#pragma once

class QWidget;

// Lets the window system map and draw a window that was just shown, so that
// it stays on the screen while the thread is busy.
void paintNow(QWidget *w);
