/*
 * Builds the fixed-size version dialog in twips: a heading with the version beside it, a tool
 * description and a credit line. Its Ok button hides it. showEvent rewrites Label2 from
 * App().VersionText on each show, so the current version text appears even if it changed after
 * construction.
 */
#include "ver.h"

#include "ui/kit/infolayout.h"

#include "state/appstate.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/dialogowner.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr double ClientWidth = 3885, ClientHeight = 2535;
}

Ver::Ver() : Window<QDialog>(dialogOwner())
{
    setObjectName(QStringLiteral("Ver"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報  －Pellarin"));
    setWindowIcon(InfoLayout::programIcon());
    setWindowFlags(InfoLayout::DialogFlags);
    setFixedSize(Twips::toPx(ClientWidth), Twips::toPx(ClientHeight));

    Command1 = new QPushButton(QStringLiteral("Ok(&O)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(1200, 1920, 1455, 375));
    Command1->setFont(gothicFont(9.75));
    Command1->setDefault(true);
    // Hiding keeps the instance, so the next show can refresh Label2.
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);

    using InfoLayout::label;
    const QFont heading = gothicFont(12, true);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Pellarin  Ver"), 240, 240, 2295, 375, heading);
    Label2 = label(this, QStringLiteral("Label2"), App().VersionText, 2520, 240, 1095, 375, heading);
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("郵便番号検索ツール"), 360, 840, 2415, 255,
                   gothicFont(12), Qt::AlignLeft, InfoLayout::Blue);
    Accessibility::keepReadable(Label3, QPalette::WindowText, QPalette::Window);
    // Label4 uses a default QFont, unlike the gothic fonts of the other labels.
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("Programmed by"), 360, 1320, 1935, 255, QFont());
    Label5 = label(this, QStringLiteral("Label5"), QStringLiteral("有志一同"), 2400, 1280, 975, 255, gothicFont(11.25));

    // Command1 starts with the focus, so Enter on opening presses Ok.
    Command1->setFocus();
    Accessibility::describeOnShow(this);
    growToFitTexts(this);
}

void Ver::showEvent(QShowEvent *e)
{
    Label2->setText(App().VersionText);
    Window<QDialog>::showEvent(e);
}

void Ver::keyPressEvent(QKeyEvent *e)
{
    // Command1 is the cancel button too.
    if (!InfoLayout::escapeClicks(e, Command1))
        Window<QDialog>::keyPressEvent(e);
}
