#pragma once

// Postal-number keys, for pellarin-find: a key of 3 to 7 digits, with an
// optional hyphen after the third ("100", "1000001", "100-0001"), looks up
// the records whose number field begins with those digits. The number field
// is compared with its hyphens left out, so "1000001" finds "100-0001".
//
// Postal numbers as people write them are numbers too: a key that starts
// with the postal mark 〒 ("〒100-0001", "〒 １００－０００１"), and a whole
// number in full-width digits as input methods type it ("５３００００１",
// "５３０－０００１", "５３０ー０００１", "５３０‐０００１"). Shorter full-width
// digits ("１００") stay text: they occur in addresses.

#include <QString>
#include <QStringView>

#include <optional>

// The digits of key when it is a postal number. Without wide (the tool's
// own reading of a key): ASCII digits as above, or a key marked with 〒 or
// written whole in full-width digits, which is then read as with wide. With
// wide (-n): also full-width digits and the hyphens and dashes people type
// between them ("１００－０００１"), a leading 〒, blanks and ideographic
// spaces around the key and after the 〒 ignored; 1 and 2 digits are numbers too.
std::optional<QString> numberKeyDigits(QStringView key, bool wide);

// Whether key is marked as a postal number by a leading 〒: such a key that
// numberKeyDigits does not take is a malformed number, not text.
bool hasPostalMark(QStringView key);

// Whether the number field, hyphens left out, begins with digits; on a match
// *length tells how many units of the field that prefix spans (for marking).
bool numberFieldMatches(QStringView field, QStringView digits, qsizetype *length = nullptr);
