#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace Accessibility {

namespace {

// WCAG 2's relative luminance: each sRGB channel linearised, then weighted.
double channel(int c8)
{
    const double c = c8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// Moves c towards black (or white) in small steps, keeping its hue, until
// text on it reaches the ratio.
QColor readableBehind(const QColor &text, QColor c)
{
    const bool darken = luminance(text) > 0.18;
    for (int step = 0; step < 100 && contrast(text, c) < TextRatio + 0.05; ++step) {
        const QColor hsl = c.toHsl();
        const int l = hsl.lightness() + (darken ? -3 : 3);
        c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), std::clamp(l, 0, 255), c.alpha()).toRgb();
    }
    return c;
}

}  // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette withReadableSelection(QPalette palette)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        const QColor highlight = palette.color(group, QPalette::Highlight);
        if (contrast(text, highlight) < TextRatio)
            palette.setColor(group, QPalette::Highlight, readableBehind(text, highlight));
    }
    return palette;
}

}  // namespace Accessibility
