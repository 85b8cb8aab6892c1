#pragma once

#include <QProxyStyle>

// The platform's style with a focus mark that can be seen: the focused
// button, check box or current list row gets a solid frame in the palette's
// text colour (or black or white) that stands out most from what lies under
// it, whether the row is selected or not and whether the focus came from the
// keyboard or not. It draws inside the control's own rectangle and changes no
// size, so nothing moves. Its palette's selection colour is made readable.
class AccessibleStyle : public QProxyStyle
{
    Q_OBJECT

public:
    AccessibleStyle();

    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    void drawFocusMark(const QStyleOption *option, const QRect &rect, QPainter *painter, const QWidget *widget) const;
};
