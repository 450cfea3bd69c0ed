/*
 * Serves FTP clients over passive data connections, all on the Qt event loop and without a
 * blocking wait. The server object filters and counts new connections by address, then hands each
 * accepted socket to a session object that it owns. A session buffers control bytes, cuts them
 * into commands and answers them. For a transfer it needs both a command and a data connection,
 * which may come in either order; whichever comes second starts it. When the control connection
 * drops, the session cleans up its data side and asks the server, through a queued call, to
 * destroy it.
 */
#include "serveurftp.h"

#include "commandeftp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace velt::services {

namespace {

const QString kDossierAdmis = QStringLiteral("c:\\virtuel\\terminal");

// The C locale keeps month names in English whatever the system language. The size is
// right-aligned on ten columns, so 1234 is preceded by six padding spaces. The date and name go in
// through one two-argument arg call, so a file name that itself contains %2 is not substituted
// again.
QString LigneListe(const QFileInfo& f)
{
    const QString date = QLocale::c().toString(f.lastModified(), QStringLiteral("MMM dd hh:mm"));
    return QStringLiteral("-rw-rw-rw-   1 ftp      ftp      %1 %2 %3\r\n").arg(f.size(), 10).arg(date, f.fileName());
}

}  // namespace

QHostAddress SansPrefixeV6(const QHostAddress& adresse)
{
    bool v4 = false;
    const quint32 a = adresse.toIPv4Address(&v4);
    return v4 ? QHostAddress(a) : adresse;
}

// One client: its control connection, its login, its data connection.
class SessionFtp : public QObject {
public:
    SessionFtp(TServeurFtp& serveur, QTcpSocket* controle) : m_serveur(serveur), m_controle(controle)
    {
        // The socket came from the listening server as its child; from here it lives and dies with
        // the session.
        m_controle->setParent(this);
        m_client = SansPrefixeV6(controle->peerAddress());
        m_inactivite.setSingleShot(true);
        m_inactivite.setInterval(m_serveur.DelaiInactiviteMs);
        connect(&m_inactivite, &QTimer::timeout, this, [this] {
            repond(QStringLiteral("421 Délai d'inactivité dépassé"));
            // disconnectFromHost sends what is still queued before closing, so the client gets the
            // 421. The disconnected signal then leads to fin().
            m_controle->disconnectFromHost();
        });
        m_inactivite.start();
        // A NOOP keeps a session alive, not a session that never logs in.
        m_connexion.setSingleShot(true);
        m_connexion.setInterval(m_serveur.DelaiConnexionMs);
        connect(&m_connexion, &QTimer::timeout, this, [this] {
            if (!m_connecte) {
                repond(QStringLiteral("421 Délai de connexion dépassé"));
                m_controle->disconnectFromHost();
            }
        });
        // Started once and not restarted by incoming data, unlike m_inactivite. If login has
        // succeeded when it fires, it does nothing.
        m_connexion.start();
        connect(m_controle, &QTcpSocket::readyRead, this, &SessionFtp::lit);
        connect(m_controle, &QTcpSocket::disconnected, this, [this] { fin(); });
        trace(QStringLiteral("FTP - client connecté"));
        repond(m_serveur.Banniere);
    }

private:
    enum class Transfert { Aucun, Liste, Noms, Lecture, Ecriture };

