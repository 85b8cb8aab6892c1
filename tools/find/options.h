#pragma once

// pellarin-find's command line: its options, its help and its usage errors.
//
// Options may stand anywhere before "--"; short ones may be joined ("-nl").
// --help and --version win wherever they stand, over any usage error,
// whichever of them comes first. "-" is an operand (standard input). The
// first operand is the KEY (not with --dump), the others are FILEs; with -a
// the operands are addresses, or with --csv CSV files.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

enum class KeyKind { Auto, Number, Text };
enum class Color { Auto, Always, Never };

// -a and the options that go with it (find/address/command.h says what they do).
struct AddressMode {
    bool on = false;
    bool csv = false;
    QString column;      // --column
    QStringList data;    // --data, each time it is given
    QString output;      // -o, --output
    QStringList operands;
};

struct Options {
    KeyKind kind = KeyKind::Auto;
    bool loose = false;
    bool dump = false;
    Color color = Color::Auto;
    std::optional<QString> key;  // none with --dump
    QStringList files;           // as named; none: the settings' data files
    AddressMode address;
};

// The options of args (the arguments after the program's name), or the
// exit status when the command line already decided it: 0 after --help or
// --version, 2 after a usage error (said on standard error).
std::variant<Options, int> parseOptions(const QStringList &args);

// Says why the command line cannot be used, points to --help, and returns 2.
int usageError(const QString &why);
