#include "forms.h"

#include "ui/main/mainform.h"

Forms &forms()
{
    static Forms f;
    return f;
}

QWidget *dialogOwner()
{
    return forms().mainForm.ifExists();
}
