/*
 * Formats a Failure as its place and reason, leaving the line out when it is 0, and writes
 * characters as U+ followed by four or more hexadecimal digits.
 */
#include "failure.h"

namespace convert {

QString Failure::message() const
{
    return place(file, line) + QStringLiteral(": ") + what;
}

QString place(const QString &file, qsizetype line)
{
    return line > 0 ? file + u':' + QString::number(line) : file;
}

QString hexCode(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

}  // namespace convert
