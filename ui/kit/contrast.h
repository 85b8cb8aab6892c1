#pragma once

// Colour contrast as WCAG 2 measures it, and the program's rules for text
// that must stay readable: a selection colour dark or light enough for its
// text. Used by the accessibility helpers and the focus-marking style alike.

#include <QColor>
#include <QPalette>

namespace Accessibility {

// The WCAG contrast ratio of two colours (1 to 21), alpha ignored.
double contrast(const QColor &a, const QColor &b);

// Text and its background need this ratio; a focus mark against its
// surroundings needs FocusRatio.
inline constexpr double TextRatio = 4.5;
inline constexpr double FocusRatio = 3.0;

// The palette with each group's Highlight darkened (or, under dark
// highlighted text, lightened) until HighlightedText on it reaches
// TextRatio; unchanged where it already does.
QPalette withReadableSelection(QPalette palette);

}  // namespace Accessibility
