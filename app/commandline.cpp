/*
 * Answers the command line before any window or Qt object exists. The first "--help" or
 * "--version" found ahead of a "--" prints its text to standard output and yields exit status 0.
 * Any other command line yields no value, and the caller goes on to start the program.
 */
#include "commandline.h"

#include "version.h"

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] = "Usage: pellarin [--help | --version]\n"
                     "Look up Japanese postal codes in a window: type part of an address, press\n"
                     "Enter, and every record of the listed data files whose address contains it\n"
                     "is shown with its postal number.\n"
                     "\n"
                     "The data files, the options and the window positions are kept in\n"
                     "~/.config/Pellarin/Pellarin.ini (under XDG_CONFIG_HOME when it is set).\n"
                     "Qt's own options (-platform NAME, -display DISPLAY, ...) are accepted too.\n"
                     "\n"
                     "Options:\n"
                     "      --help     show this help and exit\n"
                     "      --version  show the version and exit\n"
                     "\n"
                     "From a shell, pellarin-find searches the same data files. See pellarin(1).\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        // The scan ends at "--", so "pellarin -- --help" starts the window instead of printing the
        // usage.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        // Other arguments, Qt's own included, are passed over rather than rejected, so "-platform
        // xcb --version" still prints the version.
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pellarin %d.%d.%d\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                        PELLARIN_VERSION_REVISION);
            return 0;
        }
    }
    // No answer was asked for; main goes on to build the application.
    return std::nullopt;
}