    // The trace callback is optional; without it nothing is journalled.
    void trace(const QString& ligne)
    {
        if (m_serveur.trace) {
            m_serveur.trace(m_client, ligne);
        }
    }
    // Adds the line ending itself, so callers pass text without a final CRLF. A multi-line answer
    // such as the FEAT one carries its inner line breaks.
    void repond(const QString& reponse)
    {
        trace(QStringLiteral("FTP > ") + reponse);
        m_controle->write(reponse.toUtf8() + "\r\n");
    }
    // Runs once: m_fini turns a second call into a no-op and also stops the reading loop in lit().
    // An upload still under way is dropped with its temporary file by fermeDonnees().
    void fin()
    {
        if (m_fini) {
            return;
        }
        m_fini = true;
        fermeDonnees();
        trace(QStringLiteral("FTP - client déconnecté"));
        // Deleted from the event loop: this may run inside one of its own slots.
        QMetaObject::invokeMethod(
            &m_serveur, [s = &m_serveur, moi = this] { s->termine(moi); }, Qt::QueuedConnection);
    }

public:
    QHostAddress client() const { return m_client; }

private:
    // TCP does not keep command boundaries, so bytes pile up in m_tampon and the loop takes out as
    // many whole commands as it holds. With "USER terminal" and "NOOP", each ended by CRLF, the
    // first turn removes 15 bytes and the second 6. An unfinished line stays for the next
    // readyRead.
    void lit()
    {
        // Any received byte restarts the inactivity delay, even one that does not complete a
        // command.
        m_inactivite.start();
        m_tampon += m_controle->readAll();
        while (!m_tampon.isEmpty() && !m_fini && !m_quitte) {
            const LectureFtp l = LitCommandeFtp(m_tampon);
            if (l.statut == StatutLecture::Incomplete) {
                return;
            }
            if (l.consomme == 0) {
                // A line that never ends: nothing more can be read from this client.
                repond(QStringLiteral("500 Ligne trop longue"));
                m_controle->disconnectFromHost();
                return;
            }
            // Removed before the command runs, and for unreadable lines too; otherwise the loop
            // would read the same line for ever.
            m_tampon.remove(0, l.consomme);
            if (l.statut == StatutLecture::Mauvaise) {
                trace(QStringLiteral("FTP < (commande illisible)"));
                repond(QStringLiteral("500 Commande invalide"));
                continue;
            }
            const CommandeFtp& c = l.commande;
            // The journal gets the command before its answer, and the argument of PASS is masked
            // so that no password is written there.
            trace(QStringLiteral("FTP < ") + QString::fromLatin1(c.verbe) + QLatin1Char(' ') +
                  (c.verbe == "PASS" ? QStringLiteral("********") : c.parametre));
            execute(c);
        }
    }

    QString dossier() const { return m_serveur.DossierTravail; }

    // A name of the working folder itself: no symbolic link, whose target could
    // be anywhere, and nothing that resolves outside the folder.
    bool dansLeDossier(const QString& nom) const
    {
        // Three tests: the parent folder of the joined path must be the working folder, the entry
        // must not be a link, and an existing entry must still be in the folder once its path is
        // resolved. A name that does not exist yet passes, since an upload needs one; callers that
        // read check existence themselves.
        const QDir d(dossier());
        const QFileInfo f(d.filePath(nom));
        if (f.absolutePath() != d.absolutePath() || f.isSymLink()) {
            return false;
        }
        return !f.exists() || QFileInfo(f.canonicalFilePath()).absolutePath() == d.canonicalPath();
    }

