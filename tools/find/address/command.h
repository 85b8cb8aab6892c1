#pragma once

// pellarin-find -a: addresses to postal codes, from the command line.
//
//   pellarin-find -a [ADDRESS...]            each ADDRESS, or each line of standard input
//                                            (with none, or for an ADDRESS of -)
//   pellarin-find -a --csv [FILE...]         a spreadsheet's list, a code column put in
//
// Output: one line per address, in order: the code ("NNN-NNNN"), or every
// candidate joined by ",", or nothing; a TAB; the address exactly as given.
// Exit status: 0 when every address got exactly one code, 1 when any got
// none or several, 2 on any error. An empty line is answered with an empty
// line's answer and counts neither way.
//
// Lines of standard input (UTF-8; a BOM on the first is dropped; CR LF or
// LF) are answered as they come: the output is written out whenever the
// input has nothing more at hand, so the first answer comes before the
// input ends; on a large file it goes out in large writes.
//
// --csv: RFC 4180 records (csv.h), UTF-8 with or without a BOM, or
// Shift-JIS (code page 932) as spreadsheets save it; which one is told from
// the first 64 KiB (a BOM, else valid UTF-8, else Shift-JIS). The output keeps
// the encoding, the BOM, each record's line end and its fields as written,
// and puts the code in a new field after the address column (--column: a
// number from 1, or a header's name; several joined by commas are one
// address, the code after the last). Without --column the header 住所 or
// 所在地 (or "address") names it. The first record is a header when
// --column names a header, or when its address field gets no code and holds
// no digit; the new field's header is 郵便番号. A record short of the
// address column gets empty fields up to it.
//
// Errors name the input and line: bytes that are not UTF-8 (or not the
// CSV's encoding), a NUL byte, a line or record longer than 1 MiB, a CSV
// quote not closed; the rest of the input is not read, and the status is 2.
// With -o FILE the output goes to a temporary file beside FILE that takes
// its name only when all went well: after an error FILE is untouched.
//
// Data files: --data FILE or DIR (again for more; a DIR's *.qnr files),
// else the data files of Pellarin's settings (a listed file that cannot be
// read is named and skipped). Offices' files add nothing: an office's code
// is its own.
//
// When standard error is a terminal, a count of the addresses done stands
// there while a long run goes on (once it has taken a quarter of a second,
// renewed as often), and then a summary: how many got one code, several,
// none.

#include <QString>
#include <QStringList>

namespace address {

struct Options {
    QStringList operands;     // addresses, or with csv the CSV files ("-" standard input)
    bool csv = false;
    QString column;           // --column
    QStringList data;         // --data
    QStringList settingsData;  // the settings' data files, used when data is empty
    QString output;           // -o
};

// Runs pellarin-find -a; the exit status.
int run(const Options &options);

}  // namespace address
