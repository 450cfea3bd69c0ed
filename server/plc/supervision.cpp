/*
 * Exchanges UDP datagrams with a list of controllers across two threads. Commands and texts pile
 * up per controller until etapeEmission takes one as the frame in flight; the periodic timer, an
 * incoming datagram or emetSiLibre triggers that step. On the socket thread, recoit filters the
 * sender, queues the datagram and gives its bytes to verifieEcho; on the main thread, traiteFile
 * drains the queue through repartit into the virtual handlers. m_verrou guards the controller list
 * and emission state, m_verrouFile the queue and its counters, and one is released before the
 * other is taken. Until Demarre has stored the socket descriptor, envoie drops what it is given.
 */
#include "supervision.h"

#include "filsocket.h"
#include "trame.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QThread>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>

namespace velt::plc {

// ---------------------------------------------------------------- controller

TCustomAutomate::TCustomAutomate(TCustomSupervision2* supervision, const QHostAddress& adresse, bool standard)
    : TCustomAutomate(supervision, adresse, standard, !adresse.isNull())
{
}

TCustomAutomate::TCustomAutomate(TCustomSupervision2* supervision, const QHostAddress& adresse, bool standard,
                                 bool reel)
    : m_supervision(supervision), m_adresse(adresse), m_standard(standard), m_reel(reel)
{
    // Silence is measured from creation. Left at 0, the field would make a new controller look
    // silent for as long as the clock has been running.
    m_derniereReception = supervision->horloge().tick();
    m_dureeAvantTimeOut = standard ? supervision->DureeAvantTimeOutDefaut() : kTimeOutPupitre;
}

QString TCustomAutomate::Adresse() const
{
    if (!AutomateReel()) {
        return QStringLiteral("fictif");
    }
    // toIPv4Address gives the address in host order, first byte on top: 0xC0A8010A becomes
    // 192.168.1.10.
    const quint32 ip = m_adresse.toIPv4Address();
    return QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
}

void TCustomAutomate::setStandard(bool standard)
{
    // Only a real change resets the delay, so repeating the current value keeps one set through
    // setDureeAvantTimeOut.
    if (standard != m_standard) {
        m_standard = standard;
        m_dureeAvantTimeOut = standard ? m_supervision->DureeAvantTimeOutDefaut() : kTimeOutPupitre;
    }
}

void TCustomAutomate::ajouteCommande(const QByteArray& commande)
{
    if (!AutomateReel()) {
        return;
    }
    {
        // The inner block frees m_verrou before commandeAjoutee runs. The mutex is not recursive,
        // so an override that called commandesEnAttente with the lock still held would deadlock.
        const QMutexLocker verrou(&m_supervision->m_verrou);
        AjouteCommande(m_enAttente, commande);
    }
    commandeAjoutee(commande);
}

void TCustomAutomate::ecritMotTerminal(int mot, int valeur, bool immediat)
{
    if (immediat) {
        envoieDirect(CommandeMotTerminal(mot, valeur));
    } else {
        ajouteCommande(CommandeMotTerminal(mot, valeur));
    }
}

void TCustomAutomate::afficheTexte(int numero, const QString& texte)
{
    if (!AutomateReel()) {
        return;
    }
    ajouteTrameAffichage(TrameAffichage(numero, texte, !m_standard));
    texteAjoute(numero, texte);
}

void TCustomAutomate::ajouteTrameAffichage(const QByteArray& trame)
{
    if (!AutomateReel()) {
        return;
    }
    const QMutexLocker verrou(&m_supervision->m_verrou);
    m_textes.push_back(trame);
}

void TCustomAutomate::envoieDirect(const QByteArray& trame)
{
    // Goes round the queue: the frame in flight, the wait for its echo and the send counters stay
    // untouched, and nothing repeats this datagram if it is lost.
    if (AutomateReel()) {
        envoie(trame);
    }
}

void TCustomAutomate::emetSiLibre()
{
    if (!AutomateReel()) {
        return;
    }
    const QMutexLocker verrou(&m_supervision->m_verrou);
    // Leaving here while an echo is awaited keeps repetition and give-up to the timer, the one
    // caller that raises the events for them.
    if (m_attenteTrame) {
        return;
    }
    Suite ignoree;
    etapeEmission(m_supervision->horloge().tick(), false, ignoree);
}

bool TCustomAutomate::AttenteTrame() const
{
    const QMutexLocker verrou(&m_supervision->m_verrou);
    return m_attenteTrame;
}

void TCustomAutomate::setAttenteTrame(bool attente)
{
    const QMutexLocker verrou(&m_supervision->m_verrou);
    m_attenteTrame = attente;
}

QByteArray TCustomAutomate::commandesEnAttente() const
{
    const QMutexLocker verrou(&m_supervision->m_verrou);
    return m_enAttente;
}

int TCustomAutomate::nbTextesEnAttente() const
{
    const QMutexLocker verrou(&m_supervision->m_verrou);
    return static_cast<int>(m_textes.size());
}

QByteArray TCustomAutomate::trameEnCours() const
{
    const QMutexLocker verrou(&m_supervision->m_verrou);
    return m_trameEnCours;
}

void TCustomAutomate::notifieTimeOut(bool timeOut) { Q_EMIT m_supervision->OnTimeOut(this, timeOut); }

void TCustomAutomate::envoie(const QByteArray& trame) { m_supervision->envoie(m_adresse, trame); }

// Called for each controller when the link starts, with m_verrou held. Time spent stopped must not
// count as silence, so the reception date restarts and any earlier time-out state is dropped.
// Pending commands and texts are kept.
void TCustomAutomate::arme(quint32 maintenant)
{
    m_derniereReception = maintenant;
    m_debutConnexion = true;
    m_etatTimeOut = 0;
    m_dureeAvantTimeOut = m_standard ? m_supervision->DureeAvantTimeOutDefaut() : kTimeOutPupitre;
}

// Moves one controller forward by at most one action: wait, repeat, give up, or take a new frame.
// Commands go before texts, so a text leaves only once m_enAttente is empty. The caller holds
// m_verrou, so events are not raised here but noted in suite for leveSuite.
void TCustomAutomate::etapeEmission(quint32 maintenant, bool depuisTimer, Suite& suite)
{
    // Makes a frame the one in flight. m_trameEnCours has to keep the bytes, since both the echo
    // comparison and the repetition read them later.
    const auto prendEnVol = [&](const QByteArray& trame, bool envoyer) {
        m_trameEnCours = trame;
        if (envoyer) {
            envoie(trame);
        }
        m_reemis = false;
        m_tickEmission = maintenant;
        m_attenteTrame = true;
        ++m_nbEnvoi;
    };

    if (m_attenteTrame) {
        // With a tick every 100 ms, a frame sent at 10000 still waits at 14000, is repeated at
        // 14100, still waits at 18100 and is given up at 18200.
        if (EcartTick(m_tickEmission, maintenant) <= kAttenteEcho) {
            // still waiting for the echo
        } else if (m_reemis) {
            if (depuisTimer) {
                suite.abandon = true;
            }
            // Giving up only frees the slot. The next pending frame leaves at a later call, so
            // m_trameEnCours still holds the abandoned frame when it is copied into suite below.
            m_reemis = false;
            m_attenteTrame = false;
        } else {
            envoie(m_trameEnCours);
            m_tickEmission = maintenant;
            m_reemis = true;
            ++m_nbEnvoi;
            ++m_nbReemission;
            suite.reemission = depuisTimer;
        }
    } else if (!m_enAttente.isEmpty()) {
        const Decoupe decoupe = PrendTrame(m_enAttente);
        prendEnVol(decoupe.trame, decoupe.envoyer);
    } else if (!m_textes.empty()) {
        // The latest display text is the one the operator needs to see.
        const QByteArray trame = m_textes.back();
        // Older texts stay in the vector and follow on later calls, newest first.
        m_textes.pop_back();
        prendEnVol(trame, true);
    }
    if (suite.reemission || suite.abandon) {
        suite.trame = {maintenant, m_adresse, static_cast<quint16>(m_supervision->PortEmission()), m_trameEnCours};
    }
}

// Steps the silence watch, with m_verrou held. Detection and report fall on separate ticks: one
// tick moves 0 to 1, the next counts the time-out and asks for the event, and surTimer then writes
// 2. State 2 does nothing here; it waits for verifieEcho to turn it into 3.
void TCustomAutomate::surveilleTimeOut(quint32 maintenant, Suite& suite)
{
    if (!AutomateReel()) {
        return;
    }
    switch (m_etatTimeOut.load()) {
        case 0:
            if (EcartTick(m_derniereReception.load(), maintenant) > m_dureeAvantTimeOut) {
                m_etatTimeOut = 1;
                m_dernierTimeOut = m_supervision->horloge().maintenant();
            }
            break;
        // The next state is set once the notification was raised (see surTimer).
        case 1:
            ++m_nbTimeOut;
            suite.timeOut = 1;
            break;
        case 3:
            suite.timeOut = 0;
            break;
        default:
            break;
    }
}

// Treats any datagram from the controller as a sign of life, echo or not, and frees the slot only
// when the bytes match the frame in flight. Runs under m_verrou, on the socket thread when called
// from recoit. The result tells whether the slot was free before the next frame was taken.
bool TCustomAutomate::verifieEcho(const QByteArray& recu, quint32 maintenant)
{
    m_enReception = true;
    m_debutConnexion = false;
    if (m_attenteTrame && EstEcho(recu, m_trameEnCours)) {
        m_attenteTrame = false;
    }
    ++m_nbReception;
    m_derniereReception = maintenant;
    int reporte = 2;
    // Only a reported time-out (2) becomes "heard again" (3). In state 1 the exchange fails and
    // the state stays, so the pending report is still raised before any return to normal.
    m_etatTimeOut.compare_exchange_strong(reporte, 3);
    const bool libre = !m_attenteTrame;
    if (libre) {
        Suite ignoree;
        // Sending on the echo itself lets a backlog drain at the controller's pace instead of one
        // frame per 100 ms tick.
        etapeEmission(maintenant, false, ignoree);
    }
    m_enReception = false;
    return libre;
}

// ---------------------------------------------------------------- link

TCustomSupervision2::TCustomSupervision2(QObject* parent, Horloge* horloge)
    : QObject(parent), m_horloge(horloge != nullptr ? horloge : &HorlogeSysteme())
{
    // Registration lets these structures travel as arguments of queued signal connections.
    qRegisterMetaType<TMemoTrameRecue>();
    qRegisterMetaType<TMemoTrameEmise>();
    m_timer.setInterval(kIntervalleTimer);
    connect(&m_timer, &QTimer::timeout, this, &TCustomSupervision2::surTimer);
    m_suiteFile.setSingleShot(true);
    m_suiteFile.setInterval(1);
    connect(&m_suiteFile, &QTimer::timeout, this, &TCustomSupervision2::traiteFile);
}

TCustomSupervision2::~TCustomSupervision2()
{
    if (m_fil != nullptr) {
        // The qualified name runs this class's version: overrides in derived classes are already
        // out of reach in the base destructor.
        TCustomSupervision2::Arrete();
    }
}

void TCustomSupervision2::setAddrReception(const QString& adresse)
{
    // The address is read only when Demarre opens the socket, so a change during a run would have
    // no effect on it.
    if (enCours()) {
        throw ErreurSupervision(QStringLiteral("Impossible de changer l'adresse quand le thread est en cours."));
    }
    m_addrReception = adresse;
}

void TCustomSupervision2::setPortListen(int port)
{
    if (enCours()) {
        throw ErreurSupervision(QStringLiteral("Impossible de changer le port quand le thread est en cours."));
    }
    m_portListen = port;
}

void TCustomSupervision2::setDureeAvantTimeOutDefaut(int ms)
{
    m_dureeAvantTimeOutDefaut = ms;
    const quint32 maintenant = m_horloge->tick();
    const QMutexLocker verrou(&m_verrou);
    // Restarts the silence of every controller, so time already elapsed is not judged after the
    // change. Controllers keep their own delay until arme or a change of kind reads the new
    // default.
    for (const auto& automate : m_automates) {
        automate->m_derniereReception = maintenant;
    }
}

void TCustomSupervision2::setBlocageTraitement(bool blocage)
{
    const bool avant = m_blocage.exchange(blocage);
    // Frames queued before the block have nothing left to wake them: recoit signals only when the
    // queue length is 1, and traiteFile does not rearm itself while blocked. Lifting the block
    // must therefore post a pass.
    if (avant && !blocage) {
        signaleFile();
    }
}

namespace {
template <typename Champ>
int somme(const std::vector<std::unique_ptr<TCustomAutomate>>& automates, Champ champ)
{
    int total = 0;
    for (const auto& automate : automates) {
        // The caller holds m_verrou for the walk over the list; the accessors passed in read
        // atomics and take no lock.
        total += ((*automate).*champ)();
    }
    return total;
}
}  // namespace

int TCustomSupervision2::NbEnvoiTotal() const
{
    const QMutexLocker verrou(&m_verrou);
    return somme(m_automates, &TCustomAutomate::NbEnvoi);
}

int TCustomSupervision2::NbReemissionTotal() const
{
    const QMutexLocker verrou(&m_verrou);
    return somme(m_automates, &TCustomAutomate::NbReemission);
}

int TCustomSupervision2::NbTimeOut() const
{
    const QMutexLocker verrou(&m_verrou);
    return somme(m_automates, &TCustomAutomate::NbTimeOut);
}

int TCustomSupervision2::NbAutomate() const
{
    const QMutexLocker verrou(&m_verrou);
    return static_cast<int>(m_automates.size());
}

// An index out of range gives nullptr. The list keeps ownership, so the pointer is good only until
// videAutomates.
TCustomAutomate* TCustomSupervision2::automate(int index) const
{
    const QMutexLocker verrou(&m_verrou);
    if (index < 0 || index >= static_cast<int>(m_automates.size())) {
        return nullptr;
    }
    return m_automates[static_cast<std::size_t>(index)].get();
}

TCustomAutomate* TCustomSupervision2::chercheAutomate(const QHostAddress& adresse, bool creer)
{
    {
        // The lock ends with this block because ajouteAutomate takes it again.
        const QMutexLocker verrou(&m_verrou);
        if (TCustomAutomate* automate = reelParAdresse(adresse.toIPv4Address())) {
            return automate;
        }
    }
    return creer ? ajouteAutomate(creeAutomate(adresse)) : nullptr;
}

TCustomAutomate* TCustomSupervision2::reelParAdresse(quint32 ip) const { return m_reelsParAdresse.value(ip, nullptr); }

void TCustomSupervision2::indexeAutomates()
{
    m_reelsParAdresse.clear();
    for (const auto& automate : m_automates) {
        const quint32 ip = automate->m_adresse.toIPv4Address();
        // The first controller of the list wins when two share an address, so the result depends
        // on list order.
        if (automate->AutomateReel() && !m_reelsParAdresse.contains(ip)) {
            m_reelsParAdresse.insert(ip, automate.get());
        }
    }
}

TCustomAutomate* TCustomSupervision2::ajouteAutomate(std::unique_ptr<TCustomAutomate> automate)
{
    const QMutexLocker verrou(&m_verrou);
    const quint32 ip = automate->m_adresse.toIPv4Address();
    // Indexed before the move below, which leaves the parameter null. An address already present
    // keeps its earlier controller, in line with indexeAutomates.
    if (automate->AutomateReel() && !m_reelsParAdresse.contains(ip)) {
        m_reelsParAdresse.insert(ip, automate.get());
    }
    m_automates.push_back(std::move(automate));
    return m_automates.back().get();
}

void TCustomSupervision2::trieAutomates(
    const std::function<bool(const TCustomAutomate&, const TCustomAutomate&)>& avant)
{
    const QMutexLocker verrou(&m_verrou);
    // Equal controllers keep their relative order. The comparison runs under m_verrou, so it must
    // not call accessors that lock it, such as commandesEnAttente.
    std::stable_sort(m_automates.begin(), m_automates.end(),
                     [&](const auto& a, const auto& b) { return avant(*a, *b); });
    for (std::size_t i = 0; i < m_automates.size(); ++i) {
        m_automates[i]->NumeroInterne = static_cast<int>(i);
    }
    // Sorting moves the owning pointers, not the controllers, but another one may now come first
    // for a shared address.
    indexeAutomates();
}

void TCustomSupervision2::videAutomates()
{
    const QMutexLocker verrou(&m_verrou);
    // The index holds raw pointers into the list, so both are emptied under the same lock; no
    // lookup can meet a destroyed controller.
    m_reelsParAdresse.clear();
    m_automates.clear();
}

std::unique_ptr<TCustomAutomate> TCustomSupervision2::creeAutomate(const QHostAddress& adresse)
{
    return std::make_unique<TCustomAutomate>(this, adresse, true);
}

int TCustomSupervision2::nbTramesEnFile() const
{
    const QMutexLocker verrou(&m_verrouFile);
    // Arrete does not empty the queue, so a stopped link reports 0 whatever is left in it.
    return enCours() ? static_cast<int>(m_file.size()) : 0;
}

int TCustomSupervision2::nbAutomatesAvecCommandes() const
{
    if (!enCours()) {
        return 0;
    }
    const QMutexLocker verrou(&m_verrou);
    int n = 0;
    for (const auto& automate : m_automates) {
        n += automate->m_enAttente.isEmpty() ? 0 : 1;
    }
    return n;
}

int TCustomSupervision2::nbTextesEnFile() const
{
    if (!enCours()) {
        return 0;
    }
    const QMutexLocker verrou(&m_verrou);
    int n = 0;
    for (const auto& automate : m_automates) {
        n += static_cast<int>(automate->m_textes.size());
    }
    return n;
}

void TCustomSupervision2::ecritRegistreTous(int registre, int valeur)
{
    for (int i = 0; i < NbAutomate(); ++i) {
        automate(i)->ecritRegistre(registre, valeur);
    }
}

QString TCustomSupervision2::TexteEtatSocket(int etat)
{
    static const char* const textes[] = {"Etat invalide", "Ouvert",          "Borne",      "Connexion ...",
                                         "Connecté",      "Acceptation ...", "Ecoute ...", "Fermé"};
    if (etat < 0 || etat > 7) {
        return QStringLiteral("Inconnu ?");
    }
    return QString::fromUtf8(textes[etat]);
}

QString TCustomSupervision2::AdresseLocale(const QList<QHostAddress>& adresses)
{
    QString derniere;
    for (const QHostAddress& adresse : adresses) {
        if (adresse.protocol() == QAbstractSocket::IPv4Protocol) {
            derniere = adresse.toString();
        }
    }
    if (derniere.isEmpty() || derniere == QLatin1String("127.0.0.1")) {
        return QStringLiteral("127.0.0.120");
    }
    return derniere;
}

// Starts the socket thread, opens the socket inside it, then arms the controllers and the timer.
// Throws if already running or if opening fails.
void TCustomSupervision2::Demarre()
{
    if (m_fil != nullptr) {
        throw ErreurSupervision(QStringLiteral("Erreur : socket déja existant"));
    }
    if (m_addrReception.isEmpty()) {
        m_addrReception = QStringLiteral("0.0.0.0");
    }
    m_localAddr = AdresseLocale(QNetworkInterface::allAddresses());

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("socket automates"));
    m_fil = new FilSocket(this);
    m_fil->moveToThread(m_thread);
    m_thread->start();
    QString erreur;
    quint16 port = 0;
    // The blocking call makes the captured references valid, since this function waits until the
    // lambda has run, and it opens the socket in the thread that owns it.
    QMetaObject::invokeMethod(
        m_fil, [&] { erreur = m_fil->ouvre(QHostAddress(m_addrReception), static_cast<quint16>(portEcoute()), port); },
        Qt::BlockingQueuedConnection);
    if (!erreur.isEmpty()) {
        // Arrete undoes the half-made start, thread included, and resets m_fil so that Demarre can
        // be tried again.
        Arrete();
        throw ErreurSupervision(erreur);
    }
    m_portLie = port;
    m_descripteur = static_cast<int>(m_fil->descripteur());

