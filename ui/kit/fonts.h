#pragma once

#include <QFont>

// The program's fonts by the names its windows are designed with. The
// Windows faces are mapped to metric-compatible Linux fonts with Japanese
// glyph forms (installFontSubstitutions).
inline const QString GothicFace = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString TimesFace = QStringLiteral("Times New Roman");

void installFontSubstitutions();
QFont gothicFont(double points, bool bold = false, bool italic = false);
QFont timesFont(double points, bool bold = false, bool italic = false);

class QWidget;

// Where a font is wider than the design's box for its text (the Japanese
// substitutes are, in places, and scaling rounds metrics up), the labels,
// buttons and check boxes inside window grow to their text instead of
// cutting it: to the right, or to the left for right-aligned labels, and
// downwards. Controls whose text fits keep the design's size.
void growToFitTexts(QWidget *window);
