/*
 * Keeps one planning board in step with the database and with the lock shared between stations,
 * and tells the views when to let go of orders and when to redraw. A load puts a new loader on the
 * same board; a change is accepted once the lock is granted, then waits on the board until it is
 * validated or dropped. Validation confirms the lock again, writes, empties the undo journal and
 * releases the lock. Timer ticks and reload signals give way while changes are pending or a
 * simulation runs. Before orders may be freed, avantRechargement goes out; the signals to redraw
 * follow once the board is usable again.
 */
#include "documentplanning.h"

#include "core/dates.h"
#include "core/paths.h"
#include "db/erreur.h"
#include "dm5.h"
#include "geometrie.h"
#include "rendu.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace velt::planning {

namespace {

const QString kCliquezValiderAnnuler =
    QStringLiteral("Cliquez sur un des boutons \"Valider\" ou \"Annuler\" du haut de l'écran");

// Number of the latest undo group, or 0 when the journal is empty. Compared with m_groupeAccepte,
// it tells whether the board has recorded a change that the lock has not yet covered.
int groupeCourant(const TPlanning& planning)
{
    return planning.Journal.vide() ? 0 : planning.Journal.entrees().back().Groupe;
}

}  // namespace

// The code is cast only when it is one of the accepted values; 9 or -2, for instance, gives
// Automatique instead of an enum value that nothing handles.
PeriodePlanning PeriodeDepuisCode(int code)
{
    if (code == -1 || (code >= 1 && code <= 8)) {
        return static_cast<PeriodePlanning>(code);
    }
    return PeriodePlanning::Automatique;
}

DocumentPlanning::DocumentPlanning(Tdm5& dm, QObject* parent)
    : QObject(parent), m_dm(dm), m_planning(std::make_unique<TPlanningKTR>())
{
    // The clock is held as a function; each load and each refresh copies its result into the
    // board, which then works with that fixed instant.
    maintenant = [] { return versDateTime(QDateTime::currentDateTime()); };
    // The callback is tested when a message comes, not here, so it can be set after construction.
    m_planning->message = [this](const std::string& t) {
        if (message) {
            message(QString::fromStdString(t));
        }
    };
    // With no question callback the answer is yes, so the board can work without a window.
    m_planning->question = [this](const std::string& t) { return !question || question(QString::fromStdString(t)); };
    // The lock is asked before the first move, so that a refusal moves nothing.
    m_planning->OnTestPeutCommencerPlanif = [this](bool& peut) { peut = demandeVerrou(); };
    // Replaces the text for code 0 while automatic follow-up is on, since the board is then
    // read-only because of it; otherwise the board's own text stands.
    m_planning->OnMessageErreur = [this](TUnOF*, int code, std::string& texte) {
        if (code == 0 && m_suivi) {
            texte = "Plannification interdite : désactivez le suivi automatique avant de plannifier";
        }
    };
    m_rafraichissement.setObjectName(QStringLiteral("TimerRaffraichissement"));
    connect(&m_rafraichissement, &QTimer::timeout, this, &DocumentPlanning::rafraichit);
    connect(&m_dm, &Tdm5::rechargePlanning, this, &DocumentPlanning::rechargeSiPossible);
}

// Views drop their order pointers first. The loader then goes before the board it refers to,
// whatever the order in which the members are declared.
DocumentPlanning::~DocumentPlanning()
{
    Q_EMIT avantRechargement();
    m_chargeur.reset();
}

db::Connexion& DocumentPlanning::planningConnexion() { return m_dm.connexion(); }

QString DocumentPlanning::texteVerrouAutrePoste() const { return m_dm.texteVerrou(true); }

