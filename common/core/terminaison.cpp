#include "terminaison.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <vector>
#endif

namespace velt {

#ifdef Q_OS_UNIX
namespace {
bool g_arretDemande = false;
int g_signalfd = -1;

sigset_t signauxArret()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}
}  // namespace

void BloqueSignauxArret()
{
    const sigset_t s = signauxArret();
    ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void InstalleArretPropre()
{
    if (g_signalfd >= 0) {
        return;
    }
    // Also blocks them here, for a program that could not do it first (the
    // threads it started before keep the default action).
    BloqueSignauxArret();
    const sigset_t s = signauxArret();
    g_signalfd = ::signalfd(-1, &s, SFD_NONBLOCK | SFD_CLOEXEC);
    if (g_signalfd < 0) {
        return;
    }
    auto* notificateur = new QSocketNotifier(g_signalfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notificateur, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        signalfd_siginfo info{};
        while (::read(g_signalfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // Read during start-up (a splash window processing events), the quit
        // reaches no running loop: the flag keeps it for the main loop.
        g_arretDemande = true;
        QCoreApplication::quit();
    });
}

bool ArretDemande() { return g_arretDemande; }

bool LanceDetache(const QString& programme, const QStringList& arguments, const QString& dossier)
{
    QString chemin = programme;
    if (!programme.contains(u'/')) {
        chemin = QStandardPaths::findExecutable(programme);
    }
    if (chemin.isEmpty() || !QFileInfo(chemin).isExecutable()) {
        return false;
    }
    chemin = QFileInfo(chemin).absoluteFilePath();
    // Everything the child needs is prepared before fork: only async-signal-safe
    // calls run between fork and exec.
    std::vector<QByteArray> textes;
    textes.push_back(QFile::encodeName(chemin));
    for (const QString& a : arguments) {
        textes.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& t : textes) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    const QByteArray repertoire = QFile::encodeName(dossier);
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(tube[0]);
        ::close(tube[1]);
        return false;
    }
    if (pid == 0) {
        // Intermediate child: a new session, then a grandchild so that the
        // program is never this process's zombie.
        ::setsid();
        if (::fork() != 0) {
            ::_exit(0);
        }
        const sigset_t s = signauxArret();
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
        const int nul = ::open("/dev/null", O_RDWR);
        if (nul >= 0) {
            ::dup2(nul, 0);
            ::dup2(nul, 1);
            ::dup2(nul, 2);
        }
        if (!repertoire.isEmpty() && ::chdir(repertoire.constData()) != 0) {
            const char echec = 1;
            [[maybe_unused]] const auto n = ::write(tube[1], &echec, 1);
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        const char echec = 1;
        [[maybe_unused]] const auto n = ::write(tube[1], &echec, 1);
        ::_exit(127);
    }
    ::close(tube[1]);
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    // The exec closed the pipe without a byte when it worked.
    char echec = 0;
    ssize_t lu = 0;
    do {
        lu = ::read(tube[0], &echec, 1);
    } while (lu < 0 && errno == EINTR);
    ::close(tube[0]);
    return lu == 0;
}
#else
void BloqueSignauxArret() {}
void InstalleArretPropre() {}
bool ArretDemande() { return false; }
bool LanceDetache(const QString& programme, const QStringList& arguments, const QString& dossier)
{
    return QProcess::startDetached(programme, arguments, dossier);
}
#endif

}  // namespace velt
