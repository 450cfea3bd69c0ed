#pragma once

#include "commandes.h"
#include "core/horloge.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QThread;

namespace velt::plc {

class FilSocket;
class TCustomSupervision2;

// A refusal of the link (start while running, port change while running...).
class ErreurSupervision : public std::runtime_error {
public:
    explicit ErreurSupervision(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// One datagram read from the socket, waiting in the queue for the main thread.
struct TMemoTrameRecue {
    quint32 tick = 0;
    QHostAddress expediteur;
    quint16 port = 0;
    QByteArray donnees;
    int reconnu = 0;  // -1 once recognised as a scenario or free-text frame
};

// The frame concerned by a repetition or a give-up.
struct TMemoTrameEmise {
    quint32 tick = 0;
    QHostAddress destination;
    quint16 port = 0;
    QByteArray donnees;
};

constexpr int kIntervalleTimer = 100;
constexpr int kAttenteEcho = 4000;
constexpr int kTimeOutDefaut = 10000;
constexpr int kTimeOutPupitre = 25000;
// Datagrams read per notification of the socket, so that a flood cannot keep
// the socket thread's own loop from running.
constexpr int kLotLecture = 64;
// Records (and milliseconds) handed to the scenario layer per pass of the main
// thread, so that its timer keeps ticking while a flood is drained.
constexpr int kLotTraitement = 256;
constexpr int kDureeLotMs = 50;

// One controller: its pending commands and display texts, the frame awaiting
// its echo, and the watch over its silence.
class TCustomAutomate {
public:
    // A null address makes a controller that is not real: it never sends nor times out.
    TCustomAutomate(TCustomSupervision2* supervision, const QHostAddress& adresse, bool standard);
    TCustomAutomate(TCustomSupervision2* supervision, const QHostAddress& adresse, bool standard, bool reel);
    virtual ~TCustomAutomate() = default;
    TCustomAutomate(const TCustomAutomate&) = delete;
    TCustomAutomate& operator=(const TCustomAutomate&) = delete;

    TCustomSupervision2* Supervision() const { return m_supervision; }
    const QHostAddress& adresseIp() const { return m_adresse; }
    QString Adresse() const;
    bool AutomateReel() const { return m_reel; }
    // A standard controller, as opposed to an operator terminal.
    bool standard() const { return m_standard; }
    void setStandard(bool standard);

    // Builders: append to the pending commands (or queue a display text); they do
    // nothing for a controller that is not real.
    void ajouteCommande(const QByteArray& commande);
    void ecritMot(int mot, int valeur) { ajouteCommande(CommandeMot(mot, valeur)); }
    void ecritDoubleMot(int mot, std::uint32_t valeur) { ajouteCommande(CommandeDoubleMot(mot, valeur)); }
    void ecritPaireOctets(int mot, int a, int b) { ajouteCommande(CommandePaireOctets(mot, a, b)); }
    void ecritNbPersonne(int mot, double personnes) { ajouteCommande(CommandeNbPersonne(mot, personnes)); }
    void ecritRegistre(int registre, int valeur) { ajouteCommande(CommandeRegistre(registre, valeur)); }
    // `immediat`: sent at once as a datagram of its own, no echo awaited.
    void ecritMotTerminal(int mot, int valeur, bool immediat = false);
    void ecritDoubleMotTerminal(int mot, std::uint32_t valeur)
    {
        ajouteCommande(CommandeDoubleMotTerminal(mot, valeur));
    }
    void afficheTexte(int numero, const QString& texte);
    void ajouteTrameAffichage(const QByteArray& trame);
    void envoieDirect(const QByteArray& trame);
    // Sends the next pending frame now when no echo is awaited, as an echo
    // would: answers made at the end of a pass need not wait for the timer.
    void emetSiLibre();

    bool AttenteTrame() const;
    void setAttenteTrame(bool attente);
    QByteArray commandesEnAttente() const;
    int nbTextesEnAttente() const;
    QByteArray trameEnCours() const;

    int DureeAvantTimeOut() const { return m_dureeAvantTimeOut; }
    void setDureeAvantTimeOut(int ms) { m_dureeAvantTimeOut = ms <= 0 ? 10 : ms; }
    // 0 normal, 1 detected, 2 reported, 3 heard from again after a report.
    int etatTimeOut() const { return m_etatTimeOut.load(); }
    void remetEtatNormal() { m_etatTimeOut = 0; }
    TDateTime DernierTimeOut() const { return m_dernierTimeOut; }
    quint32 derniereReception() const { return m_derniereReception.load(); }

    int NbEnvoi() const { return m_nbEnvoi.load(); }
    int NbReemission() const { return m_nbReemission.load(); }
    int NbReception() const { return m_nbReception.load(); }
    int NbTimeOut() const { return m_nbTimeOut.load(); }
    bool DebutConnexion() const { return m_debutConnexion.load(); }

    int NumeroInterne = 0;

protected:
    // Raised on the main thread: true when the controller fell silent, false when
    // it was heard from again.
    virtual void notifieTimeOut(bool timeOut);
    // Once per timer tick, on the main thread, after the emission step.
    virtual void surTick() {}
    // Told of every command appended and every display text queued.
    virtual void commandeAjoutee(const QByteArray& /*commande*/) {}
    virtual void texteAjoute(int /*numero*/, const QString& /*texte*/) {}

private:
    friend class TCustomSupervision2;

    // What one emission step did, for the events raised once the lock is released.
    struct Suite {
        bool reemission = false;
        bool abandon = false;
        int timeOut = -1;  // 1 reported, 0 cleared
        TMemoTrameEmise trame;
    };
    // Both run under the component's lock.
    void etapeEmission(quint32 maintenant, bool depuisTimer, Suite& suite);
    void surveilleTimeOut(quint32 maintenant, Suite& suite);
    bool verifieEcho(const QByteArray& recu, quint32 maintenant);
    void arme(quint32 maintenant);
    void envoie(const QByteArray& trame);

    TCustomSupervision2* m_supervision;
    QHostAddress m_adresse;
    bool m_standard;
    bool m_reel;
    QByteArray m_enAttente;
    std::vector<QByteArray> m_textes;
    QByteArray m_trameEnCours;
    bool m_attenteTrame = false;
    bool m_reemis = false;
    quint32 m_tickEmission = 0;
    std::atomic<quint32> m_derniereReception{0};
    int m_dureeAvantTimeOut = kTimeOutDefaut;
    std::atomic<int> m_etatTimeOut{0};
    TDateTime m_dernierTimeOut = 0;
    std::atomic<int> m_nbEnvoi{0};
    std::atomic<int> m_nbReemission{0};
    std::atomic<int> m_nbReception{0};
    std::atomic<int> m_nbTimeOut{0};
    std::atomic<bool> m_debutConnexion{true};
    std::atomic<bool> m_enReception{false};
};

// The UDP link with the controllers: a socket read in a thread of its own, the
// received datagrams handed to the main thread in arrival order, and one frame
// at a time per controller sent, awaited as echo, repeated once and given up.
class TCustomSupervision2 : public QObject {
    Q_OBJECT
public:
    explicit TCustomSupervision2(QObject* parent = nullptr, Horloge* horloge = nullptr);
    ~TCustomSupervision2() override;

    QString AddrReception() const { return m_addrReception; }
    void setAddrReception(const QString& adresse);
    QString LocalAddr() const { return m_localAddr; }
    // Datagrams read and dropped while processing was blocked.
    quint64 ignoreesBlocage() const { return m_ignoreesBlocage.load(); }
    // Datagrams from addresses that are no controller of ours, and those of a
    // controller dropped because too many of its own were already waiting.
    quint64 datagrammesInconnus() const { return m_inconnus.load(); }
    quint64 debordements() const { return m_debordements.load(); }
    // Of a sender that is no controller, one datagram a minute goes on to be
    // reported, and at most so many of all such senders together (spoofed
    // sources are all new). At most one pass's worth of one controller's
    // datagrams wait in the queue: a flooding controller delays the others by
    // one pass at most (a controller has one frame in flight per line).
    static constexpr quint32 kIntervalleInconnuMs = 60000;
    static constexpr int kInconnusSignalesParMinute = 20;
    static constexpr int kEnFileParAutomateMax = kLotTraitement;
    static constexpr std::size_t kFileMax = 100000;
    void setLocalAddr(const QString& adresse) { m_localAddr = adresse; }
    int PortListen() const { return m_portListen; }
    void setPortListen(int port);
    int PortEmission() const { return m_portEmission; }
    void setPortEmission(int port) { m_portEmission = port; }
    int DureeAvantTimeOutDefaut() const { return m_dureeAvantTimeOutDefaut; }
    void setDureeAvantTimeOutDefaut(int ms);
    int NbTrameMaxiMemo() const { return m_nbTrameMaxiMemo.load(); }
    void setNbTrameMaxiMemo(int n) { m_nbTrameMaxiMemo = n; }
    int NbEnvoiTotal() const;
    int NbReemissionTotal() const;
    int NbTimeOut() const;
    int NumSupervision = 0;
    int CptTimer() const { return m_cptTimer; }
    bool BlocageTraitement() const { return m_blocage.load(); }
    virtual void setBlocageTraitement(bool blocage);

    // The port the socket is bound to (the listening port, or the one the system
    // chose when that is 0); 0 while stopped.
    quint16 portLie() const { return m_portLie; }
    bool enCours() const { return m_fil != nullptr; }

    void Demarre();
    virtual void Arrete();

    int NbAutomate() const;
    TCustomAutomate* automate(int index) const;
    TCustomAutomate* chercheAutomate(const QHostAddress& adresse, bool creer = false);
    // Takes ownership; the list keeps the order of addition.
    TCustomAutomate* ajouteAutomate(std::unique_ptr<TCustomAutomate> automate);
    void videAutomates();
    // Reorders the list and numbers the controllers from 0 in the new order.
    void trieAutomates(const std::function<bool(const TCustomAutomate&, const TCustomAutomate&)>& avant);

    int nbTramesEnFile() const;
    // Repetitions of scenario frames dropped because the same frame was still queued.
    quint64 repetitionsIgnorees() const;
    int nbAutomatesAvecCommandes() const;
    int nbTextesEnFile() const;
    void ecritRegistreTous(int registre, int valeur);

    static QString TexteEtatSocket(int etat);
    // The machine's own address as the controllers are told it: the last IPv4
    // address of the list, the loopback one replaced by 127.0.0.120.
    static QString AdresseLocale(const QList<QHostAddress>& adresses);

    Horloge& horloge() const { return *m_horloge; }

    // The timer's work, callable directly by tests driving a manual clock.
    void surTimer();
    // Hands every queued datagram to the dispatch (the "datagrams waiting" message).
    void traiteFile();

Q_SIGNALS:
    void OnDonneeDisponible(const velt::plc::TMemoTrameRecue& trame);
    void OnReemission(velt::plc::TCustomAutomate* automate, const velt::plc::TMemoTrameEmise& trame);
    void OnAbandonReemission(velt::plc::TCustomAutomate* automate, const velt::plc::TMemoTrameEmise& trame);
    void OnTimeOut(velt::plc::TCustomAutomate* automate, bool timeOut);
    void OnTimer();
    void OnFin();

protected:
    virtual int portEcoute() const { return m_portListen; }
    virtual std::unique_ptr<TCustomAutomate> creeAutomate(const QHostAddress& adresse);
    virtual void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, TMemoTrameRecue& trame,
                               quint32 tick);
    virtual void traiteTrameCX(int valeur, TMemoTrameRecue& trame, quint32 tick);
    // Around each pass over the queue: what the frames of a pass changed may be
    // made durable once, at its end, before they are answered.
    virtual void debutLot() {}
    virtual void finLot() {}
    void repartit(TMemoTrameRecue& trame);

private:
    friend class TCustomAutomate;
    friend class FilSocket;

    // Socket thread side.
    void recoit(TMemoTrameRecue trame);
    bool expediteurAdmis(quint32 ip, quint32 maintenant);
    bool enfile(TMemoTrameRecue&& trame, quint32 ip);
    void envoie(const QHostAddress& adresse, const QByteArray& trame);
    void leveSuite(TCustomAutomate* automate, const TCustomAutomate::Suite& suite);
    void signaleFile();

    Horloge* m_horloge;
    QString m_addrReception;
    QString m_localAddr;
    std::atomic<quint64> m_ignoreesBlocage{0};
    std::atomic<quint64> m_inconnus{0};
    std::atomic<quint64> m_debordements{0};
    int m_portListen = 2001;
    int m_portEmission = 992;
    int m_dureeAvantTimeOutDefaut = kTimeOutDefaut;
    std::atomic<int> m_nbTrameMaxiMemo{0};
    int m_cptTimer = 0;
    bool m_dansTimer = false;
    std::atomic<bool> m_blocage{false};
    quint16 m_portLie = 0;
    std::atomic<int> m_descripteur{-1};

    // Serialises every emission step and every append to a pending text; never
    // held while an event is raised.
    mutable QMutex m_verrou;
    std::vector<std::unique_ptr<TCustomAutomate>> m_automates;
    // The real controllers by IPv4 address, the first of the list for an
    // address: every datagram looks its sender up, twice.
    QHash<quint32, TCustomAutomate*> m_reelsParAdresse;
    TCustomAutomate* reelParAdresse(quint32 ip) const;  // m_verrou held
    void indexeAutomates();                             // m_verrou held

    mutable QMutex m_verrouFile;
    std::deque<TMemoTrameRecue> m_file;
    // Scenario frames waiting in the queue, by sender and content: a
    // controller's repetition of a frame still waiting is not queued again, so
    // that a server running late is not buried under repetitions.
    QSet<QByteArray> m_scenariosEnFile;
    QHash<quint32, int> m_enFileParExpediteur;
    QHash<quint32, quint32> m_derniersInconnus;
    quint32 m_debutMinuteInconnus = 0;
    int m_inconnusSignales = 0;
    quint64 m_repetitionsIgnorees = 0;

    QTimer m_timer;
    QTimer m_suiteFile;
    QThread* m_thread = nullptr;
    FilSocket* m_fil = nullptr;
};

}  // namespace velt::plc

Q_DECLARE_METATYPE(velt::plc::TMemoTrameRecue)
Q_DECLARE_METATYPE(velt::plc::TMemoTrameEmise)