// Reads a workshop into the existing board and returns whether the read succeeded. It announces
// the coming reload but not its end: the callers emit recharge and change themselves.
bool DocumentPlanning::charge(int atelier)
{
    Q_EMIT avantRechargement();
    m_planning->Maintenant = maintenant();
    // The old loader is deactivated before another is attached, as both work on the same board.
    if (m_chargeur) {
        m_chargeur->setActive(false);
    }
    m_chargeur = std::make_unique<TDBPlanningKTR>(m_dm.connexion(), *m_planning);
    // These settings must precede setActive(true), which reads the orders and uses them.
    m_chargeur->NumAtelier = atelier;
    m_chargeur->OFSoldeVisible = OFSoldeVisible;
    m_chargeur->CouleurOFLancement = CouleurOFLancement;
    m_chargeur->OnChargementPlanning = progression;
    m_planning->TypeAtelier = atelier == kAtelierSousTraitance ? TTypeAtelier::taSsT : TTypeAtelier::taAtelier;
    m_chargeur->message = [this](const QString& t) {
        if (message) {
            message(t);
        }
    };
    // The move limits of a workshop's opening: none.
    m_planning->VerrouillerOFs15jours = false;
    m_planning->VerrouillerNbJour = 0;
    m_planning->VerrouillerNbJourMaxi = 0;
    m_changementsAcceptes = false;
    m_groupeAccepte = 0;  // the undo groups start again with the new orders
    // Makes the next tick of the follow-up a complete load; rafraichit() clears it again after a
    // load of its own.
    m_premierTick = true;
    bool lu = true;
    try {
        m_chargeur->setActive(true);
    } catch (const std::exception&) {
        lu = false;  // the loader said why
    }
    // Reached after a failed read too: the workshop is then the current one all the same, and a
    // later reload knows what to read.
    m_atelier = atelier;
    m_dernierAtelier = atelier;
    m_dm.setAtelierCourant(atelier);
    m_dm.VerrouPlanning(ModeVerrou::Interrogation, false, 0);
    // The follow-up may itself have caused this load, and the board must stay read-only while it
    // runs.
    m_planning->LectureSeule = m_suivi;
    return lu;
}

// The right is named after the workshop's code: workshop 3 needs "FormChoixAtelier-3". The order
// of the list is kept.
QList<int> DocumentPlanning::ateliersPermis(const QList<int>& ateliers)
{
    QList<int> permis;
    for (int code : ateliers) {
        if (m_dm.peutUtiliser(QStringLiteral("FormChoixAtelier-%1").arg(code))) {
            permis.append(code);
        }
    }
    return permis;
}

// A negative code opens 0, the board of several workshops, on which demandeVerrou() refuses
// changes outside a simulation. The signals are sent even when the read failed, so that the views
// show what the board now holds.
bool DocumentPlanning::ouvre(int atelier)
{
    const bool lu = charge(atelier < 0 ? 0 : atelier);
    Q_EMIT recharge(false);
    Q_EMIT change();
    publieEtat();
    return lu;
}

// Choosing the current workshop again succeeds without a reload. Otherwise pending changes or a
// simulation block the switch, because loading would wipe them from the board.
bool DocumentPlanning::changeAtelier(int atelier)
{
    if (atelier == m_atelier) {
        return true;
    }
    if (modifie() || simulation()) {
        if (message) {
            message(simulation() ? QStringLiteral("Imposible de changer d'atelier : validez ou annulez "
                                                  "d'abord les simulations du planning")
                                 : QStringLiteral("Imposible de changer d'atelier : validez ou annulez "
                                                  "d'abord les modifications du planning"));
        }
        return false;
    }
    return ouvre(atelier);
}

// Closes the board, or returns false and touches nothing while changes are pending. A caller that
// wants to drop them must clear the modified flag first, as annuler() and abandonne() do.
bool DocumentPlanning::desactive()
{
    if (modifie()) {
        return false;
    }
    m_rafraichissement.stop();
    m_suivi = false;
    m_planning->LectureSeule = false;
    relache(occasion::kLiberationSansValidation);
    // The views let go before the loader is deactivated, which takes the orders off the board.
    Q_EMIT avantRechargement();
    if (m_chargeur) {
        m_chargeur->setActive(false);
    }
    // -1 stands for no workshop open, as opposed to 0, which is a board of several.
    m_atelier = -1;
    m_dm.setAtelierCourant(-1);
    Q_EMIT change();
    publieEtat();
    return true;
}

bool DocumentPlanning::peutFermer()
{
    if (!modifie()) {
        return true;
    }
    if (message) {
        message(kCliquezValiderAnnuler);
    }
    return false;
}

void DocumentPlanning::relache(int occasionAppel)
{
    // Our own hold, not the last query's view of it: a query made since (an
    // opening, the echo of our own lock event) notes "not held by another".
    if (m_dm.tenuIci()) {
        m_dm.VerrouPlanning(ModeVerrou::Liberation, false, occasionAppel);
    }
}

