/*
 * Builds the file status dialog in twips and refills its two counts each time it is shown. The
 * constructor lays out Frame1 with fixed captions and two right-aligned count labels whose twip
 * rectangles are kept in FileCountRect and DataCountRect. showEvent calls ReVeiwInfo, which reads
 * DataFileCount from the settings and DataCount from the table, and setCount widens a count label
 * leftward when its number does not fit. Keys that InfoLayout::escapeClicks does not take go on to
 * the base handler.
 */
#include "fileinfo.h"

#include "ui/kit/infolayout.h"

#include "state/appstate.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/dialogowner.h"
#include "ui/kit/fonts.h"
#include "ui/kit/twips.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRectF>

namespace {
constexpr double ClientWidth = 3990, ClientHeight = 2070;
// Where the two counts stand in Frame1, in twips.
const QRectF FileCountRect(1920, 360, 975, 255);
// These two rectangles are the one source for the count labels' places: the constructor and every
// setCount start from them, so a label widened by one long count falls back to this place for a
// shorter one.
const QRectF DataCountRect(2040, 840, 975, 255);

// Converts a twip rectangle to pixels so setCount can compare it with the label's sizeHint, which
// is in pixels.
QRect px(const QRectF &twips)
{
    return Twips::rect(twips.x(), twips.y(), twips.width(), twips.height());
}
}  // namespace

FileInfo::FileInfo() : Window<QDialog>(dialogOwner())
{
    setObjectName(QStringLiteral("FileInfo"));
    setWindowTitle(QStringLiteral("ファイル状況"));
    setWindowIcon(InfoLayout::programIcon());
    // Sizable; the controls keep their places whatever the size.
    setWindowFlags(InfoLayout::DialogFlags);
    // resize, not setFixedSize, leaves the dialog sizable.
    resize(Twips::toPx(ClientWidth), Twips::toPx(ClientHeight));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Twips::rect(120, 0, 3735, 1455));
    Frame1->setAccessibleName(QStringLiteral("ファイル状況"));

    Ok_Key = new QPushButton(QStringLiteral("Ok(&O)"), this);
    Ok_Key->setObjectName(QStringLiteral("Ok_Key"));
    Ok_Key->setGeometry(Twips::rect(1200, 1560, 1455, 375));
    Ok_Key->setDefault(true);
    // Hiding rather than closing keeps the object, so the next show runs showEvent again and the
    // counts are fresh.
    connect(Ok_Key, &QPushButton::clicked, this, &QWidget::hide);

    using InfoLayout::label;
    const QFont font = gothicFont(12);
    Label1 = label(Frame1, QStringLiteral("Label1"), QStringLiteral("データファイル数"), 240, 360, 1695, 255, font);
    Label2 = label(Frame1, QStringLiteral("Label2"), QStringLiteral("データ数"), 240, 840, 1335, 255, font);
    // The placeholder text is replaced by a number on every show.
    FileCount = label(Frame1, QStringLiteral("FileCount"), QStringLiteral("MaxFile"), FileCountRect.x(),
                      FileCountRect.y(), FileCountRect.width(), FileCountRect.height(), font, Qt::AlignRight);
    Label3 = label(Frame1, QStringLiteral("Label3"), QStringLiteral("件"), 3120, 840, 255, 255, font);
    MaxDataCount = label(Frame1, QStringLiteral("MaxDataCount"), QStringLiteral("MaxData"), DataCountRect.x(),
                         DataCountRect.y(), DataCountRect.width(), DataCountRect.height(), font, Qt::AlignRight);
    Label4 = label(Frame1, QStringLiteral("Label4"), QStringLiteral("File"), 3120, 360, 375, 255, font);

    Ok_Key->setFocus();
    Accessibility::describeOnShow(this);
    growToFitTexts(this);
}

namespace {
// A right-aligned count too long for its label grows to the left, so that
// no digit is cut off; its right edge stays against "File" or "件".
void setCount(QLabel *label, const QRect &layout, qsizetype count)
{
    // Example: a layout with left 128 and width 65 has right 192; a need of 80 sets left to 192 +
    // 1 - 80 = 113, giving width 80 with the right edge still at 192.
    label->setText(QString::number(count));
    const int need = label->sizeHint().width();
    QRect r = layout;
    if (need > r.width())
        r.setLeft(r.right() + 1 - need);
    label->setGeometry(r);
}
}  // namespace

// Both values are read live on each call.
void FileInfo::ReVeiwInfo()
{
    setCount(FileCount, px(FileCountRect), App().settings.DataFileCount);
    setCount(MaxDataCount, px(DataCountRect), App().table.DataCount());
}

void FileInfo::showEvent(QShowEvent *e)
{
    // The counts are set before the base handler, so the reading text taken on ShowToParent
    // already holds the new numbers.
    ReVeiwInfo();
    Window<QDialog>::showEvent(e);
}

void FileInfo::keyPressEvent(QKeyEvent *e)
{
    // Ok_Key is the cancel button too.
    if (!InfoLayout::escapeClicks(e, Ok_Key))
        Window<QDialog>::keyPressEvent(e);
}
