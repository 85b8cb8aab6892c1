#pragma once

// The program's six windows, each existing at most once, and how the start
// code opens them when a window asks: the only place that names them all.

#include "ui/kit/window.h"

class MainForm;
class StartupForm;
class Init;
class FileInfo;
class Ver;
class FileLoadingInfo;

struct Forms {
    WindowSlot<MainForm> mainForm;
    WindowSlot<StartupForm> startupForm;
    WindowSlot<Init> init;
    WindowSlot<FileInfo> fileInfo;
    WindowSlot<Ver> ver;
    WindowSlot<FileLoadingInfo> fileLoadingInfo;
};

Forms &forms();

// The menu's "設定(&I)": centres the settings dialog, shows the options and
// shows it modally.
void openSettingsDialog();
// The menu's "ファイル情報(&I)": centres the file status window and shows it modally.
void showFileInfoWindow();
// The menu's "ﾊﾞｰｼﾞｮﾝ情報(&A)": centres the version window and shows it modally.
void showVersionWindow();
// The settings dialog's Ok: the loading notice stands, centred, while the
// data files reload, and the main window is repainted under it first.
void reloadWithNotice();