// Decides whether a change may be made, from the cheapest test to the dearest: simulation, single
// workshop, user's right, then the lock in the database. The refusals decided here explain
// themselves with a beep and a message.
bool DocumentPlanning::demandeVerrou()
{
    // A simulation is not written, so it needs no lock and does not keep other stations from
    // working.
    if (m_planning->Simulation) {
        return true;
    }
    if (m_atelier <= 0) {
        if (bip) {
            bip();
        }
        if (message) {
            message(QStringLiteral("Impossible de planifier plusieurs atelier."));
        }
        return false;
    }
    if (!m_dm.peutModifier(QStringLiteral("FormChoixAtelier-%1").arg(m_atelier))) {
        if (bip) {
            bip();
        }
        if (message) {
            message(QStringLiteral("Vous ne pouvez pas modifier les OFs sur cet atelier."));
        }
        return false;
    }
    // Asked of the database each time: a lock lost meanwhile (this station
    // stopped confirming it, another took it) is found before the change counts.
    return m_dm.VerrouPlanning(ModeVerrou::Demande, true, static_cast<int>(m_planning->Liste.NbTotal()));
}

// For a change already made on the board, where modifie() with a function asks beforehand. If
// group 2 was the last one accepted and the change made group 3, a granted lock moves the mark to
// 3; a refusal sees 3 > 2 and undoes that group alone.
void DocumentPlanning::apresChangement()
{
    if (!m_planning->Simulation) {
        if (demandeVerrou()) {
            m_changementsAcceptes = true;
            m_groupeAccepte = groupeCourant(*m_planning);
            m_planning->ModifPlanning = true;
        } else {
            // Only the change just made is taken back: earlier moves stay, and
            // so does the modified state they gave the board.
            if (groupeCourant(*m_planning) > m_groupeAccepte) {
                m_planning->AnnuleDernierGroupe(false);
            }
            m_planning->ModifPlanning = m_changementsAcceptes;
        }
    }
    Q_EMIT change();
    publieEtat();
}

// The mark must not stay above the last remaining group. With 3 accepted and an undo back to 2 it
// becomes 2; left at 3, a refused change that took number 3 again would pass for accepted and stay
// on the board.
bool DocumentPlanning::annuleDernier()
{
    if (!m_planning->AnnuleDernierGroupe(true)) {
        return false;
    }
    m_groupeAccepte = std::min(m_groupeAccepte, groupeCourant(*m_planning));
    Q_EMIT change();
    publieEtat();
    return true;
}

// Runs a change under the lock, which is obtained first so that a refusal leaves the board
// untouched and sends no signal. The function returns whether it changed something, and only then
// is the board marked as modified. A simulation gets past read-only mode and leaves the marks
// alone.
bool DocumentPlanning::modifie(const std::function<bool(TPlanningKTR&)>& changement)
{
    if ((m_planning->LectureSeule && !m_planning->Simulation) || !demandeVerrou()) {
        return false;
    }
    const bool fait = changement(*m_planning);
    if (fait && !m_planning->Simulation) {
        m_changementsAcceptes = true;
        m_groupeAccepte = groupeCourant(*m_planning);
        m_planning->ModifPlanning = true;
    }
    Q_EMIT change();
    publieEtat();
    return fait;
}

// Packs the lines the planner can see; those hidden or filtered out keep their gaps. The whole
// pass goes through modifie(), so the lock is asked once and not line by line.
bool DocumentPlanning::retasseTout()
{
    return modifie([](TPlanningKTR& p) {
        for (int i = 0; i < p.NbLignes(); ++i) {
            const auto* l = dynamic_cast<const TUneLigneKTR*>(p.LigneIndex(i));
            if (l != nullptr && !l->MasqueFiltre && !l->Masque) {
                p.RetasseLigne(l->CodePoste, true);
            }
        }
        return true;
    });
}

QString DocumentPlanning::texteErreur(const RapportValidation& rapport) const
{
    if (rapport.numeroOF.isEmpty()) {
        return QStringLiteral("Le planning n'a pas été enregistré.\r\n") + rapport.message;
    }
    return QStringLiteral("Erreur %1 sur l'OF %2\n\rFonction XSauvegarderPlanningOF(xOF)\n\r%3")
        .arg(QString::number(rapport.code), rapport.numeroOF, rapport.message);
}

