#pragma once

// The command line's two answers: "--help" prints a short usage and
// "--version" the program's version ("pellarin 2.11.40", the form the tools
// print theirs in; the window shows its first two numbers), both on standard
// output. Either works wherever it stands before a "--", the first of them
// wins, and the program then ends with 0 before the desktop is touched, so
// neither needs a display. Every other argument is left as it always was:
// Qt takes its own (-platform, -display, ...) and the rest are ignored.

#include <optional>

// The exit status when the arguments ask for an answer, which is then printed;
// nothing otherwise.
std::optional<int> answerCommandLine(int argc, char *argv[]);
