#pragma once

#include "dbplanning.h"
#include "planningktr.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace velt::planning {

class Tdm5;

// The span of time the board shows (the tag the settings store as "Periode").
enum class PeriodePlanning : int {
    Autre = -1,  // from a day to a day
    Automatique = 1,
    Semaine = 2,
    UnJour = 3,
    DeuxJours = 4,
    TroisJours = 5,
    QuatreJours = 6,
    CinqJours = 7,
    SixJours = 8,
};
PeriodePlanning PeriodeDepuisCode(int code);

// The planner's answer to "Enregistrer..." and "Annuler les modifications du planning ?".
enum class ReponsePlanning { Annuler, OuiFermer, Oui };

// What the window does after a validation or a cancellation.
enum class SuiteAction { Rester, Fermer };

// The planning of one workshop as the planner works on it, without any widget:
// the engine and its loader, the workshop, period, line filter and search, the
// modified state and the undo history, the planning lock asked before the first
// change, validation, cancellation and the automatic refresh. The board, the
// waiting zone, the curve and the window observe it through its signals and
// keep order keys, never pointers a reload frees.
class DocumentPlanning : public QObject {
    Q_OBJECT
public:
    explicit DocumentPlanning(Tdm5& dm, QObject* parent = nullptr);
    ~DocumentPlanning() override;

    TPlanningKTR& planning() { return *m_planning; }
    const TPlanningKTR& planning() const { return *m_planning; }
    TDBPlanningKTR* chargeur() { return m_chargeur.get(); }
    // The workshop shown (0: all); -1 while the board is inactive.
    int atelier() const { return m_atelier; }
    bool actif() const { return m_atelier >= 0; }
    // The workshop last opened, kept while the board is inactive.
    int dernierAtelier() const { return m_dernierAtelier; }
    db::Connexion& planningConnexion();
    // Who plans, when it is another station; empty otherwise.
    QString texteVerrouAutrePoste() const;
    bool modifie() const { return m_planning->ModifPlanning; }
    bool simulation() const { return m_planning->Simulation; }

    // Loads a workshop (0: every workshop); false when it could not be read.
    bool ouvre(int atelier);
    // The planner's choice of another workshop: refused (message) while moves
    // or simulations are unsaved.
    bool changeAtelier(int atelier);
    // Board emptied, workshop -1, refresh stopped, lock given back. Refused while
    // moves are unsaved: nothing of them is lost.
    bool desactive();
    // The window may close: true when nothing is unsaved, else the message.
    bool peutFermer();

    // The planning lock, asked before the first change (the engine's question).
    bool demandeVerrou();
    // A change was just made on the engine (the board, a menu, an undo). Kept
    // when this station may plan; otherwise only that change is taken back.
    void apresChangement();
    bool annuleDernier();
    bool retasseTout();
    // A change made by a menu: the lock asked first (a refusal changes
    // nothing), then the change; false when refused or when it did nothing.
    bool modifie(const std::function<bool(TPlanningKTR&)>& changement);

    // Writes the moves; true when the board is clean afterwards.
    bool enregistre();
    // The tool bar's "Valider" and "Annuler", with their questions.
    SuiteAction valider();
    SuiteAction annuler();
    // Drops the moves without asking (a forced close, the closing hour); they
    // are written to the journal first.
    void abandonne();

    // Simulation ("Mode simulation", key "XSimulation"): what-if moves on the
    // board, allowed even while it follows the plant, never written and never
    // asking the lock. Possible on a real workshop with nothing unsaved.
    bool peutSimuler();
    bool entreSimulation();
    // Back to the database's planning: the what-if moves are dropped.
    void quitteSimulation();

    // The automatic refresh ("Suivi auto"): true when it is on afterwards.
    bool setSuiviAuto(bool suivi, int intervalleMs = 60000);
    bool suiviAuto() const { return m_suivi; }
    // One tick of the refresh: the first a full load, then the changed orders.
    void rafraichit();
    // Another station validated the planning of a workshop (0: all).
    void rechargeSiPossible(int atelier);
    // The order window wrote, created or deleted an order: that order alone is
    // read again (or leaves the board); the planner's unsaved moves stay.
    bool rechargeOF(int cleOF);

