#pragma once

// Writing data files: the bytes every writer of data files (the converter,
// the tests' fixtures) produces, in the layout of dataformat.h.
//
//   Header
//   ";" + comment       one line per entry of comments
//   "\" + section
//   record              one line per entry of records (number field + own text)
//
// Code page 932, every line ended by CR LF.

#include <QByteArray>
#include <QStringList>
#include <QStringView>

namespace DataFormat {

// The bytes of one data file. Returns an empty array and sets *unencodable to
// the first character that code page 932 lacks, if any (then nothing is
// written); *unencodable is 0 otherwise.
QByteArray dataFileBytes(QStringView section, const QStringList &records, const QStringList &comments = {},
                         char32_t *unencodable = nullptr);

// Whether code page 932 holds c and gives it back unchanged on reading.
bool hasCodePageForm(char32_t c);

// The first character of text that code page 932 lacks, or 0.
char32_t firstUnencodable(QStringView text);

}  // namespace DataFormat