    // The order of the tests matters: commands handled before the m_connecte test work without
    // login, those after it do not. Each path sends its answer at once, except the transfer
    // commands, whose final answer comes when the transfer ends.
    void execute(const CommandeFtp& c)
    {
        const QByteArray& v = c.verbe;
        if (v == "QUIT") {
            // Nothing sent after it runs.
            m_quitte = true;
            repond(QStringLiteral("221 Au revoir"));
            m_controle->disconnectFromHost();
            return;
        }
        if (v == "USER") {
            // A new USER drops an earlier login, so PASS has to follow again even for the same
            // account.
            m_connecte = false;
            m_utilisateur = c.parametre.compare(QStringLiteral("terminal"), Qt::CaseInsensitive) == 0;
            repond(m_utilisateur ? QStringLiteral("331 Mot de passe requis")
                                 : QStringLiteral("530 Utilisateur refusé"));
            return;
        }
        if (v == "PASS") {
            // Login needs an accepted USER first and an address that the callback admits; the
            // argument of PASS plays no part. With no callback set, the result is false.
            m_connecte = m_utilisateur && m_serveur.adresseAutorisee && m_serveur.adresseAutorisee(m_client);
            repond(m_connecte ? QStringLiteral("230 Connecté") : QStringLiteral("530 Connexion refusée"));
            return;
        }
        if (v == "NOOP") {
            repond(QStringLiteral("200 OK"));
            return;
        }
        if (v == "SYST") {
            repond(QStringLiteral("215 UNIX Type: L8"));
            return;
        }
        if (v == "FEAT") {
            repond(QStringLiteral("211-Extensions\r\n EPSV\r\n PASV\r\n SIZE\r\n UTF8\r\n211 Fin"));
            return;
        }
        if (!m_connecte) {
            repond(QStringLiteral("530 Non connecté"));
            return;
        }
        const bool donnees = v == "PASV" || v == "EPSV" || v == "LIST" || v == "NLST" || v == "RETR" || v == "STOR";
        // One data transfer at a time: a client that never reads its downloads
        // cannot pile them up in this process.
        if (donnees && (m_envoi != nullptr || m_fichier)) {
            repond(QStringLiteral("425 Transfert en cours"));
            return;
        }
        if (v == "PWD" || v == "XPWD") {
            // m_courant is a label shown to the client. File operations use DossierTravail
            // whatever it says.
            repond(QStringLiteral("257 \"%1\"").arg(m_courant));
        } else if (v == "CWD" || v == "CDUP") {
            changeDossier(v == "CDUP" ? QStringLiteral("..") : c.parametre);
        } else if (v == "TYPE" || v == "MODE" || v == "STRU" || v == "OPTS") {
            repond(QStringLiteral("200 OK"));
        } else if (v == "PASV" || v == "EPSV") {
            passif(v == "EPSV");
        } else if (v == "PORT" || v == "EPRT") {
            repond(QStringLiteral("502 Mode actif non disponible, utiliser PASV"));
        } else if (v == "LIST" || v == "NLST") {
            prepare(v == "LIST" ? Transfert::Liste : Transfert::Noms, {});
        } else if (v == "RETR" || v == "STOR") {
            // The path part of the argument is dropped, so "../x" means x in the working folder.
            // An argument such as ".." leaves no name and is refused with 553.
            const QString nom = NomFichierFtp(c.parametre);
            if (nom.isEmpty() || !dansLeDossier(nom)) {
                repond(QStringLiteral("553 Nom de fichier refusé"));
                return;
            }
            // Checked here so that a missing file, or a folder, is refused before any data
            // connection is used.
            if (v == "RETR" && !QFileInfo(QDir(dossier()).filePath(nom)).isFile()) {
                repond(QStringLiteral("550 Fichier introuvable"));
                return;
            }
            prepare(v == "RETR" ? Transfert::Lecture : Transfert::Ecriture, nom);
        } else if (v == "SIZE") {
            const QString nom = NomFichierFtp(c.parametre);
            // With an empty name this path is the working folder itself, hence the isEmpty test
            // that comes first in the condition below.
            const QFileInfo f(QDir(dossier()).filePath(nom));
            repond(!nom.isEmpty() && dansLeDossier(nom) && f.isFile() ? QStringLiteral("213 %1").arg(f.size())
                                                                      : QStringLiteral("550 Fichier introuvable"));
        } else if (v == "DELE") {
            const QString nom = NomFichierFtp(c.parametre);
            repond(!nom.isEmpty() && QFile::remove(QDir(dossier()).filePath(nom))
                       ? QStringLiteral("250 Fichier supprimé")
                       : QStringLiteral("550 Suppression impossible"));
        } else {
            repond(QStringLiteral("502 Commande non disponible"));
        }
    }