    // The period shown and its span (start, end) from now.
    void choisitPeriode(PeriodePlanning periode);
    void choisitDates(const QDate& debut, const QDate& fin);
    PeriodePlanning periode() const { return m_periode; }
    QDate periodeDebut() const { return m_periodeDebut; }
    QDate periodeFin() const { return m_periodeFin; }
    std::pair<Instant, Instant> plage() const;
    // The search (number, article, client); the number of orders found.
    int recherche(const QString& texte);
    QString texteRecherche() const { return m_recherche; }
    // Only these lines (empty: every line).
    void filtreLignes(const QSet<int>& lignes);
    // The machine groups of the workshop (code, label), by label.
    QList<QPair<int, QString>> groupes() const;
    // Only the lines of the machines of a group (0: "Aucun", every line).
    void filtreGroupe(int groupe);
    int groupeFiltre() const { return m_groupe; }
    QSet<int> lignesFiltrees() const;

    // The workshop's weekly team shifts (none for every workshop, or unreadable).
    std::vector<EquipeSemaine> equipes() const;
    // An export's lines into "TEMP" as <nom>.csv (the next free name when another
    // program holds it, up to five); the file written, empty with the reason.
    static QString ecritExport(const QString& nom, const std::vector<std::string>& lignes, QString& erreur);

    int nbPlanifies() const;
    int nbAttente() const;

    // Finished orders stay on the board (the setting "OFSoldeSupprime" off).
    bool OFSoldeVisible = false;
    // The upper colour of the orders marked for launch.
    std::uint32_t CouleurOFLancement = 10216071;
    // The subcontractors' workshop: its board is planned in its own mode.
    static constexpr int kAtelierSousTraitance = 9;
    // The workshops this user may open ("FormChoixAtelier-n", 0 for all of
    // them) among those given, in their order.
    QList<int> ateliersPermis(const QList<int>& ateliers);
    // Each step of a load, for the loading window.
    std::function<void(EtapeChargement, int, int)> progression;

    // What the window shows and asks.
    std::function<void(const QString&)> message;
    std::function<void()> bip;
    std::function<ReponsePlanning(const QString&)> questionPlanning;
    std::function<bool(const QString&)> question;
    // Where the journal of dropped moves goes (the debug file).
    std::function<void(const QString&)> journal;
    // The clock of the board's "now" (tests set it).
    std::function<Instant()> maintenant;

Q_SIGNALS:
    // The orders or their dates changed: views redraw.
    void change();
    void modifieChange(bool modifie, bool simulation);
    // Before the orders are freed: views drop what they hold of them.
    void avantRechargement();
    // After a load; `distant` when another station's validation caused it.
    void recharge(bool distant);
    void periodeChangee();
    void rechercheChangee(const QString& texte, int trouves);

private:
    bool charge(int atelier);
    SuiteAction finSimulation();
    void publieEtat();
    void relache(int occasion);
    QString texteErreur(const RapportValidation& rapport) const;

    Tdm5& m_dm;
    std::unique_ptr<TPlanningKTR> m_planning;
    std::unique_ptr<TDBPlanningKTR> m_chargeur;
    int m_atelier = -1;
    int m_dernierAtelier = -1;
    bool m_suivi = false;
    bool m_premierTick = true;
    // Moves of this session the lock was granted for: a later refusal takes
    // back only its own change.
    bool m_changementsAcceptes = false;
    int m_groupeAccepte = 0;  // the undo group of the last change the lock covered
    QTimer m_rafraichissement;
    PeriodePlanning m_periode = PeriodePlanning::Automatique;
    QDate m_periodeDebut;
    QDate m_periodeFin;
    QString m_recherche;
    int m_groupe = 0;
};

}  // namespace velt::planning
