/*
 * Keeps the six window slots in one shared object and carries out the menu's and the settings
 * dialog's requests that open them. The reload shows its notice before the blocking reload starts
 * and closes it only after the reload has returned.
 */
#include "forms.h"

#include "state/appstate.h"
#include "ui/info/fileinfo.h"
#include "ui/info/fileloadinginfo.h"
#include "ui/info/startupform.h"
#include "ui/info/ver.h"
#include "ui/kit/centerform.h"
#include "ui/kit/infolayout.h"
#include "ui/kit/paintnow.h"
#include "ui/main/mainform.h"
#include "ui/settings/initdialog.h"

Forms &forms()
{
    // A function-local static is built on the first call and then shared by every caller.
    static Forms f;
    return f;
}

void openSettingsDialog()
{
    Init *dialog = forms().init.get();
    CenterForm(dialog);
    dialog->showOptions(App().settings.IncSerFlag, App().settings.ClipSerFlag);
    dialog->exec();
}

void showFileInfoWindow()
{
    InfoLayout::showCentredModal(forms().fileInfo.get());
}

void showVersionWindow()
{
    InfoLayout::showCentredModal(forms().ver.get());
}

void reloadWithNotice()
{
    FileLoadingInfo *notice = forms().fileLoadingInfo.get();
    CenterForm(notice);
    notice->show();
    // The notice is painted at once, before App().reload() keeps the thread busy.
    paintNow(notice);
    // ifExists() means only a main window that already exists is repainted.
    if (MainForm *main = forms().mainForm.ifExists())
        main->repaint();

    App().reload();

    // The notice is closed only once the reload has returned.
    forms().fileLoadingInfo.close();
}
