#pragma once

#include "commandesautomate.h"
#include "script.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include <deque>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace velt::simulateur {

// Faults played on the wire, in both directions, drawn from one seeded generator
// so that a run can be replayed.
struct Defauts {
    double perteEmission = 0;   // datagrams to the server lost
    double perteReception = 0;  // datagrams from the server lost
    double doublon = 0;         // either way, delivered twice
    double retard = 0;          // either way, held back by `retardMs`
    int retardMs = 300;
    quint32 graine = 1;
};

// A steady production on every line: one cycle per `cycleMs`, `empreintes`
// pieces per cycle, a scrap every `rebutTous` cycles, a carton every
// `piecesParCarton` pieces, a stop every `arretTous` cycles (state `etatArret`
// then `etatMarche` again) and the next OF of the list every `cyclesParOF` cycles.
// An order as a line runs it: its code in the frames and, for the plant's
// controllers, the number its bar code carries (DebutOF).
// What the order's own data say, when given (0, or -1 for the carton, means
// the production's figure): its tool's real cavities (pieces per cycle), its
// article's carton size, the pieces still to make (the order ends when they
// are made, instead of after `cyclesParOF`) and the cycle time of its rate.
struct OfSimule {
    quint32 code = 0;
    QString numero;
    int empreintes = 0;
    int piecesParCarton = -1;
    quint32 quantite = 0;
    int cycleMs = 0;
    // Already started on the line: the simulation goes on with it, no DebutOF.
    bool enCours = false;
};
// "code:numero:empreintes:carton:quantite:cycle", every part after the code
// optional; a leading "+" for an order already started on the line.
std::optional<OfSimule> LitOfSimule(const QString& texte);

struct Production {
    bool active = false;
    int cycleMs = 1000;
    int empreintes = 1;
    int rebutTous = 0;
    int piecesParCarton = 0;
    int arretTous = 0;
    int etatMarche = 1;
    int etatArret = 2;
    int cyclesParOF = 0;
    // Above 0: a stop lasts that many cycle times (nothing produced), each line's
    // stops falling on different cycles, and is followed by a cause among
    // `causesArret` (a state code, in turn) when there are any.
    int cyclesArret = 0;
    QList<int> causesArret;
    // Above 0 (orders with numbers): between two orders the line is in this
    // state for `cyclesChangement` cycle times (a changeover) before the next starts.
    int etatChangement = 0;
    int cyclesChangement = 0;
    QList<quint32> ofs{1};
    // Above 0: each line runs its own order, this base + controller index x 12 + line - 1.
    quint32 baseOFParLigne = 0;
    // Orders of given lines ("127.0.0.2/1"), before `ofs`. With numbers, a line
    // starts each order with DebutOF and ends it with FinOF instead of ChangementOF.
    QMap<QString, QList<OfSimule>> ofsParLigne;
};

struct Configuration {
    int repetitionMs = 1000;
    // Register layout of the plant's own controllers (line × 1000 + 1000) rather
    // than the generic one (line × 500 + 1000).
    bool genreUsine = true;
    Defauts defauts;
    Production production;
};

// What was acknowledged by the server for one OF of one line.
struct VeriteOF {
    quint64 cycles = 0;
    quint64 quantite = 0;
    // Counters as the controller last reported them, and what it had counted
    // before its counters were last cleared (cycles and quantity are the sums).
    quint64 compteurCycles = 0;
    quint64 compteurQuantite = 0;
    quint64 cyclesAvantRemise = 0;
    quint64 quantiteAvantRemise = 0;
    quint64 rebut = 0;
    quint64 cartons = 0;
    quint64 scenarios = 0;
};

// A frame waiting to leave; a forged one is not part of what the line produced.
struct TrameAEnvoyer {
    TrameAEnvoyer(const plc::TUnScenario& t, bool v = true) : trame(t), verite(v) {}  // NOLINT: frames queue as is
    plc::TUnScenario trame;
    bool verite = true;
};