// Returns true when the board has nothing left to save, which includes having had nothing to begin
// with. Both hooks must be set before sauve(), which calls them along the way.
bool DocumentPlanning::enregistre()
{
    if (!m_chargeur || !modifie()) {
        return true;
    }
    const int nb = static_cast<int>(m_planning->Liste.NbTotal());
    m_chargeur->verrou = [this, nb] { return m_dm.VerrouPlanning(ModeVerrou::Demande, true, nb); };
    // The echo of this station's own event is ignored from the commit on, not
    // before: a validation that fails leaves other stations' events heard.
    m_chargeur->avantPublication = [this] { m_dm.marqueValidation(); };
    const RapportValidation rapport = m_chargeur->sauve();
    switch (rapport.resultat) {
        case ResultatValidation::Validee:
        // Finding nothing to write ends like a successful save: the flags are cleared and the lock
        // is released, or this station would hold it for no reason.
        case ResultatValidation::RienAEcrire:
            m_planning->ModifPlanning = false;
            m_changementsAcceptes = false;
            m_planning->Journal = TMemoPositions();  // what is written can no longer be undone here
            m_groupeAccepte = 0;
            m_dm.VerrouPlanning(ModeVerrou::Liberation, false, nb);
            Q_EMIT change();
            publieEtat();
            return true;
        case ResultatValidation::VerrouRefuse:
            return false;  // the lock's own message was shown
        // The changes, the journal and the lock are left as they are, so the planner can try again
        // or cancel.
        default: {
            const QString texte = texteErreur(rapport);
            if (journal) {
                journal(texte);
            }
            if (message) {
                message(texte);
            }
            return false;
        }
    }
}

// With nothing modified the button closes the board. Otherwise it asks, saves, and closes if that
// was the answer; a failed save keeps the board open with its changes.
SuiteAction DocumentPlanning::valider()
{
    if (simulation()) {
        return finSimulation();
    }
    if (!modifie()) {
        return desactive() ? SuiteAction::Fermer : SuiteAction::Rester;
    }
    const ReponsePlanning r = questionPlanning
                                  ? questionPlanning(QStringLiteral("Enregistrer les modifications du planning ?"))
                                  : ReponsePlanning::Oui;
    // Evaluated from left to right: after Annuler, enregistre() is not called.
    if (r == ReponsePlanning::Annuler || !enregistre()) {
        return SuiteAction::Rester;
    }
    return r == ReponsePlanning::OuiFermer && desactive() ? SuiteAction::Fermer : SuiteAction::Rester;
}

SuiteAction DocumentPlanning::annuler()
{
    if (simulation()) {
        return finSimulation();
    }
    if (!modifie()) {
        return desactive() ? SuiteAction::Fermer : SuiteAction::Rester;
    }
    const ReponsePlanning r = questionPlanning
                                  ? questionPlanning(QStringLiteral("Annuler les modifications du planning ?"))
                                  : ReponsePlanning::Oui;
    if (r == ReponsePlanning::Annuler) {
        return SuiteAction::Rester;
    }
    // Cleared first because desactive() refuses to close a modified board.
    m_planning->ModifPlanning = false;
    relache(occasion::kLiberationSansValidation);
    if (r == ReponsePlanning::OuiFermer) {
        return desactive() ? SuiteAction::Fermer : SuiteAction::Rester;
    }
    // The moves are not undone one by one: reading the workshop again replaces them with what the
    // database holds.
    ouvre(m_atelier);
    return SuiteAction::Rester;
}

SuiteAction DocumentPlanning::finSimulation()
{
    // Nothing of a simulation is ever written: both buttons leave it, after the question.
    if (question && !question(QStringLiteral("Quitter la simulation ?\n\rLes déplacements simulés ne sont pas "
                                             "enregistrés."))) {
        return SuiteAction::Rester;
    }
    quitteSimulation();
    return SuiteAction::Rester;
}

