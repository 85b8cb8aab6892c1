#pragma once

// Japan Post's CSV as text, its encoding recognised by its content: bytes
// that are valid UTF-8 and not all ASCII are read as UTF-8 (an optional BOM
// dropped), else as code page 932; neither is an error. One row a line (LF
// or CR LF); a control character is an error. The JIS X 0208 mapping's
// U+301C U+2016 U+2212 U+00A2 U+00A3 U+00AC U+2014 become their code page
// 932 counterparts.

#include "failure.h"

#include <QByteArray>
#include <QStringList>

namespace convert {

// The input's lines, decoded, the line ends dropped. Throws Failure naming
// `file`.
QStringList decodeLines(const QString &file, const QByteArray &bytes);

}  // namespace convert
