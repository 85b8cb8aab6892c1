/*
 * Converts between twips and the primary screen's logical pixels, and places top-level windows in
 * twips while remembering the exact value asked for.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace Twips {

double perPixel()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // With no screen, or a dpi that is not positive, 96 dpi is used, which gives 15 twips a pixel.
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int toPx(double twips)
{
    // Rounds to the nearest pixel: 2000 twips at 15 a pixel is 133.3, so 133.
    return int(std::lround(twips / perPixel()));
}

double fromPx(int px)
{
    return px * perPixel();
}

QRect rect(double left, double top, double width, double height)
{
    return QRect(toPx(left), toPx(top), toPx(width), toPx(height));
}

namespace {
const char *const PlacedTwips = "pellarinPlacedTwips";
const char *const PlacedPx = "pellarinPlacedPx";
}  // namespace

void setPos(QWidget *window, QPointF twips)
{
    const QPoint px(toPx(twips.x()), toPx(twips.y()));
    window->move(px);
    window->setProperty(PlacedTwips, twips);
    window->setProperty(PlacedPx, window->pos());
}

QPointF pos(const QWidget *window)
{
    const QPoint now = window->pos();
    // The remembered twips are used only while the window still stands at the pixels that setPos
    // recorded.
    if (window->property(PlacedPx).toPoint() == now && window->property(PlacedTwips).isValid())
        return window->property(PlacedTwips).toPointF();
    return QPointF(fromPx(now.x()), fromPx(now.y()));
}

}  // namespace Twips