// Closes without asking. The pending moves are first listed in the journal, the one trace this
// method leaves of them, as they are not written to the database.
void DocumentPlanning::abandonne()
{
    if (modifie() && journal) {
        QString texte = QStringLiteral("Planning : modifications non validées abandonnées (atelier %1)").arg(m_atelier);
        if (m_chargeur) {
            for (const TUnOfKTR* of : m_chargeur->ofsModifies()) {
                texte += QStringLiteral("\r\n  OF %1 : ligne %2, début %3")
                             .arg(QString::fromStdString(of->NumeroOF))
                             .arg(of->CodeLigne)
                             .arg(of->CodeLigne > 0
                                      ? depuisDateTime(of->DebutOF()).toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                      : QStringLiteral("-"));
            }
        }
        journal(texte);
    }
    // Both flags are dropped before desactive(), which would otherwise refuse and leave the board
    // open.
    m_planning->ModifPlanning = false;
    m_planning->Simulation = false;
    desactive();
}

// Pending changes rule a simulation out because leaving it reloads the workshop, and real moves
// would be lost along with the simulated ones.
bool DocumentPlanning::peutSimuler()
{
    return actif() && m_atelier > 0 && !modifie() && m_planning->TypeAtelier != TTypeAtelier::taSsT &&
           m_dm.peutUtiliser(QStringLiteral("XSimulation"));
}

// No reload on entry: the simulation starts from the board as displayed.
bool DocumentPlanning::entreSimulation()
{
    if (simulation()) {
        return true;
    }
    if (!peutSimuler()) {
        return false;
    }
    m_planning->Simulation = true;
    publieEtat();
    return true;
}

void DocumentPlanning::quitteSimulation()
{
    if (!simulation()) {
        return;
    }
    m_planning->Simulation = false;  // the load clears it too; said first for the views
    ouvre(m_atelier);
}

// Returns the state in force, not whether the call succeeded: false after declining the question
// means that the follow-up is still off.
bool DocumentPlanning::setSuiviAuto(bool suivi, int intervalleMs)
{
    if (suivi == m_suivi) {
        return m_suivi;
    }
    if (!suivi) {
        m_suivi = false;
        m_rafraichissement.stop();
        m_planning->LectureSeule = false;
        return false;
    }
    if (modifie()) {
        if (question && !question(QStringLiteral(
                            "Attention : les modifications apportées au planning vont être perdues.\n\rPour valider "
                            "les modifications, annulez cette fenêtre et cliquez sur le bouton \"Validation\".\n\r"
                            "Activer le raffraichissement automatique du planning ?"))) {
            return false;
        }
        // Must come before rafraichit(), which does nothing while the board is modified.
        m_planning->ModifPlanning = false;
    }
    // The follow-up only reads, so the lock is given back for other stations to plan with.
    relache(occasion::kLiberationRafraichissement);
    m_suivi = true;
    m_planning->LectureSeule = true;
    // The first tick reads everything again, and comes at once.
    m_premierTick = true;
    rafraichit();
    // The interval has a floor of one second: a request for 200 ms gives 1000.
    m_rafraichissement.start(std::max(1000, intervalleMs));
    return true;
}

// One tick of the follow-up: a complete load the first time, then light refreshes. The loader can
// still answer ChargementComplet, in which case the same tick goes on to a full load.
void DocumentPlanning::rafraichit()
{
    if (!m_chargeur || !actif() || modifie() || simulation()) {
        return;
    }
    const bool complet = m_premierTick;
    m_premierTick = false;
    m_planning->Maintenant = maintenant();
    // This starting value is what sends the first tick straight to the complete load below,
    // skipping the light refresh.
    ResultatRafraichissement r = ResultatRafraichissement::ChargementComplet;
    if (!complet) {
        // Ended orders are freed by the refresh: nothing may keep pointing at them.
        Q_EMIT avantRechargement();
        try {
            r = m_chargeur->rafraichit();
        } catch (const std::exception& e) {
            // A database hiccup skips this tick; the next one tries again.
            if (message) {
                message(QStringLiteral("Rafraîchissement impossible : ") + QString::fromUtf8(e.what()));
            }
            return;
        }
    }
    if (r == ResultatRafraichissement::ChargementComplet) {
        charge(m_atelier);
        // charge() has just set the flag for the next tick; left so, each tick would read the
        // whole workshop again.
        m_premierTick = false;
        Q_EMIT recharge(false);
    }
    Q_EMIT change();
    publieEtat();
}