    setBlocageTraitement(false);
    const quint32 maintenant = m_horloge->tick();
    {
        const QMutexLocker verrou(&m_verrou);
        for (const auto& automate : m_automates) {
            automate->arme(maintenant);
        }
    }
    m_timer.start();
}

// Safe to repeat: without a socket object it only stops the timers, so OnFin is raised once per
// run. It must not be called from the socket thread, which would wait for itself.
void TCustomSupervision2::Arrete()
{
    m_timer.stop();
    m_suiteFile.stop();
    if (m_fil == nullptr) {
        return;
    }
    // Cleared before the socket closes, so that later calls to envoie stop at their first test
    // instead of using a closed descriptor.
    m_descripteur = -1;
    QMetaObject::invokeMethod(
        m_fil, [this] { m_fil->ferme(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The socket object is deleted only after its thread has ended, when no handler of it can
    // still be running.
    m_thread->wait();
    delete m_fil;
    m_fil = nullptr;
    delete m_thread;
    m_thread = nullptr;
    m_portLie = 0;
    Q_EMIT OnFin();
}

void TCustomSupervision2::envoie(const QHostAddress& adresse, const QByteArray& trame)
{
    // The socket belongs to its thread; sending from both threads goes straight to
    // the system, which serialises datagrams on one descriptor.
    const int descripteur = m_descripteur.load();
    // Nothing is reported to the caller, here or when sendto fails. For a frame in flight the loss
    // shows as a missing echo, which etapeEmission answers with a repetition.
    if (descripteur < 0 || adresse.isNull()) {
        return;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<quint16>(m_portEmission));
    destination.sin_addr.s_addr = htonl(adresse.toIPv4Address());
    ::sendto(descripteur, trame.constData(), static_cast<size_t>(trame.size()), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
}

namespace {

// Sender, port and bytes of a scenario frame ("CD"); empty for anything else.
QByteArray cleScenario(const TMemoTrameRecue& trame)
{
    if (GenreDatagramme(reinterpret_cast<const std::uint8_t*>(trame.donnees.constData()),
                        static_cast<std::size_t>(trame.donnees.size())) != GenreTrame::Scenario) {
        return {};
    }
    const quint32 ip = trame.expediteur.toIPv4Address();
    QByteArray cle(6, '\0');
    for (int i = 0; i < 4; ++i) {
        cle[i] = static_cast<char>((ip >> (24 - 8 * i)) & 0xFF);
    }
    cle[4] = static_cast<char>(trame.port >> 8);
    cle[5] = static_cast<char>(trame.port & 0xFF);
    return cle + trame.donnees;
}

}  // namespace

quint64 TCustomSupervision2::repetitionsIgnorees() const
{
    const QMutexLocker verrou(&m_verrouFile);
    return m_repetitionsIgnorees;
}

// A controller of the list, or a stranger reported at most once a minute (its
// frame goes on to be reported); false when the datagram is dropped.
bool TCustomSupervision2::expediteurAdmis(quint32 ip, quint32 maintenant)
{
    {
        const QMutexLocker verrou(&m_verrou);
        if (reelParAdresse(ip) != nullptr) {
            return true;
        }
    }
    // A flood from anyone else must cost neither memory nor the controllers'
    // time: counted and dropped here, one datagram a minute reported.
    ++m_inconnus;
    const QMutexLocker verrou(&m_verrouFile);
    const auto dernier = m_derniersInconnus.constFind(ip);
    // Unsigned subtraction stays right when the tick wraps: from 4294967000 to 500 gives 796 ms.
    if (dernier != m_derniersInconnus.constEnd() && maintenant - dernier.value() < kIntervalleInconnuMs) {
        return false;
    }
    if (maintenant - m_debutMinuteInconnus >= kIntervalleInconnuMs) {
        m_debutMinuteInconnus = maintenant;
        m_inconnusSignales = 0;
    }
    // Shared by all strangers: within one window the 21st new address is dropped even if never
    // seen before.
    if (m_inconnusSignales >= kInconnusSignalesParMinute) {
        return false;
    }
    ++m_inconnusSignales;
    // Bounds the table. Forgetting everyone may let an address be reported again early, but the
    // shared limit of 20 still holds.
    if (m_derniersInconnus.size() >= 4096) {
        m_derniersInconnus.clear();
    }
    m_derniersInconnus.insert(ip, maintenant);
    return true;
}

// Queued, unless the queue is full for this sender or for all, or the same
// scenario already waits; false when it was not queued.
bool TCustomSupervision2::enfile(TMemoTrameRecue&& trame, quint32 ip)
{
    const QMutexLocker verrou(&m_verrouFile);
    // No controller may fill the queue for the others, nor all of them the memory.
    if (m_enFileParExpediteur.value(ip) >= kEnFileParAutomateMax || m_file.size() >= kFileMax) {
        ++m_debordements;
        return false;
    }
    const QByteArray cle = cleScenario(trame);
    if (!cle.isEmpty()) {
        if (m_scenariosEnFile.contains(cle)) {
            ++m_repetitionsIgnorees;
            return false;
        }
        // Recorded only after the capacity test: the key of a frame that was not queued would
        // never be removed by traiteFile, and its repetitions would be refused from then on.
        m_scenariosEnFile.insert(cle);
    }
    m_file.push_back(std::move(trame));
    ++m_enFileParExpediteur[ip];
    return true;
}

// Entry point on the socket thread. The bytes and address are copied out first because the frame
// is moved into the queue, while verifieEcho still needs them. While processing is blocked,
// datagrams are dropped before the echo test too.
void TCustomSupervision2::recoit(TMemoTrameRecue trame)
{
    if (m_blocage.load()) {
        ++m_ignoreesBlocage;
        return;
    }
    const QByteArray donnees = trame.donnees;
    const quint32 maintenant = trame.tick;
    const quint32 ip = trame.expediteur.toIPv4Address();
    if (!expediteurAdmis(ip, maintenant)) {
        return;
    }
    const bool enFile = enfile(std::move(trame), ip);
    // A repetition is not queued twice, but it is a sign of life like any
    // datagram: counted, dated, and able to end a time-out.
    {
        const QMutexLocker verrou(&m_verrou);
        if (TCustomAutomate* automate = reelParAdresse(ip)) {
            automate->verifieEcho(donnees, maintenant);
        }
    }
    if (!enFile || m_blocage.load()) {
        return;
    }
    qsizetype longueur = 0;
    {
        const QMutexLocker verrou(&m_verrouFile);
        longueur = static_cast<qsizetype>(m_file.size());
    }
    int maxi = m_nbTrameMaxiMemo.load();
    // Raises the maximum without a lock. A failed exchange reloads maxi, so the loop ends once
    // this length is stored or a larger one is found.
    while (longueur > maxi && !m_nbTrameMaxiMemo.compare_exchange_weak(maxi, static_cast<int>(longueur))) {
    }
    // One wake-up is enough for a run of arrivals: longer queues already have a pass posted,
    // running or rearmed by m_suiteFile. A surplus pass just finds the queue empty.
    if (longueur == 1) {
        signaleFile();
    }
}

void TCustomSupervision2::signaleFile()
{
    // Queued, so traiteFile runs in this object's thread even when the socket thread asks.
    QMetaObject::invokeMethod(this, &TCustomSupervision2::traiteFile, Qt::QueuedConnection);
}

// One pass handles up to 256 frames or about 50 ms, whichever comes first; the time is checked
// between frames, so one slow handler can overrun it. debutLot and finLot surround even an empty
// or blocked pass.
void TCustomSupervision2::traiteFile()
{
    QElapsedTimer duree;
    duree.start();
    debutLot();
    for (int n = 0; n < kLotTraitement && duree.elapsed() < kDureeLotMs; ++n) {
        if (m_blocage.load()) {
            break;
        }
        TMemoTrameRecue trame;
        {
            const QMutexLocker verrou(&m_verrouFile);
            if (m_file.empty()) {
                break;
            }
            trame = std::move(m_file.front());
            m_file.pop_front();
            // The key and the sender's count leave under the same lock as the frame. From here a
            // repetition counts as new and is queued again, even while this one is being handled.
            m_scenariosEnFile.remove(cleScenario(trame));
            const quint32 ip = trame.expediteur.toIPv4Address();
            // Removing the entry at zero keeps the table to senders that have frames waiting.
            if (--m_enFileParExpediteur[ip] <= 0) {
                m_enFileParExpediteur.remove(ip);
            }
        }
        repartit(trame);
    }
    finLot();
    if (m_blocage.load()) {
        return;
    }
    // More keep coming: hand back to the event loop so that the 100 ms timer gets
    // its turn, then go on. A short timer rather than a posted call: while posted
    // calls keep coming, the event loop holds every timer back.
    const QMutexLocker verrou(&m_verrouFile);
    if (!m_file.empty()) {
        m_suiteFile.start();
    }
}

// Sorts frames by kind with no lock held. A stranger let through by expediteurAdmis also arrives
// here, so handlers can meet a sender that is not in the list.
void TCustomSupervision2::repartit(TMemoTrameRecue& trame)
{
    const auto genre = GenreDatagramme(reinterpret_cast<const std::uint8_t*>(trame.donnees.constData()),
                                       static_cast<std::size_t>(trame.donnees.size()));
    if (genre == GenreTrame::Autre) {
        Q_EMIT OnDonneeDisponible(trame);
        return;
    }
    trame.reconnu = -1;
    TUnScenario entete;
    entete.charge(trame.donnees);
    if (genre == GenreTrame::Scenario) {
        traiteTrameCD(entete.Scenario(), entete.Ligne(), entete.Msg(), entete.NumeroOF(), trame, trame.tick);
    } else {
        traiteTrameCX(entete.ValeurTexteLibre(), trame, trame.tick);
    }
}

void TCustomSupervision2::traiteTrameCD(int /*scenario*/, int /*ligne*/, int /*msg*/, quint32 /*numeroOF*/,
                                        TMemoTrameRecue& /*trame*/, quint32 /*tick*/)
{
}

void TCustomSupervision2::traiteTrameCX(int /*valeur*/, TMemoTrameRecue& /*trame*/, quint32 /*tick*/) {}

// Raises what a timer step noted, after the lock is released, so handlers may call the locking
// methods. A timeOut of -1 means nothing to tell.
void TCustomSupervision2::leveSuite(TCustomAutomate* automate, const TCustomAutomate::Suite& suite)
{
    if (suite.reemission) {
        Q_EMIT OnReemission(automate, suite.trame);
    }
    if (suite.abandon) {
        Q_EMIT OnAbandonReemission(automate, suite.trame);
    }
    if (suite.timeOut >= 0) {
        automate->notifieTimeOut(suite.timeOut == 1);
    }
}

void TCustomSupervision2::surTimer()
{
    ++m_cptTimer;
    // A handler that runs its own event loop can bring the timer back in here. The nested tick is
    // counted but does no work, so no state is advanced twice.
    if (m_dansTimer) {
        return;
    }
    m_dansTimer = true;
    const quint32 maintenant = m_horloge->tick();
    for (std::size_t i = 0;; ++i) {
        TCustomAutomate* automate = nullptr;
        TCustomAutomate::Suite suite;
        {
            const QMutexLocker verrou(&m_verrou);
            // The size is read again at each turn because handlers may change the list between two
            // turns.
            if (i >= m_automates.size()) {
                break;
            }
            automate = m_automates[i].get();
            automate->etapeEmission(maintenant, true, suite);
            automate->surveilleTimeOut(maintenant, suite);
        }
        leveSuite(automate, suite);
        {
            // An event handler may have reloaded the list.
            const QMutexLocker verrou(&m_verrou);
            // The pointer is only compared, not followed, until the list confirms it: the
            // controller may have been destroyed by a handler.
            if (i >= m_automates.size() || m_automates[i].get() != automate) {
                continue;
            }
        }
        // After the notification, which may have put the controller back to
        // normal while pushing its lines: the report must still stand.
        if (suite.timeOut == 1) {
            // Reaching 2 is what allows the next datagram to start the return to normal in
            // verifieEcho.
            automate->m_etatTimeOut = 2;
        } else if (suite.timeOut == 0) {
            automate->m_etatTimeOut = 0;
        }
        automate->surTick();
    }
    m_dansTimer = false;
    Q_EMIT OnTimer();
}

}  // namespace velt::plc
