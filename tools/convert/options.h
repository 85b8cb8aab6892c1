#pragma once

// pellarin-convert's command line: its options, its help and its usage
// errors (exit status 2).
//
// Options may stand anywhere before "--"; a value follows its option as the
// next argument or after "=". --help (-h) and --version win wherever they
// stand, over any usage error. "-" and every argument not starting with "-"
// is an input.

#include "converter.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct CommandLine {
    convert::Options options;
    std::optional<QString> outDir;     // --out DIR: convert full files into DIR
    std::optional<QString> updateDir;  // --update DIR: apply differences to DIR
    QStringList inputs;
};

// The command line of args (the arguments after the program's name), or the
// exit status when it already decided it: 0 after --help or --version, 2
// after a usage error (said on standard error).
std::variant<CommandLine, int> parseCommandLine(const QStringList &args);

// "pellarin-convert: message" on standard error.
void say(const QString &message);
