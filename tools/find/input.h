#pragma once

// Reading pellarin-find's FILEs: each file's bytes whole, into one buffer
// that keeps its room from file to file. Standard input ("-") and pipes stop
// with an error past InputLimit bytes, so an endless pipe cannot exhaust
// memory.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The most that standard input or a pipe may hold: 256 MiB.
inline constexpr qsizetype InputLimit = qsizetype(256) << 20;

// Reads the FILE `name` ("-": standard input) into bytes; the reason it has
// none, in the system's words where the system gave one, or an empty text.
QString readInput(const QString &name, QByteArray &bytes);

// The system's words for an errno value.
QString systemError(int error);

// The data files of the user's settings, in load order, read through the
// window's settings store.
QStringList settingsFiles();
