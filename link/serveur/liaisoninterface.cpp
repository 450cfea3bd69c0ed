/*
 * Serves the terminals of the link over TCP: the link object accepts sockets, keeps one session
 * object per terminal and broadcasts to them, and each session cuts its incoming bytes into
 * messages. VERSION and COUCOU are answered by the session itself; other commands go to the link's
 * traite(), which answers from cached workshops and states, from the callbacks, or from a database
 * query. Output of sessions passes through envoie(), where a terminal that falls too far behind is
 * cut off. Cutting a session does not delete it: the socket's disconnection queues ferme(), which
 * takes it off the list. Password checks and, when a query runner is set, queries run aside and
 * answer later, so they hold the session by QPointer.
 */
#include "liaisoninterface.h"

#include "core/win1252.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "infoligne.h"
#include "supervision.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace velt::liaison {

namespace {
// The texts of the link travel in Windows-1252.
QByteArray w(const char* utf8) { return versWin1252(QString::fromUtf8(utf8)); }
}  // namespace

// ---------------------------------------------------------------- session

TUneInterface::TUneInterface(QTcpSocket* socket, TCustomLiaisonInterface* liaison, int numero)
    : m_socket(socket), m_liaison(liaison), m_tampon(TCustomLiaisonInterface::kTailleMaxTerminal)
{
    // The socket becomes a child of the session and is destroyed with it.
    m_socket->setParent(this);
    NumUnique = numero;
    DateConnexion = versDateTime(QDateTime::currentDateTime());
    bool ipv4 = false;
    const quint32 ip = socket->peerAddress().toIPv4Address(&ipv4);
    // An IPv6 terminal keeps its own address (its bounds and answers are its own).
    Adresse =
        ipv4 ? QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF)
             : socket->peerAddress().toString();
    // Bytes arrive through lit(). A disconnection, whichever side caused it, leads to ferme()
    // through the event queue, and m_fermee makes sure it is queued once.
    connect(m_socket, &QTcpSocket::readyRead, this, &TUneInterface::lit);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_fermee) {
            m_fermee = true;
            // Freed later, never inside the socket's own event.
            QMetaObject::invokeMethod(
                m_liaison,
                [l = m_liaison, s = QPointer<TUneInterface>(this)] {
                    // The session may already be gone when the queued call runs, for instance
                    // after Arrete() has deleted the whole list.
                    if (s) {
                        l->ferme(s);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

TUneInterface::~TUneInterface() = default;

// Single way out for the session's messages. A message for a closed or cut session is dropped
// silently, so callers need not check the state first.
void TUneInterface::envoie(const QByteArray& message)
{
    if (m_coupee || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;  // nobody to talk to
    }
    // A terminal that stops reading would make the server keep everything for it.
    if (m_socket->bytesToWrite() + message.size() > m_liaison->TamponSortieMax) {
        // The limit counts what the socket still holds plus this message, so the message that
        // would pass it is not queued at all.
        coupe(QStringLiteral("le terminal ne lit plus ce qui lui est envoyé"));
        return;
    }
    m_socket->write(message);
}

// Ends the session from our side, once: the flag is set before the signal, so a handler that sends
// to this session or cuts it again returns at once. abort() throws away output still waiting. The
// object stays in m_sessions until the queued ferme() runs, which lets the broadcast loops call
// this while they walk the list.
void TUneInterface::coupe(const QString& raison)
{
    if (m_coupee) {
        return;
    }
    m_coupee = true;
    Q_EMIT m_liaison->OnSessionCoupee(Adresse, raison);
    m_socket->abort();
}

void TUneInterface::envoieTexte(const QByteArray& nom, const QByteArray& valeur) { envoie(MessageTexte(nom, valeur)); }

void TUneInterface::envoieEnregistrement(const QByteArray& nom, const QByteArray& octets)
{
    envoie(MessageEnregistrement(nom, octets));
}

// Decides whether this terminal sees a line. A callback, when set, replaces the default rule
// entirely. By default a negative NPoste is hidden, and the rest is filtered by the workshop
// chosen with INIT, -1 meaning all of them.
bool TUneInterface::laissePasser(const scenarios::TInfoLigne& ligne)
{
    if (m_liaison->OnPosteAffiche) {
        return m_liaison->OnPosteAffiche(*this, ligne);
    }
    if (ligne.NPoste < 0) {
        return false;
    }
    return Atelier == -1 || ligne.Atelier == Atelier;
}

void TUneInterface::envoieLigne(const scenarios::TInfoLigne& ligne)
{
    if (laissePasser(ligne)) {
        envoieEnregistrement("LST_POSTE", ligne.serialise());
    }
}

// One read may bring several messages, or only a piece of one, so whole messages are handled until
// the buffer has no more. What is left stays in m_tampon for the next readyRead.
void TUneInterface::lit()
{
    m_tampon.ajoute(m_socket->readAll());
    Message message;
    while (true) {
        const Statut statut = m_tampon.suivant(message);
        if (statut == Statut::Incomplet) {
            // The clock of an incomplete message starts with its first bytes.
            if (m_tampon.enAttente() == 0) {
                // Zero means that no partial message is waiting.
                m_debutPartiel = 0;
            } else if (m_debutPartiel == 0) {
                // Set only when no clock is running, so a terminal that sends its message in small
                // pieces does not gain time with each piece. The low bit is forced to 1 because a
                // tick of 0 would read as "nothing waiting".
                m_debutPartiel = m_liaison->m_horloge->tick() | 1U;
            }
            return;
        }
        // A message came out whole, so bytes that follow it start a clock of their own.
        m_debutPartiel = 0;
        if (statut == Statut::Mauvais) {
            // Not this protocol, or more than a terminal may send: this session only ends.
            coupe(QStringLiteral("message illisible"));
            return;
        }
        // Command names are compared in upper case here and in traite(), so "coucou" works like
        // "COUCOU".
        message.nom = message.nom.toUpper();
        if (message.nom == "VERSION") {
            envoieTexte("VERSION", "3.0.0");
        } else if (message.nom == "COUCOU") {
            envoieTexte("COUCOU");
        } else {
            m_liaison->traite(*this, message);
        }
        // Handling the message may have cut the session, for example when its answer overflowed
        // the output limit. The messages still in the buffer are then left alone.
        if (m_fermee) {
            return;
        }
    }
}

// ---------------------------------------------------------------- link

TCustomLiaisonInterface::TCustomLiaisonInterface(QObject* parent, Horloge* horloge)
    : QObject(parent), m_serveur(new QTcpServer(this)), m_horloge(horloge != nullptr ? horloge : &HorlogeSysteme())
{
    // The link runs on two events: a new connection, and a one-second timer that looks for
    // messages left incomplete.
    connect(m_serveur, &QTcpServer::newConnection, this, &TCustomLiaisonInterface::accepte);
    m_surveillance.setInterval(1000);
    connect(&m_surveillance, &QTimer::timeout, this, &TCustomLiaisonInterface::surveille);
    m_surveillance.start();
}

// Cuts the sessions whose message has stayed incomplete longer than DelaiMessagePartielMs. With a
// pass each second, the cut can come about a second after the limit.
void TCustomLiaisonInterface::surveille()
{
    const quint32 maintenant = m_horloge->tick();
    // Walks a copy, since coupe() emits a signal whose handlers could change m_sessions.
    const QList<TUneInterface*> sessions = m_sessions;
    for (TUneInterface* s : sessions) {
        if (s->m_debutPartiel != 0 &&
            static_cast<qint64>(static_cast<quint32>(maintenant - s->m_debutPartiel)) > DelaiMessagePartielMs) {
            s->coupe(QStringLiteral("message incomplet depuis plus de %1 s").arg(DelaiMessagePartielMs / 1000));
        }
    }
}

TCustomLiaisonInterface::~TCustomLiaisonInterface()
{
    // The sessions are created without a Qt parent, so the link has to free them itself.
    qDeleteAll(m_sessions);
    m_sessions.clear();
}

// Can be called again to apply a new address or port, because the old listener is closed first.
// Workshops are read only while the list is empty; a later call keeps those already loaded. A
// database error from that read goes through to the caller, before anything listens.
bool TCustomLiaisonInterface::Ecoute()
{
    m_serveur->close();
    if (m_ateliers.isEmpty()) {
        chargeAteliers();
    }
    return m_serveur->listen(AdresseEcoute, static_cast<quint16>(PortInterface));
}

// The port really in use, which differs from PortInterface when that is 0 and the system picks
// one.
quint16 TCustomLiaisonInterface::portEcoute() const { return m_serveur->serverPort(); }

bool TCustomLiaisonInterface::enEcoute() const { return m_serveur->isListening(); }

// Stops in a fixed order: say goodbye, let the text go out, close the sockets, free the sessions,
// then stop listening. These sessions end without OnDeconnexionInterface.
void TCustomLiaisonInterface::Arrete()
{
    diffuseTexte("DECONNEXION");
    // Each terminal's text leaves our buffers before its socket closes (the
    // system sends it ahead of the close); a terminal that does not read
    // holds the stop back one second at most, for all of them.
    QElapsedTimer attente;
    attente.start();
    for (TUneInterface* s : m_sessions) {
        QTcpSocket* socket = s->Socket();
        socket->flush();
        // The time left is shared: if the first terminal uses 700 ms, the others have 300 ms
        // between them. After that each one only gets the flush() above.
        while (socket->bytesToWrite() > 0 && attente.elapsed() < 1000 &&
               socket->waitForBytesWritten(static_cast<int>(1000 - attente.elapsed()))) {
        }
    }
    for (TUneInterface* s : m_sessions) {
        // Set before close(), so that the disconnection does not queue a ferme() for a session
        // about to be deleted.
        s->m_fermee = true;
        s->Socket()->close();
    }
    qDeleteAll(m_sessions);
    m_sessions.clear();
    m_nbConnexions = 0;
    m_serveur->close();
}

// While the block is on, REQ is refused and a new terminal receives DECONNEXION instead of INFO.
// Terminals already connected stay connected and are told by SAUVE=OUI, then SAUVE=NON when it
// ends.
void TCustomLiaisonInterface::setBlocageTraitement(bool blocage)
{
    m_blocage = blocage;
    diffuseTexte("SAUVE", blocage ? "OUI" : "NON");
}

void TCustomLiaisonInterface::accepte()
{
    // One signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_serveur->nextPendingConnection()) {
        const QHostAddress pair = socket->peerAddress();
        const auto depuisPair = std::count_if(m_sessions.begin(), m_sessions.end(), [&](const TUneInterface* s) {
            return s->Socket()->peerAddress().isEqual(pair, QHostAddress::TolerantConversion);
        });
        if (m_sessions.size() >= SessionsMax || depuisPair >= SessionsParAdresseMax) {
            const QString adresse = pair.toString();
            socket->abort();
            socket->deleteLater();
            // One line per burst, not one per refused connection.
            const QString raison =
                m_sessions.size() >= SessionsMax
                    ? QStringLiteral("trop de terminaux connectés (%1)").arg(SessionsMax)
                    : QStringLiteral("trop de connexions depuis cette adresse (%1)").arg(SessionsParAdresseMax);
            // A refusal is announced only if its text differs from the last one. An accepted
            // connection clears that memory, so the next refusal is announced again.
            if (raison != m_dernierRefus) {
                m_dernierRefus = raison;
                Q_EMIT OnSessionCoupee(adresse, raison);
            }
            continue;
        }
        m_dernierRefus.clear();
        ++m_nbConnexions;
        auto* session = new TUneInterface(socket, this, ++m_compteurSessions);
        // The session is in the list and counted before the signal, so a handler can already reach
        // it; nothing has been sent to it yet. The display constants then go out ahead of INFO.
        m_sessions.append(session);
        Q_EMIT OnConnexionInterface(session, m_nbConnexions);
        session->envoieEnregistrement("REQ_CONST", ConstantesAffichage.encode());
        if (m_blocage) {
            session->envoieTexte("DECONNEXION");
        } else {
            InfoDemarrage info;
            info.CodeSociete = CodeSociete;
            info.NbLignes = NbLignesSuivies ? NbLignesSuivies() : 0;
            info.NbAteliers = static_cast<qint32>(m_ateliers.size());
            info.NomSociete = NomSociete;
            session->envoieEnregistrement("INFO", info.encode());
        }
    }
}

void TCustomLiaisonInterface::ferme(TUneInterface* session)
{
    // A session no longer in the list was already handled; returning here keeps m_nbConnexions
    // from being lowered twice.
    if (!m_sessions.removeOne(session)) {
        return;
    }
    --m_nbConnexions;
    Q_EMIT OnDeconnexionInterface(session, m_nbConnexions);
    // Deletion waits for the event loop, so the pointer given to the handlers just above stays
    // valid while they run.
    session->deleteLater();
}

void TCustomLiaisonInterface::diffuseTexte(const QByteArray& nom, const QByteArray& valeur)
{
    for (TUneInterface* s : m_sessions) {
        s->envoieTexte(nom, valeur);
    }
}

void TCustomLiaisonInterface::diffuseEnregistrement(const QByteArray& nom, const QByteArray& octets)
{
    for (TUneInterface* s : m_sessions) {
        s->envoieEnregistrement(nom, octets);
    }
}

// The line is serialised at the first session that accepts it and the same bytes serve the others;
// if nobody wants it, nothing is built.
void TCustomLiaisonInterface::diffuseLigne(const scenarios::TInfoLigne& ligne)
{
    QByteArray message;
    for (TUneInterface* s : m_sessions) {
        if (s->laissePasser(ligne)) {
            if (message.isEmpty()) {
                message = MessageEnregistrement("LST_POSTE", ligne.serialise());
            }
            s->envoie(message);
        }
    }
}

// Reaches only the first session with this address, even if several terminals share it. True means
// a session was found, not that the text was delivered.
bool TCustomLiaisonInterface::envoieAdresse(const QString& adresse, const QByteArray& nom, const QByteArray& valeur)
{
    for (TUneInterface* s : m_sessions) {
        if (s->Adresse == adresse) {
            s->envoieTexte(nom, valeur);
            return true;
        }
    }
    return false;
}

QString TCustomLiaisonInterface::LibelleEtat(int code) const
{
    for (const EtatPosteLien& e : m_etats) {
        if (e.Code == code) {
            return e.Libelle;
        }
    }
    return QStringLiteral("Etat inconnu(%1)").arg(code);
}

// Fills the cache of states, read once unless forcer is set. The list is emptied before the
// connection is tested, so a forced reload without a database leaves it empty. A bad code throws
// midway with the earlier rows already in m_etats; a caller that catches this must clear them, as
// INIT_ETATS does.
bool TCustomLiaisonInterface::chargeEtats(bool forcer)
{
    if (!m_etats.isEmpty() && !forcer) {
        return true;
    }
    m_etats.clear();
    if (m_connexion == nullptr) {
        return false;
    }
    db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
    db::Requete requete(transaction, QStringLiteral("SELECT C_ETAT_POSTE, LIB_ETAT_POSTE,\n"
                                                    "   C_FAM_ETAT_POSTE, COULEUR_ETAT_POSTE, C_TYPE_TEMPS\n"
                                                    "FROM SP_ETAT_POSTE\n"
                                                    "ORDER BY C_ETAT_POSTE"));
    requete.execute();
    while (requete.suivant()) {
        EtatPosteLien e;
        const int code = requete.valeur(0).toInt();
        e.Code = static_cast<quint16>(code);
        // The code carries both parts: 3002 is family 3, sub-state 2. The family column of the
        // query is not used.
        e.Famille = static_cast<quint16>(code / 1000);
        e.SousEtat = static_cast<quint16>(code % 1000);
        if (e.Famille < 1 || e.Famille > 7) {
            throw plc::ErreurSupervision(QStringLiteral("Numéro d'état incorrect"), -1003);
        }
        // Families 1 to 6 take sub-states 0 to 9, so 3012 is rejected; family 7 takes any, so 7123
        // passes.
        if (e.Famille < 7 && e.SousEtat != 0 && (e.SousEtat < 1 || e.SousEtat > 9)) {
            throw plc::ErreurSupervision(QStringLiteral("Numéro de sous-état incorrect"), -1004);
        }
        e.Libelle = requete.valeur(1).toString().left(30);
        e.Couleur = requete.valeur(3).toInt();
        m_etats.append(e);
    }
    transaction.valide();
    return true;
}

// Answers GET_MDP with one byte, 1 for accepted and 0 for refused. The check itself runs in the
// thread pool, the bookkeeping on the link's side. An address stays in m_mdpEnCours from the start
// of the check until its answer is sent, the delay after a failure included, so reconnecting does
// not shorten the wait.
void TCustomLiaisonInterface::verifieMDP(TUneInterface& session, const QString& offert)
{
    const quint32 maintenant = m_horloge->tick();
    EssaisMDP& essais = m_essaisMDP[session.Adresse];
    // The signed difference stays right when the 32-bit tick wraps: with the end at 500 and the
    // clock at 4294967000, 796 ms remain. At exactly the end it is 0 and checks are allowed again.
    const bool refuse = essais.refuse && static_cast<qint32>(essais.refusJusqua - maintenant) > 0;
    // One check at a time per address: its sessions together wait their turn.
    if (!OnValideMDP || refuse || m_mdpEnCours.contains(session.Adresse)) {
        // No check at all: nothing for a guesser to learn, nothing to wait for.
        session.envoieEnregistrement("MDP", QByteArray(1, '\0'));
        return;
    }
    // The refusal has run out, so the count restarts from zero. With the old flag left in place,
    // the next series of failures could not start a new refusal.
    if (essais.refuse) {
        essais = EssaisMDP{};
    }
    m_mdpEnCours.insert(session.Adresse);
    // The callback is called here to obtain the checking function; that function then runs in a
    // pool thread and must not count on being in this one. An empty function counts as a wrong
    // password.
    const std::function<bool(const QString&)> verifie = OnValideMDP();
    const QPointer<TUneInterface> s(&session);
    const QPointer<TCustomLiaisonInterface> liaison(this);
    QThreadPool::globalInstance()->start([verifie, offert, s, liaison, adresse = session.Adresse] {
        const bool valide = verifie && verifie(offert);
        // Brings the result back through the link's event queue, because the maps and the sockets
        // are used without a lock.
        QMetaObject::invokeMethod(
            liaison.data(),
            [s, liaison, valide, offert, adresse] {
                if (!liaison) {
                    return;
                }
                // Frees the address even if the terminal has left; otherwise a terminal returning
                // from there would be refused for good.
                const auto repond = [s, liaison, valide, adresse] {
                    if (liaison) {
                        liaison->m_mdpEnCours.remove(adresse);
                    }
                    if (s) {
                        s->envoieEnregistrement("MDP", QByteArray(1, valide ? '\1' : '\0'));
                    }
                };
                if (valide) {
                    liaison->m_essaisMDP.remove(adresse);
                    if (liaison->OnMDPAccepte) {
                        liaison->OnMDPAccepte(offert);
                    }
                    repond();
                    return;
                }
                // Bounded whatever the number of addresses that try.
                if (liaison->m_essaisMDP.size() > 4096) {
                    liaison->m_essaisMDP.clear();
                }
                EssaisMDP& e = liaison->m_essaisMDP[adresse];
                ++e.echecs;
                if (e.echecs >= liaison->EchecsMDPMax && !e.refuse) {
                    // Armed once, at the failure that reaches EchecsMDPMax. Attempts made during
                    // the refusal are not checked, so they neither count nor extend it.
                    e.refuse = true;
                    e.refusJusqua = liaison->m_horloge->tick() + static_cast<quint32>(liaison->DureeRefusMDPMs);
                    Q_EMIT liaison->OnMDPRefuse(adresse, e.echecs);
                }
                // The wait doubles with each failure: once, twice, four times DelaiEchecMDPMs, up
                // to 64 times from the seventh on. The link is the timer's context, so nothing
                // fires after its destruction.
                const int delai = liaison->DelaiEchecMDPMs << std::min(e.echecs - 1, 6);
                QTimer::singleShot(delai, liaison.data(), repond);
            },
            Qt::QueuedConnection);
    });
}

// Replaces the whole list; without a connection it is left empty, and INIT_ATELIER then answers
// with its error text.
void TCustomLiaisonInterface::chargeAteliers()
{
    m_ateliers.clear();
    if (m_connexion == nullptr) {
        return;
    }
    db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
    db::Requete requete(
        transaction,
        QStringLiteral("SELECT C_ATELIER, LIB_ATELIER, NB_POSTE\nFROM SP_LISTE_ATELIER_SUP\nORDER BY LIB_ATELIER"));
    requete.execute();
    while (requete.suivant()) {
        m_ateliers.append(
            {requete.valeur(0).toInt(), requete.valeur(1).toString().left(50), requete.valeur(2).toInt()});
    }
    transaction.valide();
}

// Dispatches one command, its name already in upper case. A name not listed here is offered to
// OnProcessCommandeAutre, and is unknown if there is no such callback or it returns false.
// OnProcessCommande reports only known commands, OnCommandeInterface reports both kinds with the
// time spent. For work handed to another thread, that time covers only the handing over.
void TCustomLiaisonInterface::traite(TUneInterface& session, const Message& message)
{
    QElapsedTimer chrono;
    chrono.start();
    const QByteArray& nom = message.nom;
    bool connue = true;
    if (nom == "INIT") {
        const QByteArray charge = message.charge.trimmed();
        int atelier = 0;
        // An empty payload or one starting with "-" selects all workshops. Otherwise the leading
        // digits count: "12 x" gives 12, and "x" gives 0.
        if (charge.isEmpty() || charge.startsWith('-')) {
            atelier = -1;
        } else {
            for (const char c : charge) {
                if (c < '0' || c > '9') {
                    break;
                }
                atelier = atelier * 10 + (c - '0');
            }
        }
        session.Atelier = atelier;
        if (OnProcessCommandeInitPostes) {
            OnProcessCommandeInitPostes(session);
        }
    } else if (nom == "INIT_ATELIER") {
        if (m_ateliers.isEmpty()) {
            session.envoieTexte("ERREUR : pas d'atelier");
        }
        for (const AtelierLien& a : m_ateliers) {
            session.envoieEnregistrement("LST_ATELIER", a.encode());
        }
    } else if (nom == "INIT_ETATS") {
        try {
            chargeEtats(false);
        } catch (const std::exception&) {
            // A failed load may leave the first rows behind; they are dropped so that the terminal
            // gets the error text rather than a partial list.
            m_etats.clear();
        }
        if (m_etats.isEmpty()) {
            session.envoieTexte(w("ERREUR : pas d'états"));
        }
        for (const EtatPosteLien& e : m_etats) {
            session.envoieEnregistrement("LST_ETAT", e.encode());
        }
    } else if (nom == "GET_MDP") {
        verifieMDP(session, depuisWin1252(message.charge));
    } else if (nom == "REQ") {
        if (m_connexion == nullptr) {
            session.envoieTexte("REQ_ERREUR", w("QDivers non assigné"));
        } else if (m_blocage) {
            session.envoieTexte("REQ_ERREUR", "Sauvegarde en cours.");
        } else if (m_requetes != nullptr) {
            // Off the main thread; one at a time per terminal's address (a
            // terminal that reconnects does not get a second one), and only so
            // many waiting in all.
            if (m_requetesEnCours.contains(session.Adresse) || m_requetesEnCours.size() >= kRequetesEnAttenteMax) {
                session.envoieTexte("REQ_ERREUR", w("Une requête est déjà en cours."));
            } else {
                m_requetesEnCours.insert(session.Adresse);
                m_requetes->demande(depuisWin1252(message.charge),
                                    [this, adresse = session.Adresse,
                                     s = QPointer<TUneInterface>(&session)](const QList<QByteArray>& messages) {
                                        // Done first and whether or not the session still exists,
                                        // since the address could not send another query while it
                                        // stayed in the set.
                                        m_requetesEnCours.remove(adresse);
                                        if (s) {
                                            for (const QByteArray& m : messages) {
                                                s->envoie(m);
                                            }
                                        }
                                    });
            }
        } else {
            // Without a query runner the query executes right here, and the server handles nothing
            // else until it ends.
            for (const QByteArray& m :
                 ExecuteRequete(*m_connexion, depuisWin1252(message.charge), kLignesMaxRequete, kSecondesMaxRequete)) {
                session.envoie(m);
            }
        }
    } else if (!OnProcessCommandeAutre || !OnProcessCommandeAutre(session, nom, message.charge)) {
        connue = false;
        session.envoieTexte("ERREUR : commande inconnue");
    }
    if (connue) {
        Q_EMIT OnProcessCommande(&session, nom, message.charge);
    }
    Q_EMIT OnCommandeInterface(&session, nom, message.charge, static_cast<int>(chrono.elapsed()));
}

namespace {

// Translates a database column into a field of the link's header. Only text and blobs carry a
// size; a blob has no declared one and gets the largest that 16 bits hold.
ChampRequete champ(const db::InfoChamp& info)
{
    ChampRequete c;
    c.nom = info.nom;
    switch (info.type) {
        case db::TypeSql::Texte:
        case db::TypeSql::Variable:
            c.type = TypeChamp::Chaine;
            c.taille = static_cast<quint16>(std::min<unsigned>(info.longueur, 0xFFFF));
            break;
        case db::TypeSql::Blob:
            c.type = TypeChamp::Chaine;
            c.taille = 0xFFFF;
            break;
        case db::TypeSql::Court:
            // A negative scale means a number stored as a scaled integer: 12345 with scale -2
            // stands for 123.45, so it must go out as a decimal.
            c.type = info.echelle < 0 ? TypeChamp::Decimal : TypeChamp::Court;
            break;
        case db::TypeSql::Long:
            c.type = info.echelle < 0 ? TypeChamp::Decimal : TypeChamp::Entier;
            break;
        case db::TypeSql::Int64:
            // The link has no 64-bit integer type, so an unscaled one is declared as a real.
            c.type = info.echelle < 0 ? TypeChamp::Decimal : TypeChamp::Reel;
            break;
        case db::TypeSql::Date:
            c.type = TypeChamp::Date;
            break;
        case db::TypeSql::Heure:
            c.type = TypeChamp::Heure;
            break;
        case db::TypeSql::Horodatage:
            c.type = TypeChamp::DateHeure;
            break;
        case db::TypeSql::Booleen:
            c.type = TypeChamp::Booleen;
            break;
        default:
            c.type = TypeChamp::Reel;
            break;
    }
    return c;
}

}  // namespace

// Returns the reason for refusing, or an empty string when the query may go on.
QString RefusRequete(const QString& sql)
{
    // One statement, a SELECT or a WITH, decided on the text before anything
    // is prepared (an EXECUTE BLOCK that returns rows counts as a select for
    // Firebird, and could run any statement inside).
    QString debut = sql.trimmed();
    while (debut.startsWith(QLatin1String("/*")) || debut.startsWith(QLatin1String("--"))) {
        const qsizetype fin =
            debut.startsWith(QLatin1String("/*")) ? debut.indexOf(QLatin1String("*/")) + 2 : debut.indexOf(u'\n') + 1;
        debut = fin <= 0 ? QString() : debut.mid(fin).trimmed();
    }
    const QString motCle = debut.section(QRegularExpression(QStringLiteral("[^A-Za-z]")), 0, 0).toUpper();
    // A semicolon is refused wherever it stands, even at the very end or inside a quoted text.
    if ((motCle != QLatin1String("SELECT") && motCle != QLatin1String("WITH")) || sql.contains(u';')) {
        return QStringLiteral("Seule une requête SELECT est permise.");
    }
    // The system tables tell other sessions' statements, the users and the
    // procedures' sources; a terminal reads none of them. RDB$DATABASE, the
    // one-row table, stays usable.
    QString texte = sql.toUpper();
    // Must go before the scan, since its own name begins with RDB$. The scan looks at the whole
    // text, so a quoted 'MON$' is refused as well.
    texte.remove(QLatin1String("RDB$DATABASE"));
    for (const char* prefixe : {"RDB$", "MON$", "SEC$"}) {
        if (texte.contains(QLatin1String(prefixe))) {
            return QStringLiteral("Les tables système ne sont pas consultables.");
        }
    }
    return {};
}

// Runs one query and returns its messages in sending order: header, rows, end. Everything is
// gathered before anything is sent, so when a limit is passed or the database fails, a single
// REQ_ERREUR replaces the rows already read and the terminal does not see half a result. Errors
// other than db::ErreurBase go through to the caller.
QList<QByteArray> ExecuteRequete(db::Connexion& connexion, const QString& sql, int lignesMax, int secondesMax,
                                 qint64 octetsMax)
{
    QList<QByteArray> messages;
    if (const QString refus = RefusRequete(sql); !refus.isEmpty()) {
        return {MessageTexte("REQ_ERREUR", versWin1252(refus))};
    }
    qint64 octets = 0;
    try {
        // Read-only: a query is the feature, changing data through it is not.
        db::Transaction transaction(connexion, db::Transaction::Acces::Lecture);
        db::Requete requete(transaction, sql);
        // A second check, now on what the database itself made of the prepared statement.
        if (!requete.estSelect()) {
            return {MessageTexte("REQ_ERREUR", w("Seule une requête SELECT est permise."))};
        }
        requete.execute();
        QVector<ChampRequete> champs;
        for (int i = 0; i < requete.nbChamps(); ++i) {
            champs.append(champ(requete.champ(i)));
        }
        messages.append(MessageEnregistrement("REQ_ENTETE", EncodeEntete(champs)));
        QElapsedTimer chrono;
        // Started after execute(), so it times the reading of the rows and is looked at once per
        // row.
        chrono.start();
        int lignes = 0;
        while (requete.suivant()) {
            // Tested with a further row in hand: with lignesMax at 2, two rows are accepted and a
            // third turns the answer into an error.
            if (lignes >= lignesMax || chrono.elapsed() > secondesMax * 1000) {
                return {MessageTexte("REQ_ERREUR", QStringLiteral("Requête trop longue (plus de %1 lignes ou %2 s).")
                                                       .arg(lignesMax)
                                                       .arg(secondesMax)
                                                       .toLatin1())};
            }
            QVariantList valeurs;
            for (int i = 0; i < champs.size(); ++i) {
                valeurs.append(requete.valeur(i));
            }
            messages.append(MessageEnregistrement("REQ_VALEUR", EncodeLigne(champs, valeurs)));
            // Counts the rows as framed messages, name and length included, but not the header
            // message.
            octets += messages.last().size();
            if (octets > octetsMax) {
                return {
                    MessageTexte("REQ_ERREUR",
                                 QStringLiteral("Réponse trop longue (plus de %1 octets).").arg(octetsMax).toLatin1())};
            }
            ++lignes;
        }
        // The count travels in 16 bits, so 70000 rows would be announced as 65535.
        messages.append(MessageEnregistrement("REQ_FIN", EncodeFin(static_cast<quint16>(std::min(lignes, 0xFFFF)))));
        requete.ferme();
        transaction.valide();
    } catch (const db::ErreurBase& e) {
        return {MessageTexte("REQ_ERREUR", versWin1252(e.message()))};
    }
    return messages;
}

}  // namespace velt::liaison
