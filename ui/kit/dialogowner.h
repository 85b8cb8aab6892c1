#pragma once

class QWidget;

// The owner of the dialogs and the loading notice: the main window when it
// exists. An owned window is transient for it: the window manager keeps it
// above the main window and minimises and restores it with it. Found by the
// main window's object name, so that the kit names no window.
QWidget *dialogOwner();
