#pragma once

// pellarin-convert's command line: its options, its help and its usage
// errors (exit status 2).
//
// Options may stand anywhere before "--"; a value follows its option as the
// next argument or after "=". --help (-h) and --version win wherever they
// stand, over any usage error. "-" and every argument not starting with "-"
// is an input. PELLARIN_REFRESH_TIMEOUT (seconds) sets the time-outs of
// --refresh; a value that is not a whole number from 1 to 3600 is a usage
// error.

#include "converter.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The data root of --refresh unless --data-root names another.
inline constexpr char DefaultDataRoot[] = PELLARIN_DATA_ROOT;

struct CommandLine {
    convert::Options options;
    std::optional<QString> outDir;     // --out DIR: convert full files into DIR
    std::optional<QString> updateDir;  // --update DIR: apply differences to DIR
    QStringList inputs;
    bool refresh = false;             // --refresh: Japan Post's newest release into the data root
    std::optional<QString> from;      // --from SOURCE: where --refresh takes the zips from
    std::optional<QString> dataRoot;  // --data-root DIR
    bool force = false;               // --force: take a release far smaller than the current one
    int timeoutSeconds = 30;          // PELLARIN_REFRESH_TIMEOUT
};

// The command line of args (the arguments after the program's name), or the
// exit status when it already decided it: 0 after --help or --version, 2
// after a usage error (said on standard error).
std::variant<CommandLine, int> parseCommandLine(const QStringList &args);

// "pellarin-convert: message" on standard error.
void say(const QString &message);