// Reads one order again and returns whether it was found. After an error the result is false, but
// the signals still go out, because the views let go of their orders beforehand and have to take
// them up again.
bool DocumentPlanning::rechargeOF(int cleOF)
{
    if (!m_chargeur || !actif()) {
        return false;
    }
    // The order may be freed: nothing may keep pointing at it.
    Q_EMIT avantRechargement();
    bool trouve = false;
    try {
        trouve = m_chargeur->rechargeOF(cleOF);
    } catch (const std::exception& e) {
        if (message) {
            message(QStringLiteral("Rafraîchissement impossible : ") + QString::fromUtf8(e.what()));
        }
    }
    Q_EMIT change();
    publieEtat();
    return trouve;
}

void DocumentPlanning::rechargeSiPossible(int atelier)
{
    // Another station validated: read again unless the planner is at work.
    if (!actif() || modifie() || simulation()) {
        return;
    }
    // A code of 0 or less on either side means several workshops and concerns everyone. With
    // workshop 1 open, an event for 1 or 0 reloads and one for 2 is ignored.
    if (m_atelier <= 0 || atelier <= 0 || m_atelier == atelier) {
        charge(m_atelier);
        Q_EMIT recharge(true);
        Q_EMIT change();
        publieEtat();
    }
}

void DocumentPlanning::choisitPeriode(PeriodePlanning periode)
{
    m_periode = periode;
    Q_EMIT periodeChangee();
}

void DocumentPlanning::choisitDates(const QDate& debut, const QDate& fin)
{
    m_periode = PeriodePlanning::Autre;
    m_periodeDebut = debut;
    // An end before the start is brought back to the start, which leaves a period of one day.
    m_periodeFin = fin < debut ? debut : fin;
    Q_EMIT periodeChangee();
}

// Returns the first and last instants to display. Chosen dates include their last day whole: an
// end on the 5th becomes the 6th at 0:00 less one second, the 5th at 23:59:59.
std::pair<Instant, Instant> DocumentPlanning::plage() const
{
    const Instant aujourdhui = std::floor(m_planning->Maintenant);
    const int code = static_cast<int>(m_periode);
    if (m_periode == PeriodePlanning::Autre && m_periodeDebut.isValid()) {
        return {versDateTime(QDateTime(m_periodeDebut, QTime(0, 0))),
                versDateTime(QDateTime(m_periodeFin.addDays(1), QTime(0, 0))) - 1.0 / 86400};
    }
    // Code 2 is seven days; from 3 on, the length is the code less 2, so 3 gives one day and 8
    // gives six. Half an hour is added at both ends.
    if (code >= 2 && code <= 8) {
        // From today 0:00 (half an hour before) for a week or some days.
        return {aujourdhui - 0.5 / 24, aujourdhui + (code == 2 ? 7 : code - 2) + 0.5 / 24};
    }
    return GeometriePlanche::PlageAuto(*m_planning, m_planning->Maintenant);
}

// Counts the real orders that match and announces the text with the count. An empty text matches
// nothing, which is how a search is cleared.
int DocumentPlanning::recherche(const QString& texte)
{
    m_recherche = texte;
    int trouves = 0;
    for (std::size_t i = 0; i < m_planning->Liste.NbTotal(); ++i) {
        TBaseOF* of = m_planning->Liste.Total(i);
        if (of->IsOFReel() && !texte.isEmpty() && RenduPlanche::correspond(*of->OFReel(), texte)) {
            ++trouves;
        }
    }
    Q_EMIT rechercheChangee(texte, trouves);
    return trouves;
}

// An empty set means no filter and shows the lines again; otherwise those not in the set are
// masked.
void DocumentPlanning::filtreLignes(const QSet<int>& lignes)
{
    for (int i = 0; i < m_planning->NbLignes(); ++i) {
        if (auto* l = dynamic_cast<TUneLigneKTR*>(m_planning->LigneIndex(i))) {
            l->MasqueFiltre = !lignes.isEmpty() && !lignes.contains(l->CodePoste);
        }
    }
    Q_EMIT change();
}

