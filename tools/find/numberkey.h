#pragma once

// Postal-number keys, for pellarin-find: a key of 3 to 7 digits, with an
// optional hyphen after the third ("100", "1000001", "100-0001"), looks up
// the records whose number field begins with those digits. The number field
// is compared with its hyphens left out, so "1000001" finds "100-0001".

#include <QString>
#include <QStringView>

#include <optional>

// The digits of key when it is a postal number: ASCII digits only (a key the
// tool treats as a number on its own), or, with wide, also full-width digits
// and the hyphens and dashes people type between them ("１００－０００１"),
// blanks and ideographic spaces around the key ignored. With wide, 1 and 2 digits are numbers too.
std::optional<QString> numberKeyDigits(QStringView key, bool wide);

// Whether the number field, hyphens left out, begins with digits; on a match
// *length tells how many units of the field that prefix spans (for marking).
bool numberFieldMatches(QStringView field, QStringView digits, qsizetype *length = nullptr);