struct LigneSimulee {
    int numero = 0;
    quint16 compteur = 0;
    std::deque<TrameAEnvoyer> aEnvoyer;
    bool enVol = false;
    plc::TUnScenario trame;
    bool trameVerite = true;
    qint64 derniereEmission = 0;
    qint64 premiereEmission = 0;  // of the frame in flight, for its acknowledgement delay
    quint64 emises = 0;
    quint64 repetitions = 0;
    quint64 acquittees = 0;
    std::map<quint32, VeriteOF> verite;
    // Generated production.
    // The line's orders, worked out from the settings once: every tick asks.
    mutable std::optional<QList<OfSimule>> ofs;
    qint64 prochainCycle = 0;
    int indexOF = 0;
    quint32 nbCycle = 0;
    quint32 quantite = 0;
    quint32 cartons = 0;
    quint32 piecesCarton = 0;
    int cyclesDepuisOF = 0;
    bool demarree = false;
    // The last of its orders with a quantity was made: the line has nothing left to run.
    bool ordresFinis = false;
    // A stop or a changeover in progress: cycle times left, and what follows it.
    enum class Reprise { Marche, OrdreSuivant };
    int pause = 0;
    Reprise reprise = Reprise::Marche;
    int arrets = 0;
};

struct AutomateSimule {
    QHostAddress adresse;
    std::vector<LigneSimulee> lignes;
    ImageAutomate image;
    quint64 recus = 0;
    quint64 mauvais = 0;
};

struct Datagramme {
    int automate = 0;  // 0-based
    QByteArray donnees;
};

// Any number of controllers, each with up to 12 lines. The network side hands
// it the datagrams the server sent and the time; it answers with what the
// controllers send.
class Simulateur {
public:
    explicit Simulateur(Configuration configuration);

    int ajouteAutomate(const QHostAddress& adresse, int nbLignes);
    // Events whose controller is unknown or whose line is outside its lines are refused.
    bool chargeScript(const std::vector<EvenementScript>& evenements, QString* erreur = nullptr);
    // A scenario to send from a line, as soon as the line is free (tests, scripts).
    void ajouteScenario(int automate, int ligne, const plc::TUnScenario& trame);
    // A controller restarted mid-order: its cycle and quantity counters start again from zero.
    void remetCompteurs(int automate, int ligne);
    // A corrupted or forged cycle report on the line's current order: sent like
    // any frame, but not part of what the line produced.
    void ajouteCycleFalsifie(int automate, int ligne, quint32 quantite, quint32 cycles);

    // Stops (or resumes) the generated production; what is queued still goes out.
    void setProductionActive(bool active) { m_config.production.active = active; }

    std::vector<Datagramme> avance(qint64 maintenant);
    // A datagram received by a controller: echoed, applied to its registers, and
    // read for the acknowledgements of its lines.
    void recoit(int automate, const QByteArray& donnees, qint64 maintenant);

    const std::vector<AutomateSimule>& automates() const { return m_automates; }
    // Every scenario generated or scripted has been acknowledged.
    bool termine() const;
    quint64 perdues() const { return m_perdues; }
    quint64 doublees() const { return m_doublees; }
    quint64 retardees() const { return m_retardees; }
    // Milliseconds from a scenario's first emission to its acknowledgement, per scenario.
    const std::vector<qint64>& latencesAcquittement() const { return m_latences; }
    QJsonObject histogrammeLatences() const;
    qint64 centileLatence(double p) const;

    QJsonObject enJson() const;
    QString resume() const;

    // Base address of a line's registers.
    int baseLigne(int ligne, int sousLigne = 0) const;

private:
    struct Differe {
        qint64 quand;
        int automate;
        QByteArray donnees;
        bool versServeur;
    };
    void emet(int automate, const QByteArray& donnees, qint64 maintenant, std::vector<Datagramme>& sortie);
    void traite(int automate, const QByteArray& donnees, qint64 maintenant, std::vector<Datagramme>& sortie);
    void produit(int automate, LigneSimulee& ligne, qint64 maintenant);
    QList<OfSimule> ofsDeLigne(int automate, const LigneSimulee& ligne) const;
    void enregistreVerite(LigneSimulee& ligne, const plc::TUnScenario& trame);
    LigneSimulee* ligne(int automate, int numero);
    bool tire(double probabilite);

    Configuration m_config;
    std::vector<AutomateSimule> m_automates;
    std::vector<EvenementScript> m_script;  // sorted by instant
    std::size_t m_prochainScript = 0;
    std::deque<Datagramme> m_aRenvoyer;  // echoes waiting for the next step
    std::vector<Differe> m_differes;
    std::mt19937 m_hasard;
    qint64 m_debut = -1;
    quint64 m_perdues = 0;
    quint64 m_doublees = 0;
    quint64 m_retardees = 0;
    std::vector<qint64> m_latences;
};

}  // namespace velt::simulateur