QList<QPair<int, QString>> DocumentPlanning::groupes() const
{
    QList<QPair<int, QString>> liste;
    try {
        db::Transaction t(m_dm.connexion(), db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("select C_GROUPE, LIB_GROUPE from SP_LISTE_GROUPE_MACHINE(:iSurAtelier, 1) "
                                        "order by LIB_GROUPE"));
        r.parametre(QStringLiteral("iSurAtelier"), std::max(0, m_atelier));
        r.execute();
        while (r.suivant()) {
            liste.append({r.valeur(0).toInt(), r.valeur(1).toString().trimmed()});
        }
        t.valide();
    } catch (const db::ErreurBase&) {
        liste.clear();  // no groups offered: "Aucun" only
    }
    return liste;
}

// Turns a machine group into the set of its lines and hands it to filtreLignes(). Group 0 stops
// the loop at once, so the set stays empty and the filter is lifted.
void DocumentPlanning::filtreGroupe(int groupe)
{
    m_groupe = groupe;
    QSet<int> lignes;
    for (int i = 0; i < m_planning->NbLignes() && groupe != 0; ++i) {
        const auto* l = dynamic_cast<const TUneLigneKTR*>(m_planning->LigneIndex(i));
        if (l != nullptr && std::find(l->Groupes.begin(), l->Groupes.end(), groupe) != l->Groupes.end()) {
            lignes.insert(l->CodePoste);
        }
    }
    // A group with no line of this board still filters: nothing is shown, as asked.
    if (groupe != 0 && lignes.isEmpty()) {
        lignes.insert(-1);
    }
    filtreLignes(lignes);
}

// Rebuilds the set from the lines' own flags. When no line is masked it returns an empty set, the
// same value that filtreLignes() takes as no filter.
QSet<int> DocumentPlanning::lignesFiltrees() const
{
    QSet<int> lignes;
    bool filtre = false;
    for (int i = 0; i < m_planning->NbLignes(); ++i) {
        if (const auto* l = dynamic_cast<const TUneLigneKTR*>(m_planning->LigneIndex(i))) {
            filtre = filtre || l->MasqueFiltre;
            if (!l->MasqueFiltre) {
                lignes.insert(l->CodePoste);
            }
        }
    }
    return filtre ? lignes : QSet<int>();
}

std::vector<EquipeSemaine> DocumentPlanning::equipes() const
{
    try {
        return m_chargeur ? m_chargeur->equipes() : std::vector<EquipeSemaine>();
    } catch (const db::ErreurBase&) {
        return {};  // one row per step, then
    }
}

// Returns the path written, or an empty text on failure. If a name cannot be opened, say because
// another program holds the file, the next is tried: nom.csv, then nom-1.csv up to nom-5.csv.
// Callers must test the path and not `erreur`, which may still hold the message of an earlier
// name.
QString DocumentPlanning::ecritExport(const QString& nom, const std::vector<std::string>& lignes, QString& erreur)
{
    const QString dossier = DossierTemporaire();
    for (int n = 0; n <= 5; ++n) {
        const QString chemin =
            QDir(dossier).filePath(nom + (n == 0 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".csv"));
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            erreur = fichier.errorString();
            continue;
        }
        bool ecrit = true;
        for (const std::string& l : lignes) {
            // Once a write fails, the && chain skips the remaining ones. A write error ends the
            // export rather than moving on to another name, since the folder stays the same.
            ecrit = ecrit && fichier.write(l.c_str()) >= 0 && fichier.write("\r\n") >= 0;
        }
        // A full disk shows only when the data reaches it: a half-written file is a failure.
        ecrit = ecrit && fichier.flush();
        if (!ecrit) {
            erreur = fichier.errorString();
            return {};
        }
        return chemin;
    }
    return {};
}

int DocumentPlanning::nbPlanifies() const
{
    int planifies = 0;
    for (std::size_t i = 0; i < m_planning->Liste.NbTotal(); ++i) {
        const TBaseOF* of = m_planning->Liste.Total(i);
        // Waiting orders have line -1, so 0 and above means placed on a line.
        planifies += of->IsOFReel() && of->CodeLigne >= 0 ? 1 : 0;
    }
    return planifies;
}

int DocumentPlanning::nbAttente() const { return static_cast<int>(m_planning->Liste.ListeAttente.ofs.size()); }

void DocumentPlanning::publieEtat() { Q_EMIT modifieChange(modifie(), simulation()); }

}  // namespace velt::planning
