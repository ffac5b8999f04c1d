#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include "base/trace.h"

namespace lv {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pipe's write end for the handler; -1 while no QuitOnSignals exists. Written by the UI
// thread before the handlers are installed and after they are removed; read by the handler.
std::atomic<int> g_signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free word");

struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnQuitSignal(int number)
{
    const int saved = errno;
    const int fd = g_signalPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe means a quit is on its way already.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

const char* SignalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal";
    }
}

}  // namespace

QuitOnSignals::QuitOnSignals()
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signalPipe.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnSignalByte(); });

    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; the second signal finds the default action back and ends the
    // program, in case the first one cannot reach the event loop.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
}

QuitOnSignals::~QuitOnSignals()
{
    if (m_installed) {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_signalPipe.store(-1);
    delete m_notifier;
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

void QuitOnSignals::OnSignalByte()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        Trace("%s: closing\n", SignalName(byte));
    // As a click on the window's close button: every window is asked to close, then the event
    // loop ends and the program stops its threads in its normal order.
    QCoreApplication::quit();
}

}  // namespace lv