    // A target starting with a slash or a backslash replaces the current path; another is appended
    // to it, with a separator only if one is lacking. From "/", "autre" gives "/autre", which
    // lacks the admitted folder text and gets 550, leaving m_courant as it was.
    void changeDossier(const QString& cible)
    {
        QString resultat =
            cible.startsWith(QLatin1Char('/')) || cible.startsWith(QLatin1Char('\\'))
                ? cible
                : m_courant + (m_courant.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + cible;
        resultat = QDir::cleanPath(resultat);
        if (!resultat.contains(kDossierAdmis, Qt::CaseInsensitive)) {
            repond(QStringLiteral("550 Dossier refusé"));
            return;
        }
        m_courant = resultat;
        repond(QStringLiteral("250 OK"));
    }

    void passif(bool etendu)
    {
        // A new passive request replaces the previous one: the old listener and a data connection
        // not yet handed to a send are dropped.
        fermeDonnees();
        m_passif = std::make_unique<QTcpServer>();
        // A dual-stack server sees IPv4 clients through mapped addresses: the
        // data port listens, and is announced, as plain IPv4.
        const QHostAddress locale = SansPrefixeV6(m_controle->localAddress());
        // The 227 answer can only carry four IPv4 address bytes, so over IPv6 the client is sent
        // to EPSV, whose answer gives just the port.
        if (!etendu && locale.protocol() != QAbstractSocket::IPv4Protocol) {
            repond(QStringLiteral("425 Utiliser EPSV en IPv6"));
            return;
        }
        bool ok = false;
        // Tries the ports in order until one is free. With the defaults, 16384 and 100, the range
        // is 16384 to 16483; ports held by other sessions simply fail to listen.
        for (int i = 0; i < m_serveur.NbPortsPassifs && !ok; ++i) {
            ok = m_passif->listen(locale, static_cast<quint16>(m_serveur.PortPassifDebut + i));
        }
        if (!ok) {
            m_passif.reset();
            repond(QStringLiteral("425 Aucun port de données libre"));
            return;
        }
        connect(m_passif.get(), &QTcpServer::newConnection, this, &SessionFtp::donneesConnectees);
        const quint16 p = m_passif->serverPort();
        if (etendu) {
            repond(QStringLiteral("229 Mode passif étendu (|||%1|)").arg(p));
            return;
        }
        quint32 ip = locale.toIPv4Address();
        repond(QStringLiteral("227 Mode passif (%1,%2,%3,%4,%5,%6)")
                   .arg(ip >> 24)
                   .arg((ip >> 16) & 0xFF)
                   .arg((ip >> 8) & 0xFF)
                   .arg(ip & 0xFF)
                   .arg(p >> 8)
                   .arg(p & 0xFF));
    }

    void donneesConnectees()
    {
        QTcpSocket* s = m_passif->nextPendingConnection();
        // Only the client of this session may open its data connection.
        const QHostAddress pair = SansPrefixeV6(s->peerAddress());
        // A refused connection leaves the listener open, so the session's own client can still
        // connect after it.
        if (m_donnees != nullptr || pair != m_client) {
            s->abort();
            s->deleteLater();
            return;
        }
        m_donnees = s;
        // The socket is born a child of the listener. Without the new parent, resetting m_passif
        // would delete it in the middle of a transfer.
        m_donnees->setParent(this);
        // Bytes nobody reads yet stay with the sender, not in this process.
        m_donnees->setReadBufferSize(64 * 1024);
        // One data connection is enough for a passive request, and the port becomes free for other
        // sessions.
        m_passif->close();
        // The command came before the connection and was waiting for it.
        if (m_transfert != Transfert::Aucun) {
            demarreTransfert();
        }
    }

    // Records the transfer, then starts it if the data connection is already there; otherwise
    // donneesConnectees() starts it on arrival. With neither a listener nor a connection, nothing
    // could ever start it, hence the 425.
    void prepare(Transfert t, const QString& nom)
    {
        if (!m_passif && m_donnees == nullptr) {
            repond(QStringLiteral("425 Utiliser PASV d'abord"));
            return;
        }
        m_transfert = t;
        m_nom = nom;
        if (m_donnees != nullptr) {
            demarreTransfert();
        }
    }

    void demarreTransfert()
    {
        const Transfert t = m_transfert;
        // Cleared before the work begins, so that a later data connection does not start the same
        // transfer again.
        m_transfert = Transfert::Aucun;
        // A guarded pointer: the delayed download below can outlive the socket, and this then
        // reads as null instead of dangling.
        QPointer<QTcpSocket> donnees(m_donnees);
        switch (t) {
            case Transfert::Liste:
            case Transfert::Noms: {
                repond(QStringLiteral("150 Liste"));
                QByteArray liste;
                const QFileInfoList fichiers = QDir(dossier()).entryInfoList(QDir::Files, QDir::Name);
                for (const QFileInfo& f : fichiers) {
                    liste += (t == Transfert::Liste ? LigneListe(f) : f.fileName() + QStringLiteral("\r\n")).toUtf8();
                }
                if (t == Transfert::Liste) {
                    liste += "drwxrwxrwx   1 ftp      ftp            0 Apr 30 19:00 c:\\virtuel\\terminal\r\n";
                }
                envoieEtFerme(liste);
                break;
            }
            case Transfert::Lecture: {
                repond(QStringLiteral("150 Envoi de ") + m_nom);
                // Acts only while the socket is still m_donnees. Once prendEnvoi() has taken it
                // over, this handler finds another value and stays silent, so the end of the send
                // is not answered twice.
                connect(donnees, &QTcpSocket::disconnected, this, [this, donnees] {
                    // The client went away during the pause: the transfer did not happen.
                    if (donnees == m_donnees) {
                        m_donnees = nullptr;
                        donnees->deleteLater();
                        repond(QStringLiteral("426 Connexion de données fermée, transfert annulé"));
                    }
                });
                // The name is copied because m_nom may change during the pause. If the connection
                // was closed or replaced meanwhile, the callback does nothing.
                QTimer::singleShot(m_serveur.DelaiTelechargementMs, this, [this, donnees, nom = m_nom] {
                    if (donnees == nullptr || donnees != m_donnees) {
                        return;
                    }
                    trace(QStringLiteral("Attente ftp"));
                    auto f = std::make_shared<QFile>(QDir(dossier()).filePath(nom));
                    // The name is checked again because the folder's content may have changed
                    // since RETR was accepted.
                    if (!dansLeDossier(nom) || !f->open(QIODevice::ReadOnly)) {
                        fermeDonnees();
                        repond(QStringLiteral("550 Lecture impossible"));
                        return;
                    }
                    envoieFichier(f);
                });
                break;
            }
            case Transfert::Ecriture: {
                // Each session its own temporary file, created new (an entry of
                // that name, a link above all, is never written through); the
                // complete file takes the name.
                m_fichier = std::make_unique<QFile>(QDir(dossier()).filePath(
                    QStringLiteral(".%1.%2.part").arg(m_nom).arg(reinterpret_cast<quintptr>(this), 0, 16)));
                if (!QDir().mkpath(dossier()) || !m_fichier->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                    // Reset before fermeDonnees(), which deletes the file that m_fichier names.
                    // When the open failed because that name already existed, the entry is not
                    // this session's to delete.
                    m_fichier.reset();
                    fermeDonnees();
                    repond(QStringLiteral("553 Ecriture impossible"));
                    return;
                }
                m_recu = 0;
                repond(QStringLiteral("150 Réception de ") + m_nom);
                connect(m_donnees, &QTcpSocket::readyRead, this, &SessionFtp::recoit);
                connect(m_donnees, &QTcpSocket::disconnected, this, &SessionFtp::receptionTerminee);
                // Bytes that came in before STOR raised their readyRead before the slot was
                // connected, so they are fetched by hand.
                recoit();
                // Likewise, a client may have sent everything and closed before STOR was handled,
                // in which case the disconnected signal has already passed. m_donnees is null here
                // if recoit() has just refused an oversized file.
                if (m_donnees != nullptr && m_donnees->state() != QAbstractSocket::ConnectedState) {
                    receptionTerminee();
                }
                break;
            }
            case Transfert::Aucun:
                break;
        }
    }

    // The data connection handed over to a send: answered once it closes.
    QTcpSocket* prendEnvoi()
    {
        QTcpSocket* d = m_donnees;
        // Out of m_donnees, the socket is no longer touched by fermeDonnees(). m_envoi keeps the
        // session marked busy until the socket is deleted.
        m_donnees = nullptr;
        m_envoi = d;
        connect(d, &QTcpSocket::disconnected, this, [this, d] {
            d->deleteLater();
            repond(QStringLiteral("226 Transfert terminé"));
        });
        return d;
    }

    void envoieEtFerme(const QByteArray& octets)
    {
        QTcpSocket* d = prendEnvoi();
        d->write(octets);
        // Closes only after the queued bytes have gone. The closing is what tells the client that
        // the list is complete, even an empty one.
        d->disconnectFromHost();
    }

    // A file sent as the client reads it: never more than a few blocks in memory.
    void envoieFichier(const std::shared_ptr<QFile>& fichier)
    {
        static constexpr qint64 kBloc = 64 * 1024;
        static constexpr qint64 kEnAttenteMax = 4 * kBloc;
        QTcpSocket* d = prendEnvoi();
        // Fills the socket's queue up to 256 KiB, in blocks of 64 KiB, and runs again each time
        // bytes leave. A file of 100000 bytes goes in the first call, as blocks of 65536 and
        // 34464. Each copy of the lambda shares the QFile, which keeps it alive between calls.
        const auto suite = [d, fichier] {
            if (d->state() != QAbstractSocket::ConnectedState || !fichier->isOpen()) {
                return;
            }
            while (d->bytesToWrite() < kEnAttenteMax && !fichier->atEnd()) {
                d->write(fichier->read(kBloc));
            }
            if (fichier->atEnd()) {
                // The closed file marks the end: the bytesWritten signals that still follow stop
                // at the isOpen test above.
                fichier->close();
                d->disconnectFromHost();
            }
        };
        connect(d, &QTcpSocket::bytesWritten, this, suite);
        suite();
    }

    void recoit()
    {
        if (m_donnees == nullptr || !m_fichier) {
            return;
        }
        const QByteArray octets = m_donnees->readAll();
        m_recu += octets.size();
        // Counted before writing, so the block that passes the limit does not reach the disk. A
        // file of exactly TailleMax bytes is accepted.
        if (m_recu > m_serveur.TailleMax) {
            // The connection is then closed by fermeDonnees(), which cuts its signals first, so
            // receptionTerminee() does not follow this refusal.
            m_fichier->remove();
            m_fichier.reset();
            fermeDonnees();
            repond(QStringLiteral("552 Fichier trop grand (%1 octets au plus)").arg(m_serveur.TailleMax));
            return;
        }
        m_fichier->write(octets);
    }

    void receptionTerminee()
    {
        // No file means the upload was already finished or refused, so a second call has no
        // effect.
        if (!m_fichier) {
            return;
        }
        // Takes the last bytes still in the socket. They may pass the size limit, in which case
        // recoit() has answered and dropped the file, hence the second test.
        recoit();
        if (!m_fichier) {
            return;
        }
        const QString cible = QDir(dossier()).filePath(m_nom);
        m_fichier->close();
        // QFile::rename does not replace an existing file, so the old one goes first.
        QFile::remove(cible);
        const bool ok = m_fichier->rename(cible);
        // After a successful rename, the QFile carries the final name. Left in place, it would
        // make fermeDonnees() delete the file just received.
        m_fichier.reset();
        fermeDonnees();
        repond(ok ? QStringLiteral("226 Transfert terminé") : QStringLiteral("553 Ecriture impossible"));
    }

    void fermeDonnees()
    {
        if (m_donnees != nullptr) {
            // Signals are cut before abort(), which emits disconnected: otherwise the reception
            // slot would take a broken upload for a finished one and give it the final name.
            m_donnees->disconnect(this);
            m_donnees->abort();
            m_donnees->deleteLater();
            m_donnees = nullptr;
        }
        if (m_fichier) {
            // A file still held here is an incomplete upload, so it is deleted from disk and not
            // merely closed.
            m_fichier->remove();
            m_fichier.reset();
        }
        m_passif.reset();
    }

    TServeurFtp& m_serveur;
    QTcpSocket* m_controle;
    QHostAddress m_client;
    // Control bytes received but not yet consumed as commands.
    QByteArray m_tampon;
    bool m_utilisateur = false;
    bool m_connecte = false;
    bool m_fini = false;
    QString m_courant = QStringLiteral("/");
    std::unique_ptr<QTcpServer> m_passif;
    QTcpSocket* m_donnees = nullptr;
    // A send under way on a data connection of its own.
    QPointer<QTcpSocket> m_envoi;
    // Holds a transfer that was asked for but still lacks its data connection; Aucun when nothing
    // waits.
    Transfert m_transfert = Transfert::Aucun;
    QString m_nom;
    bool m_quitte = false;
    QTimer m_inactivite;
    QTimer m_connexion;
    std::unique_ptr<QFile> m_fichier;
    // Bytes of the current upload, set back to zero when each one starts.
    qint64 m_recu = 0;
};

TServeurFtp::TServeurFtp(QObject* parent) : QObject(parent)
{
    connect(&m_ecoute, &QTcpServer::newConnection, this, &TServeurFtp::nouvelleConnexion);
}

// Destroys the sessions while the server's own members still exist, since each session keeps a
// reference to them.
TServeurFtp::~TServeurFtp() { arrete(); }

// Port 0 lets the system choose, and port() then gives the real one. On false, erreur() holds the
// reason.
bool TServeurFtp::demarre(const QHostAddress& adresse, quint16 port) { return m_ecoute.listen(adresse, port); }

// The listener closes first, so no new session arrives while the existing ones are destroyed.
// Their sockets go with them, without a farewell answer.
void TServeurFtp::arrete()
{
    m_ecoute.close();
    m_sessions.clear();
}

void TServeurFtp::nouvelleConnexion()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* s = m_ecoute.nextPendingConnection()) {
        const QHostAddress client = SansPrefixeV6(s->peerAddress());
        // An address that may not log in takes no place among the sessions.
        if (!adresseAutorisee || !adresseAutorisee(client)) {
            if (trace) {
                trace(client, QStringLiteral("FTP - adresse non autorisée, connexion refusée"));
            }
            s->write("530 Adresse non autorisee\r\n");
            s->disconnectFromHost();
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            continue;
        }
        const auto depuis = std::count_if(m_sessions.begin(), m_sessions.end(),
                                          [&client](const auto& session) { return session->client() == client; });
        // Compared before the new session is added: with a limit of 8 per address, the ninth is
        // refused. A session that has ended still counts until its queued termine() runs.
        if (static_cast<int>(m_sessions.size()) >= SessionsMax || depuis >= SessionsParAdresseMax) {
            s->write("421 Trop de connexions\r\n");
            s->disconnectFromHost();
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            continue;
        }
        m_sessions.push_back(std::make_unique<SessionFtp>(*this, s));
    }
}

// The pointer is only compared, not followed, so nothing happens if the session is no longer in
// the list. Erasing the entry destroys the session and its child sockets.
void TServeurFtp::termine(SessionFtp* session)
{
    std::erase_if(m_sessions, [session](const auto& s) { return s.get() == session; });
}

}  // namespace velt::services
