#include "terminaison.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>
#endif

namespace velt {

#ifdef Q_OS_UNIX
namespace {
bool g_arretDemande = false;
int g_signalfd = -1;
bool g_masqueSauve = false;
sigset_t g_masqueOrigine;

sigset_t signauxArret()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

[[noreturn]] void echecEnfant(int tube)
{
    const int code = errno;
    [[maybe_unused]] const auto n = ::write(tube, &code, sizeof code);
    ::_exit(127);
}
}  // namespace

void BloqueSignauxArret()
{
    const sigset_t s = signauxArret();
    sigset_t avant;
    ::pthread_sigmask(SIG_BLOCK, &s, &avant);
    if (!g_masqueSauve) {
        g_masqueOrigine = avant;
        g_masqueSauve = true;
    }
}

void InstalleArretPropre()
{
    if (g_signalfd >= 0) {
        return;
    }
    // Also blocks them here, for a program that could not do it first (the
    // threads it started before keep whatever handler is in place).
    BloqueSignauxArret();
    const sigset_t s = signauxArret();
    g_signalfd = ::signalfd(-1, &s, SFD_NONBLOCK | SFD_CLOEXEC);
    if (g_signalfd < 0) {
        // Nothing could read them: a stop must still end the program.
        ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
        std::fprintf(stderr, "signalfd: %s\n", std::strerror(errno));
        return;
    }
    auto* notificateur = new QSocketNotifier(g_signalfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notificateur, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        signalfd_siginfo info{};
        while (::read(g_signalfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // Once is enough: a second stop while a close asks its question must
        // not run the close again underneath it.
        if (g_arretDemande) {
            return;
        }
        // Read during start-up (a splash window processing events), the quit
        // reaches no running loop: the flag keeps it for the main loop.
        g_arretDemande = true;
        // exit(), not quit(): it ends every running loop, a modal dialog's
        // included, where quit() asks the windows to close first and a window
        // or a dialog that stays open cancels it.
        QCoreApplication::exit(0);
    });
}

bool ArretDemande() { return g_arretDemande; }

bool LanceDetache(const QString& programme, const QStringList& arguments, const QString& dossier)
{
    QString chemin = programme;
    if (!programme.contains(u'/')) {
        chemin = QStandardPaths::findExecutable(programme);
    } else if (QFileInfo(programme).isRelative() && !dossier.isEmpty()) {
        chemin = QDir(dossier).filePath(programme);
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
    // The mask this program was started with, less the stop signals.
    sigset_t masque;
    if (g_masqueSauve) {
        masque = g_masqueOrigine;
    } else {
        ::pthread_sigmask(SIG_SETMASK, nullptr, &masque);
    }
    sigdelset(&masque, SIGTERM);
    sigdelset(&masque, SIGINT);
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = ::_Fork();
    if (pid < 0) {
        ::close(tube[0]);
        ::close(tube[1]);
        return false;
    }
    if (pid == 0) {
        // Intermediate child: a new session, then a grandchild so that the
        // program is never this process's zombie.
        ::setsid();
        const pid_t petitEnfant = ::_Fork();
        if (petitEnfant < 0) {
            echecEnfant(tube[1]);
        }
        if (petitEnfant != 0) {
            ::_exit(0);
        }
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::pthread_sigmask(SIG_SETMASK, &masque, nullptr);
        // The database engine's files (its database, its lock files) are not
        // opened close-on-exec: the program must not hold them after we end.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Standard input from nowhere; the outputs stay ours (the service's log).
        const int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nul >= 0) {
            ::dup2(nul, 0);
        }
        if (!repertoire.isEmpty() && ::chdir(repertoire.constData()) != 0) {
            echecEnfant(tube[1]);
        }
        ::execv(argv[0], argv.data());
        echecEnfant(tube[1]);
    }
    ::close(tube[1]);
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    // The exec closed the pipe without a word when it worked.
    int code = 0;
    ssize_t lu = 0;
    do {
        lu = ::read(tube[0], &code, sizeof code);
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

QString ProgrammeVoisin(const QString& nom, const QString& dossier)
{
    const QString n = nom.trimmed();
    if (n.isEmpty() || QFileInfo(n).isAbsolute()) {
        return n;
    }
    QStringList candidats{n};
#ifndef Q_OS_WIN
    if (n.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        candidats << n.left(n.size() - 4);
    }
#endif
    for (const QString& c : candidats) {
        const QFileInfo f(QDir(dossier).filePath(c));
        if (f.isFile() && f.isExecutable()) {
            return f.absoluteFilePath();
        }
    }
    return n;
}

}  // namespace velt
