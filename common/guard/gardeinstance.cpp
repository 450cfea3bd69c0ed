/*
 * Keeps one running instance per application name with a lock file, and passes requests from a
 * later start over a local socket. The instance that takes and keeps the lock starts listening;
 * one that finds it held sends its text lines and reports the other instance. The lines arrive in
 * lireConnexion, which turns them into signals. Taking the lock comes before touching the socket
 * file, since only the lock holder may remove it.
 */
#include "gardeinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace velt {

namespace {
// Applies separately to connecting and to writing, so a hand-over can hold up a start for about
// 3000 ms.
constexpr int kAttenteMs = 1500;

QString utilisateur()
{
    QString nom = qEnvironmentVariable("USER");
    if (nom.isEmpty()) {
        nom = qEnvironmentVariable("USERNAME");
    }
    return nom;
}
}  // namespace

GardeInstance::GardeInstance(QObject* parent) : QObject(parent) {}

// Defined here because unique_ptr needs the complete QLockFile type to destroy it. Destroying
// m_verrou also releases the lock.
GardeInstance::~GardeInstance() = default;

// For user "u1" and scope "t1" the folder is "velt-u1-t1" under the temporary path. Both instances
// must see the same variables to meet.
QString GardeInstance::dossierVerrous()
{
    QString dossier = QDir::tempPath() + QStringLiteral("/velt-") + utilisateur();
    const QString portee = qEnvironmentVariable("VELT_GUARD_SCOPE");
    if (!portee.isEmpty()) {
        dossier += u'-' + portee;
    }
    // QLockFile does not create missing folders. A failure here shows up later as a lock error
    // other than LockFailedError.
    QDir().mkpath(dossier);
    return dossier;
}

QString GardeInstance::cheminVerrou(const QString& nomApplication)
{
    return dossierVerrous() + QStringLiteral("/MUTEX_") + nomApplication;
}

bool GardeInstance::autreInstanceActive(const QString& nomApplication)
{
    QLockFile sonde(cheminVerrou(nomApplication) + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a lock held for hours by a running program still counts as
    // held.
    sonde.setStaleLockTime(0);
    if (sonde.tryLock(0)) {
        sonde.unlock();
        return false;
    }
    // Other errors, such as an unwritable folder, count as no other instance.
    return sonde.error() == QLockFile::LockFailedError;
}

bool GardeInstance::VerifieInstanceUnique(const QString& nomApplication, bool amenerAuPremierPlan,
                                          const QString& texteParametre, bool garderVerrou)
{
    // A lock left by a process that died is taken over at once (the holder's pid
    // is checked); the stale time only matters for a process on another host.
    auto verrou = std::make_unique<QLockFile>(cheminVerrou(nomApplication) + QStringLiteral(".lock"));
    verrou->setStaleLockTime(0);
    if (verrou->tryLock(0)) {
        // When the lock is not kept, the local pointer releases it on return and no socket is
        // opened, so the call is only a test.
        if (garderVerrou) {
            m_verrou = std::move(verrou);
            ecoute(nomApplication);
        }
        return false;
    }
    if (verrou->error() != QLockFile::LockFailedError) {
        // The lock folder cannot be written: running unguarded beats not running.
        return false;
    }
    // Stays false when nothing was to be sent; envoie is not called then.
    m_echangeEchoue = (amenerAuPremierPlan || !texteParametre.isEmpty()) &&
                      !envoie(nomApplication, amenerAuPremierPlan, texteParametre);
    return true;
}

void GardeInstance::ecoute(const QString& nomApplication)
{
    const QString nom = cheminVerrou(nomApplication) + QStringLiteral(".sock");
    m_serveur = new QLocalServer(this);
    m_serveur->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file already there was left by a dead process.
    QLocalServer::removeServer(nom);
    // Without a socket the lock still keeps later starts out; only their hand-over fails.
    if (!m_serveur->listen(nom)) {
        return;
    }
    connect(m_serveur, &QLocalServer::newConnection, this, &GardeInstance::lireConnexion);
}

void GardeInstance::lireConnexion()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_serveur->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Complete lines only: a partial one waits for the next readyRead. "PARAM a:b" gives
            // "a:b", the prefix being 6 characters long.
            while (socket->canReadLine()) {
                const QString ligne = QString::fromUtf8(socket->readLine()).trimmed();
                if (ligne == QStringLiteral("PREMIER_PLAN")) {
                    Q_EMIT premierPlanDemande();
                } else if (ligne.startsWith(QStringLiteral("PARAM "))) {
                    Q_EMIT parametreRecu(ligne.mid(6));
                }
            }
        });
    }
}

bool GardeInstance::envoie(const QString& nomApplication, bool amenerAuPremierPlan, const QString& texteParametre)
{
    QLocalSocket socket;
    socket.connectToServer(cheminVerrou(nomApplication) + QStringLiteral(".sock"));
    if (!socket.waitForConnected(kAttenteMs)) {
        return false;
    }
    QByteArray message;
    if (!texteParametre.isEmpty()) {
        // Newlines separate the messages, so those inside the text become spaces. This line goes
        // first, so the parameter is announced before the request to come forward.
        message += "PARAM " + texteParametre.toUtf8().replace('\n', ' ') + '\n';
    }
    if (amenerAuPremierPlan) {
        message += "PREMIER_PLAN\n";
    }
    socket.write(message);
    // True means bytes were written, not that the other instance has acted on them.
    const bool ok = socket.waitForBytesWritten(kAttenteMs);
    socket.disconnectFromServer();
    return ok;
}

}  // namespace velt
