#include "accessiblestyle.h"

#include "contrast.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

#include <initializer_list>

namespace {

// The colour among the palette's text colours, black and white that differs
// most from background.
QColor markFor(const QColor &background, const QPalette &palette)
{
    QColor best;
    double bestRatio = 0;
    for (const QColor &c :
         {palette.color(QPalette::ButtonText), palette.color(QPalette::Text), palette.color(QPalette::HighlightedText),
          palette.color(QPalette::WindowText), QColor(Qt::black), QColor(Qt::white)}) {
        const double r = Accessibility::contrast(c, background);
        if (r > bestRatio) {
            bestRatio = r;
            best = c;
        }
    }
    return best;
}

}  // namespace

AccessibleStyle::AccessibleStyle() = default;

void AccessibleStyle::polish(QPalette &palette)
{
    QProxyStyle::polish(palette);
    palette = Accessibility::withReadableSelection(palette);
}

void AccessibleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && option)
        drawFocusMark(option, option->rect, painter, widget);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AccessibleStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // The platform style may mark a focused button by its outline alone,
    // which a default button has anyway.
    if (element == CE_PushButton && option && (option->state & State_HasFocus))
        drawFocusMark(option, subElementRect(SE_PushButtonFocusRect, option, widget), painter, widget);
}

void AccessibleStyle::drawFocusMark(const QStyleOption *option, const QRect &rect, QPainter *painter,
                                    const QWidget *widget) const
{
    // What lies under the mark: a row's selection or base, a button's face,
    // or the colour the caller names.
    const QPalette &pal = option->palette;
    const bool button = qobject_cast<const QPushButton *>(widget);
    QColor under;
    if (option->state & State_Item)
        under = pal.color(option->state & State_Selected ? QPalette::Highlight : QPalette::Base);
    else if (button)
        under = pal.color(QPalette::Button);
    else if (const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
             focus && focus->backgroundColor.isValid())
        under = focus->backgroundColor;
    else
        under = pal.color(QPalette::Window);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(markFor(under, pal), 1, Qt::SolidLine));
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter->drawRect(r);
    // Buttons have room for a second line inside the first.
    if (button && r.height() > 8 && r.width() > 8)
        painter->drawRect(r.adjusted(1, 1, -1, -1));
    painter->restore();
}
