#pragma once

// The converter's one kind of fault: a Failure names the input, its line
// (0: the input as a whole) and the reason. A run that fails writes nothing.

#include <QString>

namespace convert {

struct Failure {
    QString file;
    qsizetype line = 0;
    QString what;

    // "file:line: what" (or "file: what").
    QString message() const;
};

// "file:line", or the file alone for line 0.
QString place(const QString &file, qsizetype line);

// A character as "U+XXXX".
QString hexCode(char32_t c);

}  // namespace convert
