#pragma once

#include "window.h"

class MainForm;
class QWidget;
class StartupForm;
class Init;
class FileInfo;
class Ver;
class FileLoadingInfo;

// The program's six windows, each existing at most once. Include a window's
// own header to get() it.
struct Forms {
    WindowSlot<MainForm> mainForm;
    WindowSlot<StartupForm> startupForm;
    WindowSlot<Init> init;
    WindowSlot<FileInfo> fileInfo;
    WindowSlot<Ver> ver;
    WindowSlot<FileLoadingInfo> fileLoadingInfo;
};

Forms &forms();

// The owner of the dialogs and the loading notice: the main window when it
// exists. An owned window is transient for it: the window manager keeps it
// above the main window and minimises and restores it with it.
QWidget *dialogOwner();
