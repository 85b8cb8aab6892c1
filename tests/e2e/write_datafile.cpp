// write_datafile PATH SECTION COMMENT: writes a data file with the program's
// own writer; the records are the lines of standard input (UTF-8, LF).
// The end-to-end harness makes its fixtures with it. Exit status 1 when a
// text has no code page 932 form or the file cannot be written.

#include "data/datawriter.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: write_datafile PATH SECTION COMMENT < RECORDS\n", stderr);
        return 2;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    QStringList records = QString::fromUtf8(in.readAll()).split(u'\n');
    if (!records.isEmpty() && records.back().isEmpty())
        records.removeLast();
    char32_t bad = 0;
    const QByteArray bytes
        = DataFormat::dataFileBytes(QString::fromUtf8(argv[2]), records, {QString::fromUtf8(argv[3])}, &bad);
    if (bad) {
        std::fprintf(stderr, "write_datafile: U+%04X has no code page 932 form\n", unsigned(bad));
        return 1;
    }
    QFile out(QFile::decodeName(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "write_datafile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
