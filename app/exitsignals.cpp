/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the event loop. The handler writes one byte to a
 * non-blocking pipe. A socket notifier on the read end drains the pipe and calls the stored
 * callback.
 */
#include "exitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Both ends stay -1 until installation; the read end doubles as the "already installed" mark.
int pipeFds[2] = {-1, -1};

extern "C" void onExitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe drops the byte instead of stalling the
    // handler.
    [[maybe_unused]] const auto n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}
}  // namespace

void installExitSignals(std::function<void()> onSignal)
{
    // A second call, or a failed pipe2, returns early and leaves the signals' default action in
    // place.
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char buf[64];
        // Every pending byte is drained, so a burst of signals gives one callback.
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {}
        onSignal();
    });

    struct sigaction sa = {};
    sa.sa_handler = onExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
}
