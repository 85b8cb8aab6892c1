#pragma once

// The data-file format in one place: what every reader and writer of data
// files (the loader, the converter, the tests' fixtures) agrees on.
//
//   line 1          exactly Header, untrimmed
//   preamble        ignored, up to the section line
//   section line    the first line whose first non-blank character is
//                   SectionMarker; its text is the line without that character
//   body            records (NumberLength characters of number field, then
//                   the own text), blank lines and CommentMarker lines
//
// Text is code page 932; the program writes CR LF line ends. A file reads
// with CR LF or CR line ends, or, when it holds no CR at all, with LF ones.

#include <QStringView>

namespace DataFormat {

inline constexpr char Header[] = "QUENTAR@V2";
inline constexpr qsizetype HeaderLength = sizeof(Header) - 1;
inline constexpr char16_t SectionMarker = u'\\';
inline constexpr char16_t CommentMarker = u';';
inline constexpr char16_t Blank = u' ';
inline constexpr qsizetype NumberLength = 8;
// A joined line (number field, section text, own text) of this many
// characters or fewer is counted but split into nothing: it cannot be found.
inline constexpr qsizetype ShortestSplit = NumberLength + 1;
// Qt's name for Windows code page 932 (QStringDecoder / QStringEncoder).
inline constexpr char CodePage[] = "windows-31j";
inline constexpr char LineEnd[] = "\r\n";
// The preamble line the converter names a file's origin in (Japan Post's
// files and their release): CommentMarker, SourceLabel, the text.
inline constexpr char16_t SourceLabel[] = u"source: ";

}  // namespace DataFormat

// Removes blanks (U+0020, and nothing else) at both ends: the program's one
// trimming rule, for data-file lines, keys and settings alike.
inline QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == DataFormat::Blank)
        ++b;
    while (e > b && s[e - 1] == DataFormat::Blank)
        --e;
    return s.sliced(b, e - b);
}
