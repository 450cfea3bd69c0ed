#pragma once

#include "courbe.h"
#include "planningktr.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

namespace velt::db {
class Connexion;
class Requete;
}  // namespace velt::db

namespace velt::planning {

// The steps of a load or a save, as the progress window shows them.
enum class EtapeChargement {
    Lignes = 0,
    Calendrier = 1,
    OFs = 2,
    RelectureOFs = 3,
    Sauvegarde = 4,
    TriAttente = 5,
    Liaisons = 10,
    Composants = 11,
    TempsPreparation = 12,
    Repeindre = 99,
    Jauge = -1,
    Fermer = -99,
};
QString TexteEtape(int etape);

enum class ResultatValidation {
    Validee,       // every changed order written, then published
    RienAEcrire,   // nothing changed since the load
    VerrouRefuse,  // another station plans: nothing written
    OFSupprime,    // an order no longer exists: nothing written
    Erreur,        // the database refused (connection lost...): nothing written
};

struct RapportValidation {
    ResultatValidation resultat = ResultatValidation::RienAEcrire;
    int nbEcrits = 0;
    int cleOF = 0;       // the order that failed
    QString numeroOF;    // its number, as the planner knows it
    long long code = 0;  // the database's error code
    QString message;
};

// What a refresh of the changed orders came to.
enum class ResultatRafraichissement {
    Fait,
    // An order started on a line the board does not show it on (or that the
    // board does not hold): only a full load puts it where the machine is.
    ChargementComplet,
};

// Binds the planning board to the production database: reads one workshop's
// lines, calendars and orders into the engine, keeps them fresh, and writes
// the orders the planner moved back in one transaction.
class TDBPlanningKTR {
public:
    TDBPlanningKTR(db::Connexion& connexion, TPlanningKTR& planning);

    int NumAtelier = 0;  // 0: every workshop; the subcontractors' mode (taSsT) reads workshop 9
    bool OFSoldeVisible = true;
    // The upper colour of the orders marked for launch ("CouleurOFLancement").
    std::uint32_t CouleurOFLancement = 10216071;
    bool RetasserAuto = false;
    // Progress (step, count, maximum) and messages for the window.
    std::function<void(EtapeChargement, int, int)> OnChargementPlanning;
    std::function<void(const QString&)> message;
    // Asked just before a validation writes: true when this station holds the
    // planning lock (the session module's request).
    std::function<bool()> verrou;
    // Called once every order is written, just before the commit that publishes
    // the planning event: the session notes the echo to ignore from then on.
    std::function<void()> avantPublication;

    bool Active() const { return m_actif; }
    // Loads (true) or clears (false) the board.
    void setActive(bool actif);
    // Reads again the orders the tracking moved (quantities, states, dates,
    // clocking) of this workshop.
    ResultatRafraichissement rafraichit();
    // The workshop's weekly team shifts (empty for every workshop).
    std::vector<EquipeSemaine> equipes() const;
    // Reads one order again (another station changed it); false when it no
    // longer exists.
    bool rechargeOF(int cleOF);
    // The orders whose line or dates differ from what was read or last written.
    QVector<TUnOfKTR*> ofsModifies() const;
    RapportValidation sauve();

private:
    // What a validation writes of an order: its place and dates, and what the
    // planner may change on the board without moving it.
    struct Position {
        int ligne = -1;
        Instant debutOF = 0;
        Instant debutProduction = 0;
        Instant finProduction = 0;
        Instant finOF = 0;
        bool verrouille = false;
        int groupe = 0;
        int pere = 0;
        int outil = 0;
        int coefficient = 100;  // percent
        // What a subcontractor said (its lines only): state and quantity made.
        int etat = 0;
        long long quantite = 0;
        // The quantity to make: what a split changes.
        long long aFaire = 0;
        // A part of a split order: its order and its tag (1 "A1", 2 "A2").
        int origine = 0;
        int partie = 0;
        bool operator==(const Position& autre) const;
    };
    // The board's order of a database key: a part of a split order carries
    // the opposite of its key on the board.
    TUnOfKTR* parCleBase(int cle) const;
    void vide();
    void chargeLignes();
    void chargeCalendriers();
    void chargeOFs();
    void chargeComposants();
    void chargeTypesOF();
    void remplitOF(TUnOfKTR& of, const db::Requete& r);
    // The production and end dates read, from the start already set.
    static void datesApres(TUnOfKTR& of, const db::Requete& r);
    // An order's row of the changed-order query.
    void relitOF(TUnOfKTR& of, const db::Requete& r, int etat) const;
    // A started order began when the machine said so: never after now.
    void datesDemarre(TUnOfKTR& of) const;
    // The workshop's condition of the changed-order query.
    QString conditionAtelier() const;
    Position position(const TUnOfKTR& of) const;
    void etape(EtapeChargement e, int nb = 0, int max = 0);
    void dit(const QString& texte);
    bool sousTraitance() const { return m_planning.TypeAtelier == TTypeAtelier::taSsT; }
    // The extra line of a machine for its row `indice` (2, 3...), made when missing.
    int ligneSupplementaire(int machine, int indice);

    static constexpr int kAtelierSousTraitance = 9;

    db::Connexion& m_connexion;
    TPlanningKTR& m_planning;
    bool m_actif = false;
    QHash<int, Position> m_lu;  // by order key: as read or last written
};

}  // namespace velt::planning
