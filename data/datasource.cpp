/*
 * Reads a data file's head with readDataHead and takes the text after the first preamble line that
 * starts with the comment marker followed by SourceLabel. Preamble lines are compared as they
 * stand, so a line with leading blanks does not count. dataFileSource ignores the outcome.
 * describeDataSource checks the files in list order and returns the first source found, or else
 * the first file's problem.
 */
#include "datasource.h"
#include "datafile.h"
#include "dataformat.h"

#include <QFile>

namespace {

FileOutcome readSource(const QString &fileName, QString &source)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FileOutcome::CannotRead;
    DataFileContent content;
    const FileOutcome outcome = readDataHead(file.readAll(), content);
    const QString label = QChar(DataFormat::CommentMarker) + QString::fromUtf16(DataFormat::SourceLabel);
    for (const QString &line : std::as_const(content.preamble))
        if (line.startsWith(label)) {
            source = line.mid(label.size());
            break;
        }
    return outcome;
}

}  // namespace

QString dataFileSource(const QString &fileName)
{
    QString source;
    readSource(fileName, source);
    return source;
}

QString describeDataSource(const QStringList &fileNames)
{
    if (fileNames.isEmpty())
        return QStringLiteral("no data files listed");
    QString firstProblem;
    for (const QString &name : fileNames) {
        QString source;
        const FileOutcome outcome = readSource(name, source);
        if (!source.isEmpty())
            return source + QStringLiteral(" (") + name + u')';
        // Only the first file's problem is kept; a file that reads but names no source is reported
        // as "names no source".
        if (firstProblem.isEmpty())
            firstProblem = name + QStringLiteral(": ")
                + (outcome == FileOutcome::Read ? QStringLiteral("names no source") : describeOutcome(outcome));
    }
    return firstProblem;
}
