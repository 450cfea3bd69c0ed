#include "terminaison.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#endif

namespace velt {

#ifdef Q_OS_UNIX
namespace {
int g_tube[2] = {-1, -1};
std::atomic_flag g_signale = ATOMIC_FLAG_INIT;

void surSignal(int /*signal*/)
{
    // Only async-signal-safe work here: the event loop does the rest. One byte
    // is all it needs; the database client library chains its own handler to
    // ours and may call it again and again while it shuts down, and a handler
    // that blocked on a full socket would hang the program for good.
    if (g_signale.test_and_set()) {
        return;
    }
    const int erreur = errno;
    const char octet = 1;
    [[maybe_unused]] const auto n = ::write(g_tube[0], &octet, 1);
    errno = erreur;
}
}  // namespace

void InstalleArretPropre()
{
    if (g_tube[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_tube) != 0) {
        return;
    }
    ::fcntl(g_tube[0], F_SETFL, ::fcntl(g_tube[0], F_GETFL) | O_NONBLOCK);
    auto* notificateur = new QSocketNotifier(g_tube[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notificateur, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char octet = 0;
        [[maybe_unused]] const auto n = ::read(g_tube[1], &octet, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = surSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
#else
void InstalleArretPropre() {}
#endif

}  // namespace velt
