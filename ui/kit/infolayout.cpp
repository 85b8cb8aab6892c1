/*
 * Shared pieces for the small windows: labels placed in twips with plain text, the resource icon,
 * Esc clicking the Ok button, and centred modal showing.
 */
#include "infolayout.h"

#include <QKeyEvent>

#include <QDialog>

#include <QAbstractButton>

#include "ui/kit/centerform.h"

#include "ui/kit/twips.h"

#include <QIcon>
#include <QLabel>

namespace InfoLayout {

QLabel *label(QWidget *parent, const QString &name, const QString &text, double left, double top, double width,
              double height, const QFont &font, Qt::Alignment align, const QColor &color)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(Twips::rect(left, top, width, height));
    // A font with no attributes set is skipped, so the label keeps the font it inherits from its
    // parent.
    if (font.resolveMask() != 0)
        l->setFont(font);
    l->setAlignment(align | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/pellarin.png"));
}

bool escapeClicks(QKeyEvent *e, QAbstractButton *ok)
{
    // Only a bare Esc counts; Shift+Esc or Ctrl+Esc is passed on untaken.
    if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
        return false;
    ok->click();
    return true;
}

void showCentredModal(QDialog *window)
{
    // The window is centred before exec, because exec shows it and blocks until it closes.
    CenterForm(window);
    window->exec();
}

}  // namespace InfoLayout
