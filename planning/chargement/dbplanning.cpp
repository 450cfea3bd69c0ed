/*
 * Carries the planning board between the database and memory. setActive(true) empties the board,
 * then reads lines, calendars, kinds of order and orders; rafraichit and rechargeOF later bring in
 * news, and sauve writes what the planner changed. They share m_lu, the position of orders by
 * board key as last read or written: ofsModifies compares the board with it, so code that adds,
 * removes or rekeys an order must keep it in step. Parts of a split order have negative keys on
 * the board, and parCleBase finds them from the database's positive ones.
 */
#include "dbplanning.h"

#include "core/dates.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "db/procedure.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace velt::planning {

namespace {

// The columns of the orders' query, by position.
enum ColonneOF {
    // The values count from 0 and index a SELECT *, so they must follow the procedure's output
    // exactly: a name inserted in the middle shifts the ones after it onto other columns.
    cC_OF = 0,
    cN_OF,
    cN_OPERATION,
    cN_POSTE,
    cDHD_OF,
    cDHD_PROD,
    cDHF_PROD,
    cDHF_OF,
    cC_ETAT_OF,
    cQTE_LANCEE,
    cQTE_BONNE,
    cVALIDE,
    cCOULEUR1,
    cCOULEUR2,
    cCAD_THEO,
    cDH_POINTAGE,
    cDEBUT_AU_PLUT_TOT,
    cFIN_AU_PLUT_TARD,
    cC_ARTICLE,
    cC_OUTIL,
    cTPS_PREPARATION,
    cTPS_DEMONT,
    cCAD_INST,
    cCADENCE_PLANIF,
    cREF_ARTICLE,
    cLIB_ARTICLE,
    cNB_EMPR_REEL,
    cNB_EMPR_THEO,
    cREF_CLIENT,
    cLIB_CLIENT,
    cVERROUILLE,
    cREBUT_MANUEL,
    cREF_OUTIL,
    cLIB_OUTIL,
    cLIB_ETAT_OUTIL,
    cC_ATELIER,
    cC_ATELIER_FORCE,
    cC_GESTIONNAIRE,
    cLIB_GESTIONNAIRE,
    cINDICE_LIGNE,
    cC_TYPE_OF,
    cCOEFF_CADENCE,
    cPROFIL,
    cN_OPERATION_GPAO,
    cLIBELLE_OP,
    cC_OF_LIE,
    cOBSERVATION,
    cNB_BARQUETTE,
    cNB_CARTON,
    cNB_PIECE_BARQUETTE,
    cNB_PIECE_CARTON,
    cNB_PERSONNE_THEO,
    cN_POSTE_DECORATION,
    cN_POSTE_TSP,
    cN_POSTE_TSP2,
    cMULTI_OF,
    cC_OUTIL_LIE,
    cESSAI,
    cOF_FICTIF,
    cC_OF_REEL,
    cREBUT_CONTROLE,
    cREF_VRAI_OUTIL,
    cREF_OUTIL_CLICHE,
    cC_TLM,
    cC_JEU_BARETTE,
    cREF_PAPIER,
    cNB_PERSONNE_TME,
    cDERNIER_DEPLAC_PLANNING,
    cOF_LANCEMENT,
    cLIB_TLM_MACHINE,
    cC_GROUPE,
    cLIB_GROUPE,
    cC_OF_PERE,
    kNbColonnesOF
};

// It stops before any WHERE or ORDER BY because chargeOFs appends a sort to it and rechargeOF a
// condition on one order.
const QString kRequeteOFs = QStringLiteral("SELECT * FROM SP_LISTE_OF_PLANNING_3(:BSOLDE, :IATELIER)");
// Blue is the third byte here, so colours read as 0x00BBGGRR.
constexpr std::uint32_t kBleu = 0x00FF0000;
constexpr std::uint32_t kBlanc = 0x00FFFFFF;
// 1 January 2000: a start before it is a date nobody can mean.
constexpr Instant kDateTropAncienne = 36526;
constexpr double kTolerance = 1.0 / 86400.0 / 10.0;  // a tenth of a second

// A null and a stored 0 come out the same. Where the difference matters, as for the colours or the
// machine, the caller tests estNul first.
int entier(const db::Requete& r, int i) { return r.estNul(i) ? 0 : r.valeur(i).toInt(); }
double reel(const db::Requete& r, int i) { return r.estNul(i) ? 0.0 : r.valeur(i).toDouble(); }
std::string texte(const db::Requete& r, int i)
{
    // Trimming removes the blanks that pad fixed-width columns, which would otherwise count in
    // comparisons and show on the board.
    return r.estNul(i) ? std::string() : r.valeur(i).toString().trimmed().toStdString();
}

// Instants are doubles counted in days, so a date may lose its last bits on the way to the
// database and back. An exact comparison would then report an order as moved when nobody touched
// it.
bool proches(Instant a, Instant b) { return std::abs(a - b) < kTolerance; }

Instant aujourdhui() { return versDateTime(QDateTime::currentDateTime()); }

}  // namespace

QString TexteEtape(int etape)
{
    switch (etape) {
        case 0:
            return QStringLiteral("Lecture des lignes ...");
        case 1:
            return QStringLiteral("Lecture du calendrier ...");
        case 2:
            return QStringLiteral("Lecture des OFs ...");
        case 3:
            return QStringLiteral("Relecture des OFs ...");
        case 4:
            return QStringLiteral("Sauvegarde des OFs ...");
        case 5:
            return QStringLiteral("Tri des OFs en attente ...");
        case 10:
            return QStringLiteral("Liaisons des OFs <-> machines");
        case 11:
            return QStringLiteral("Lecture des composants des OFs ...");
        case 12:
            return QStringLiteral("Lecture des temps de préparation ...");
        default:
            // Steps 6 to 9 and those from 13 up get the general text, except 99. That one and
            // negative steps give an empty string.
            return etape >= 6 && etape != 99 ? QStringLiteral("autre") : QString();
    }
}

TDBPlanningKTR::TDBPlanningKTR(db::Connexion& connexion, TPlanningKTR& planning)
    : m_connexion(connexion), m_planning(planning)
{
}

void TDBPlanningKTR::etape(EtapeChargement e, int nb, int max)
{
    if (OnChargementPlanning) {
        OnChargementPlanning(e, nb, max);
    }
}

void TDBPlanningKTR::dit(const QString& t)
{
    if (message) {
        message(t);
    }
}

void TDBPlanningKTR::vide()
{
    // Going from the end keeps the indexes still to visit valid while Retire shortens the list.
    // Orders that are not real ones stay on the board.
    for (std::size_t i = m_planning.Liste.NbTotal(); i > 0; --i) {
        TBaseOF* of = m_planning.Liste.Total(i - 1);
        if (of->IsOFReel()) {
            m_planning.Liste.Retire(of);
        }
    }
    while (m_planning.NbLignes() > 0) {
        m_planning.RetireLigne(m_planning.CodeLigne(0));
    }
    m_planning.Journal = TMemoPositions();
    m_planning.Simulation = false;
    m_planning.Preparation = false;
    // The recorded positions go with their orders: a negative key left behind could look to sauve
    // like a part taken off the board and have it written as deleted.
    m_lu.clear();
}

void TDBPlanningKTR::setActive(bool actif)
{
    // Asking for the present state does nothing, so a fresh load takes setActive(false) and then
    // setActive(true).
    if (actif == m_actif) {
        return;
    }
    vide();
    m_actif = actif;
    if (actif) {
        m_planning.Preparation = true;
        try {
            // The order of the stages matters. Calendars and orders are attached to lines already
            // on the board: a calendar row for an unknown line is skipped, and an order on an
            // unknown line goes to the waiting list.
            etape(EtapeChargement::Lignes);
            chargeLignes();
            etape(EtapeChargement::Calendrier);
            chargeCalendriers();
            chargeTypesOF();
            chargeOFs();
        } catch (...) {
            // chargeOFs lowers this flag itself before it resolves the lines; lowering it here
            // covers a failure at an earlier stage.
            m_planning.Preparation = false;
            etape(EtapeChargement::Fermer);
            throw;
        }
        m_planning.Preparation = false;
        etape(EtapeChargement::Fermer);
    }
    // What the load itself moved is not a planner's change. remplitOF reads this flag to decide
    // whether the tool fields may be overwritten.
    m_planning.ModifPlanning = false;
}

void TDBPlanningKTR::chargeTypesOF()
{
    // The frames of the kinds of order; a kind without a colour has none.
    std::fill(std::begin(m_planning.CouleurCadreType), std::end(m_planning.CouleurCadreType), kCouleurAucune);
    try {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("Select C_TYPE_OF, COULEUR_ETAT from SP_TYPE_OF"));
        r.execute();
        while (r.suivant()) {
            const int type = entier(r, 0);
            // The kind is used directly as an index, so codes outside 1 to 5 are dropped before
            // they reach the array.
            if (type >= 1 && type <= 5 && !r.estNul(1)) {
                m_planning.CouleurCadreType[type] = static_cast<std::uint32_t>(entier(r, 1));
            }
        }
        t.valide();
    } catch (const db::ErreurBase& e) {
        // The error is told but not thrown again, unlike in the other loading steps: the board can
        // work without coloured frames, but not without lines, calendars or orders.
        dit(QStringLiteral("Erreur dans ChargerTypesOF : \n\r") + e.message());
    }
}

void TDBPlanningKTR::chargeLignes()
{
    try {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete r(t,
                      QStringLiteral("SELECT N_POSTE, LIB_POSTE, CAD_INST, TYPE_FREQUENCE, LIB_POSTE_REDUIT, MASQUE, "
                                     "TEMPS_PREPA, POSTE_TRI, C_ATELIER, POSTE_MANU, LIB_GROUPE, COEFF_CADENCE "
                                     "FROM SP_LISTE_POSTE_PLANNING(:IATELIER)"));
        r.parametre(QStringLiteral("IATELIER"), sousTraitance() ? kAtelierSousTraitance : NumAtelier);
        r.execute();
        while (r.suivant()) {
            const int code = entier(r, 0);
            // The cast is unchecked, so the board must create its lines as TUneLigneKTR. A
            // frequency type below 1 is raised to 1 and a negative rate to 0 before the line is
            // made.
            auto& ligne = static_cast<TUneLigneKTR&>(
                m_planning.AjouteLigne({code, texte(r, 1), -1, std::max(1, entier(r, 3)), std::max(0.0, reel(r, 2))}));
            // For a line read here the real machine is the line itself. Extra lines made by
            // ligneSupplementaire have a code of their own and keep the machine's code in this
            // field.
            ligne.CodePosteReel = code;
            ligne.Masque = entier(r, 5) != 0;
            // Minutes become a fraction of a day, the unit of the board's instants: 90 minutes
            // give 0.0625.
            ligne.TempsPreparationLigne = reel(r, 6) / 1440.0;
            ligne.PosteTri = entier(r, 7) != 0;
            ligne.CodeAtelier = entier(r, 8);
            ligne.PosteManuel = entier(r, 9) != 0;
            // The database holds a percentage: 80 becomes 0.8.
            ligne.CoeffCadenceLigne = reel(r, 11) / 100.0;
        }
        db::Requete g(t, QStringLiteral("SELECT N_POSTE, C_GROUPE FROM SP_GROUPE_POSTE ORDER BY N_POSTE, C_GROUPE"));
        g.execute();
        while (g.suivant()) {
            // This query has no workshop filter, so it also returns machines that are not on this
            // board. The cast then gives null and the group is ignored.
            if (auto* ligne = dynamic_cast<TUneLigneKTR*>(m_planning.Ligne(entier(g, 0)))) {
                ligne->Groupes.push_back(entier(g, 1));
            }
        }
        t.valide();
    } catch (const db::ErreurBase& e) {
        dit(QStringLiteral("Erreur dans ChargerLignes : \n\r") + e.message());
        throw;
    }
}

void TDBPlanningKTR::chargeCalendriers()
{
    try {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        // The empty literal in the subcontractors' query stands where the other has LIB_POSTE, so
        // that both give the same column positions to the loop below.
        db::Requete h(
            t, sousTraitance()
                   ? QStringLiteral("SELECT N_POSTE, C_JOUR, '', EFFICACITE, COULEUR, MOTIF, H_DEBUT, C_ETAT_CAL "
                                    "FROM SP_VUECAL_POSTE_PLANNING_SST ORDER BY N_POSTE, C_JOUR, H_DEBUT")
                   : QStringLiteral("SELECT N_POSTE, C_JOUR, LIB_POSTE, EFFICACITE, COULEUR, MOTIF, H_DEBUT, "
                                    "C_ETAT_CAL FROM SP_VUECAL_POSTE_PLANNING ORDER BY N_POSTE, C_JOUR, H_DEBUT"));
        h.execute();
        int ligneCourante = -1;
        PointHebdo dernier;
        // The week wraps: each line's list starts with its last point's state on
        // Sunday at 0:00 (every line's, the last one's too).
        const auto boucle = [&]() {
            // It closes the line whose points have just been read. The first call finds -1 and
            // does nothing, and so does a call for a line the board does not have. If the last
            // point is on day 6 at 22:00, its state is also what holds on day 1 at 0:00, until
            // that line's first own point.
            if (ligneCourante >= 0 && m_planning.Ligne(ligneCourante) != nullptr) {
                PointHebdo boucle = dernier;
                boucle.Jour = 1;
                boucle.Heure = 0;
                m_planning.AjoutePointHebdo(ligneCourante, boucle, 0);
            }
        };
        while (h.suivant()) {
            const int code = entier(h, 0);
            // A change of code is the sign that a line's points are complete, which holds because
            // the query sorts by N_POSTE first. An unsorted result would close the same line
            // several times.
            if (code != ligneCourante) {
                boucle();
                ligneCourante = code;
            }
            if (m_planning.Ligne(code) == nullptr) {
                continue;
            }
            // One variable serves all lines. It cannot leak from one to the next, since a line on
            // the board overwrites all these fields with its first point before boucle reads them.
            dernier.Jour = entier(h, 1);
            dernier.Efficacite = entier(h, 3);
            dernier.Couleur = static_cast<std::uint32_t>(entier(h, 4));
            dernier.Motif = entier(h, 5);
            dernier.Heure = reel(h, 6);
            dernier.Etat = entier(h, 7);
            m_planning.AjoutePointHebdo(code, dernier);
        }
        // No row follows the last line to reveal that it is complete, so it is closed here.
        boucle();
        db::Requete s(
            t, sousTraitance()
                   ? QStringLiteral("SELECT N_POSTE, '', EFFICACITE, COULEUR, MOTIF, DH_DEBUT, DH_FIN, C_ETAT_CAL "
                                    "FROM SP_VUECAL_PART_POSTE_PLANN_SST ORDER BY N_POSTE, DH_DEBUT, DH_FIN")
                   : QStringLiteral("SELECT N_POSTE, LIB_POSTE, EFFICACITE, COULEUR, MOTIF, DH_DEBUT, DH_FIN, "
                                    "C_ETAT_CAL FROM SP_VUECAL_PART_POSTE_PLANNING ORDER BY N_POSTE, DH_DEBUT, "
                                    "DH_FIN"));
        s.execute();
        while (s.suivant()) {
            const int code = entier(s, 0);
            if (m_planning.Ligne(code) != nullptr) {
                PeriodeSpeciale periode;
                periode.Debut = reel(s, 5);
                periode.Fin = reel(s, 6);
                periode.Efficacite = entier(s, 2);
                periode.Couleur = static_cast<std::uint32_t>(entier(s, 3));
                periode.Motif = entier(s, 4);
                periode.Etat = entier(s, 7);
                m_planning.AjoutePeriodeSpeciale(code, periode);
            }
        }
        t.valide();
    } catch (const db::ErreurBase& e) {
        dit(QStringLiteral("Erreur dans ChargerCalendriers : \n\r") + e.message());
        throw;
    }
}

void TDBPlanningKTR::datesApres(TUnOfKTR& of, const db::Requete& r)
{
    // Stored dates never come before the start the board keeps.
    of.m_debutProduction = std::max(reel(r, cDHD_PROD), of.m_debutOF);
    of.m_finProduction = std::max(reel(r, cDHF_PROD), of.m_debutProduction);
    of.m_finOF = std::max(reel(r, cDHF_OF), of.m_finProduction);
}

// Takes a positive database key and tries it as it stands, then with its sign changed. A part
// stored as 120 is on the board as -120 with CleBase 120. Returns null when neither fits, which
// callers take to mean that the order is not on the board.
TUnOfKTR* TDBPlanningKTR::parCleBase(int cle) const
{
    if (auto* of = dynamic_cast<TUnOfKTR*>(m_planning.Liste.ParCle(cle))) {
        return of;
    }
    // Only a part the database has: one made on the board since has a key of
    // its own that a database key may equal.
    auto* partie = dynamic_cast<TUnOfKTR*>(m_planning.Liste.ParCle(-cle));
    return partie != nullptr && partie->CleOFReel > 0 && partie->CleBase == cle ? partie : nullptr;
}

// Fills an order from a row of kRequeteOFs but sets neither its line nor its four planned dates.
// chargeOFs and rechargeOF place the order themselves, under different rules.
void TDBPlanningKTR::remplitOF(TUnOfKTR& of, const db::Requete& r)
{
    // A part of a split order is an order of the board only (negative key)
    // that the database keeps as an order of its own.
    of.CleOF = entier(r, cOF_FICTIF) != 0 ? -entier(r, cC_OF) : entier(r, cC_OF);
    of.CleBase = entier(r, cC_OF);
    of.NumeroOF = texte(r, cN_OF);
    of.NumeroOperation = entier(r, cN_OPERATION);
    of.m_quantite = reel(r, cQTE_LANCEE);
    of.EtatOF = EtatDepuisCode(std::max(0, entier(r, cC_ETAT_OF)));
    // The state must be set first, since etat() decides here: below 2 the order has not started
    // and its good quantity is taken as 0 whatever the row says.
    of.QtRealise = of.etat() >= 2 ? reel(r, cQTE_BONNE) : 0;
    of.Valide = entier(r, cVALIDE) != 0;
    of.m_couleurCadre = of.Valide ? kCouleurAucune : kBleu;
    of.Couleur1 = r.estNul(cCOULEUR1) ? kBlanc : static_cast<std::uint32_t>(entier(r, cCOULEUR1));
    of.Couleur2 = r.estNul(cCOULEUR2) ? kBlanc : static_cast<std::uint32_t>(entier(r, cCOULEUR2));
    of.CadenceOF = reel(r, cCAD_THEO);
    // The plant's rates are per hour.
    of.TypeFrequenceOF = 2;
    if (!r.estNul(cDEBUT_AU_PLUT_TOT)) {
        of.DateAuPlusTot = reel(r, cDEBUT_AU_PLUT_TOT);
    }
    if (!r.estNul(cFIN_AU_PLUT_TARD)) {
        of.DateAuPlusTard = reel(r, cFIN_AU_PLUT_TARD);
    }
    of.CodeProduit = entier(r, cC_ARTICLE);
    of.RefProduit = texte(r, cLIB_ARTICLE);
    of.IDProduit = texte(r, cREF_ARTICLE);
    of.LibArticle = texte(r, cLIB_ARTICLE);
    of.RefClient = texte(r, cREF_CLIENT);
    of.LibClient = texte(r, cLIB_CLIENT);
    of.NbEmpreintesReel = entier(r, cNB_EMPR_REEL);
    of.NbEmpreintesTheo = entier(r, cNB_EMPR_THEO);
    of.VerrouillageManuel = entier(r, cVERROUILLE) != 0;
    of.RebutManuel = entier(r, cREBUT_MANUEL);
    of.RebutControle = entier(r, cREBUT_CONTROLE);
    of.CodeAtelier = entier(r, cC_ATELIER);
    of.AtelierForce = entier(r, cC_ATELIER_FORCE);
    of.CodeGestionnaire = entier(r, cC_GESTIONNAIRE);
    of.IndiceLigne = entier(r, cINDICE_LIGNE);
    of.TypeOF = static_cast<std::uint8_t>(entier(r, cC_TYPE_OF));
    const double coefficient = reel(r, cCOEFF_CADENCE);
    // A percentage again, 125 giving 1.25. A null, zero or negative value means the normal rate,
    // because a coefficient of 0 would leave the order without any speed.
    of.CoeffCadence = coefficient > 0 ? coefficient / 100.0 : 1.0;
    of.Profil = texte(r, cPROFIL);
    of.OperationGPAO = texte(r, cN_OPERATION_GPAO);
    of.CleOFLie = entier(r, cC_OF_LIE);
    of.Observation = texte(r, cOBSERVATION);
    of.NbBarquette = entier(r, cNB_BARQUETTE);
    of.NbCarton = entier(r, cNB_CARTON);
    of.NbPieceBarquette = entier(r, cNB_PIECE_BARQUETTE);
    of.NbPieceCarton = entier(r, cNB_PIECE_CARTON);
    of.NbPersonneTheo = reel(r, cNB_PERSONNE_THEO);
    of.MultiOF = entier(r, cMULTI_OF) != 0;
    of.Essai = entier(r, cESSAI) != 0;
    of.OFFictif = entier(r, cOF_FICTIF) != 0;
    of.CleOFReel = entier(r, cC_OF_REEL);
    of.NbPersonneTME = reel(r, cNB_PERSONNE_TME);
    of.DernierDeplacement = reel(r, cDERNIER_DEPLAC_PLANNING);
    of.OFLancement = entier(r, cOF_LANCEMENT) != 0;
    // This comes after the stored colour, which it replaces, and before the trial case below,
    // which copies Couleur1 into Couleur2.
    if (of.OFLancement) {
        of.Couleur1 = CouleurOFLancement;
    }
    of.CodeGroupe = entier(r, cC_GROUPE);
    of.LibGroupe = texte(r, cLIB_GROUPE);
    of.CleOFPere = entier(r, cC_OF_PERE);
    of.LibelleOperation = texte(r, cLIBELLE_OP);
    of.CadencePlanif = entier(r, cCADENCE_PLANIF);
    // The tool and its equipment change only with the planner's own choice.
    if (!m_planning.ModifPlanning) {
        of.CodeOutil = entier(r, cC_OUTIL);
        of.CodeOutilLie = entier(r, cC_OUTIL_LIE);
        of.RefOutil = texte(r, cREF_OUTIL);
        of.RefVraiOutil = texte(r, cREF_VRAI_OUTIL);
        of.LibEtatOutil = texte(r, cLIB_ETAT_OUTIL);
        of.LibOutil = texte(r, cLIB_OUTIL);
        of.PosteDecoration = entier(r, cN_POSTE_DECORATION);
        of.PosteTSP = entier(r, cN_POSTE_TSP);
        of.PosteTSP2 = entier(r, cN_POSTE_TSP2);
    }
    // For a trial the launched quantity holds its duration and the good quantity holds the pieces
    // to make. With 120 launched and 30 good, DureeEssai is 120, the quantity 30 and the quantity
    // done 0. The block stays last because it overrides fields set above.
    if (of.Essai) {
        of.DureeEssai = static_cast<int>(of.m_quantite);
        of.m_quantite = reel(r, cQTE_BONNE);
        of.QtRealise = 0;
        of.TypeOF = 5;
        of.Couleur2 = of.Couleur1;
    }
}

void TDBPlanningKTR::chargeOFs()
{
    try {
        const int triAttente = m_planning.Liste.TriAttente();
        // The waiting list's sort is set aside while orders are added one by one, and put back
        // when all are in. A former value below 0 comes back as 0.
        m_planning.Liste.setTriAttente(-1);
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        // Rows of one line must follow each other, because the loop carries the end of one order
        // over to the next. Within a line higher states come first, so started orders take their
        // place before those still to start.
        db::Requete r(t, kRequeteOFs + QStringLiteral(" ORDER BY N_POSTE, INDICE_LIGNE, C_ETAT_OF DESC, DHD_OF ASC"));
        r.parametre(QStringLiteral("BSOLDE"), OFSoldeVisible ? 1 : 0);
        r.parametre(QStringLiteral("IATELIER"), sousTraitance() ? kAtelierSousTraitance : NumAtelier);
        r.execute();
        etape(EtapeChargement::OFs);
        const Instant maintenant = m_planning.Maintenant;
        int lignePrecedente = -2;
        // The earliest moment at which the next order of the current line may begin: now, or the
        // end of the order just placed when that is later. It starts again from now at each new
        // line.
        Instant x = maintenant;
        QHash<int, int> demarres;  // started orders per line
        int lus = 0;
        while (r.suivant()) {
            ++lus;
            int code = r.estNul(cN_POSTE) ? -1 : entier(r, cN_POSTE);
            // Without a machine, without a start date or on a machine this board does not show,
            // the order goes to the waiting list, whose code is -1.
            if (code < 1 || reel(r, cDHD_OF) == 0 || m_planning.Ligne(code) == nullptr) {
                code = -1;
            }
            // A subcontractor runs several orders side by side: each row of its
            // machine is an extra line, made when first needed.
            if (sousTraitance() && code > 0 && entier(r, cINDICE_LIGNE) > 1) {
                code = ligneSupplementaire(code, entier(r, cINDICE_LIGNE));
            }
            if (code != lignePrecedente) {
                x = maintenant;
                lignePrecedente = code;
            }
            auto of = std::make_unique<TUnOfKTR>();
            remplitOF(*of, r);
            if (code > 0) {
                const Instant dhd = reel(r, cDHD_OF);
                // A stored start is kept when it does not overlap what is already placed, or when
                // the order may not be moved; otherwise the order slides to x. If the previous
                // order ends at 100.5, a start stored as 100.25 becomes 100.5 and one stored as
                // 101 stays.
                of->m_debutOF = (dhd >= x || !of->Retassable()) ? dhd : x;
                datesApres(*of, r);
                const int etat = of->etat();
                if (etat >= 2 && etat <= 4) {
                    const int n = ++demarres[code];
                    of->DatePointage = maintenant;
                    of->SousLigne = n - 1;
                    datesDemarre(*of);
                }
                // The test is on the stored date and not on m_debutOF, which may already have been
                // moved up to now and would hide the old date. Orders in state 5 or above are left
                // where they are.
                if (etat < 5 && dhd < kDateTropAncienne) {
                    dit(QStringLiteral("L'OF %1 a une date de début trop loin dans le passé (%2) ; il va être "
                                       "déplanifié automatiquement")
                            .arg(QString::fromStdString(of->NumeroOF),
                                 velt::depuisDate(dhd).toString(QStringLiteral("dd/MM/yyyy"))));
                    code = -1;
                    of->m_debutOF = 0;
                }
                if (of->etat() <= 2 && code > 0) {
                    of->m_debutOF = of->m_debutProduction;  // the changeover is computed again below
                }
            }
            if (of->Essai) {
                of->DatePointage = of->m_debutOF;
            }

            // These are set before AjouteOF, which takes the order over. After the move the local
            // pointer is empty, so the code below goes through place.
            of->LigneChargee = code;
            of->PlanifLigne = code;
            of->CodeLigne = code;
            auto* place = static_cast<TUnOfKTR*>(m_planning.AjouteOF(std::move(of)));
            if (code > 0) {
                // An order that ended in the past does not pull the next one back before now.
                x = std::max(place->FinOF(), maintenant);
            }
        }
        t.valide();
        etape(EtapeChargement::OFs, lus, lus);
        etape(EtapeChargement::Repeindre);
        etape(EtapeChargement::TriAttente);
        m_planning.Liste.setTriAttente(triAttente < 0 ? 0 : triAttente);
        chargeComposants();
        // Loading is over for the board at this point. Lines can be resolved only now that their
        // orders, calendars and components are all there.
        m_planning.Preparation = false;
        for (int i = 0; i < m_planning.NbLignes(); ++i) {
            TUneLigne& ligne = *m_planning.LigneIndex(i);
            if (TOFOrdonne* liste = m_planning.Liste.liste(ligne.CodePoste)) {
                // The list is sorted before it is resolved, since some starts were changed after
                // the query had sorted the rows.
                liste->trie();
            }
            m_planning.ResoutLigne(ligne, RetasserAuto);
        }
        // What the board shows after its computation is what the database now
        // holds in the planner's eyes: a validation writes only later moves.
        for (std::size_t i = 0; i < m_planning.Liste.NbTotal(); ++i) {
            if (auto* of = dynamic_cast<TUnOfKTR*>(m_planning.Liste.Total(i))) {
                m_lu.insert(of->CleOF, position(*of));
            }
        }
        if (m_planning.OnPlanif) {
            m_planning.OnPlanif();
        }
    } catch (const db::ErreurBase& e) {
        dit(QStringLiteral("Erreur dans ChargementOFs : \n\r") + e.message());
        throw;
    }
}

// Gives the line that stands for one row of a machine, making it if needed. Returns the machine's
// own code when no extra line can be made.
int TDBPlanningKTR::ligneSupplementaire(int machine, int indice)
{
    for (int i = 0; i < m_planning.NbLignes(); ++i) {
        const auto* l = dynamic_cast<const TUneLigneKTR*>(m_planning.LigneIndex(i));
        // Index 0 counts as row 1, so a machine's ordinary line answers for its first row
        // whichever of the two it carries.
        if (l != nullptr && l->CodePosteReel == machine && std::max(l->IndiceLigne, 1) == indice) {
            return l->CodePoste;
        }
    }
    int code = machine;
    // Row 1 is the machine itself, so row 3 asks for two extra lines at most. The loop stops
    // earlier if a new line already carries the wanted index, or if the board refuses one with a
    // negative code.
    for (int n = 0; n < indice - 1 && code >= 0; ++n) {
        code = m_planning.AjouteLigneSupplementaire(machine);
        if (auto* l = dynamic_cast<TUneLigneKTR*>(m_planning.Ligne(code))) {
            l->CodePosteReel = machine;
            if (std::max(l->IndiceLigne, 1) == indice) {
                return code;
            }
        }
    }
    return code < 0 ? machine : code;
}

// It catches nothing itself: a database error goes up to chargeOFs, which reports it and abandons
// the load.
void TDBPlanningKTR::chargeComposants()
{
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
    etape(EtapeChargement::TempsPreparation);
    db::Requete f(t, QStringLiteral("SELECT C_FAMILLE, TEMPS_PREPA FROM SP_FAMILLE ORDER BY C_FAMILLE"));
    f.execute();
    while (f.suivant()) {
        m_planning.TempsPreparationFamille[entier(f, 0)] = entier(f, 1);
    }
    etape(EtapeChargement::Composants);
    db::Requete c(
        t, QStringLiteral("SELECT C_OF, C_ARTICLE, C_FAMILLE, TYPE_LIAISON FROM SP_LISTE_OF_ARTICLE(:IATELIER)"));
    c.parametre(QStringLiteral("IATELIER"), NumAtelier);
    c.execute();
    while (c.suivant()) {
        // C_OF is a database key, so parts of split orders are found too. Components of orders
        // that are not on this board are skipped.
        auto* of = parCleBase(entier(c, 0));
        if (of == nullptr) {
            continue;
        }
        const int article = entier(c, 1);
        // An article already listed for the order is updated in place, so a repeated row does not
        // give the order the same component twice.
        auto it = std::find_if(of->Composants.begin(), of->Composants.end(),
                               [&](const TUnOfKTR::Composant& k) { return k.CodeArticle == article; });
        if (it == of->Composants.end()) {
            of->Composants.push_back({of->CleOF, article, entier(c, 2), entier(c, 3) != 0});
        } else {
            it->CodeFamille = entier(c, 2);
            it->Lien = entier(c, 3) != 0;
        }
    }
    t.valide();
}

bool TDBPlanningKTR::Position::operator==(const Position& b) const
{
    // Dates are compared with a tolerance and the rest exactly. That works for the coefficient and
    // the quantities because position() has already rounded them to whole numbers.
    return ligne == b.ligne && proches(debutOF, b.debutOF) && proches(debutProduction, b.debutProduction) &&
           proches(finProduction, b.finProduction) && proches(finOF, b.finOF) && verrouille == b.verrouille &&
           groupe == b.groupe && pere == b.pere && outil == b.outil && coefficient == b.coefficient && etat == b.etat &&
           quantite == b.quantite && aFaire == b.aFaire && origine == b.origine && partie == b.partie;
}

TDBPlanningKTR::Position TDBPlanningKTR::position(const TUnOfKTR& of) const
{
    // The values follow the order of Position's fields. A fact the planner does not own is
    // replaced by a constant: outside subcontracting, state and quantity done are 0, so production
    // going forward does not make an order look changed. The tool counts only once it has been
    // chosen. The coefficient is kept as a whole percentage, 1.25 becoming 125.
    return {of.CodeLigne < 0 ? -1 : of.CodeLigne,
            of.DebutOF(),
            of.DebutProduction(),
            of.FinProduction(),
            of.FinOF(),
            of.VerrouillageManuel,
            of.CleOFGroupe,
            of.CleOFPere,
            of.OutilChoisi ? of.CodeOutil : 0,
            static_cast<int>(std::lround(of.CoeffCadence * 100)),
            sousTraitance() ? of.etat() : 0,
            sousTraitance() ? std::llround(of.QtRealise) : 0,
            std::llround(of.Quantite()),
            of.CleOF < 0 ? of.CleOFReel : 0,
            RangPartie(of)};
}

QVector<TUnOfKTR*> TDBPlanningKTR::ofsModifies() const
{
    QVector<TUnOfKTR*> modifies;
    for (std::size_t i = 0; i < m_planning.Liste.NbTotal(); ++i) {
        auto* of = dynamic_cast<TUnOfKTR*>(m_planning.Liste.Total(i));
        if (of == nullptr) {
            continue;
        }
        const auto it = m_lu.constFind(of->CleOF);
        // An order with no recorded position counts as changed, which is how a part just made on
        // the board gets written. Orders that have left the board cannot appear here; sauve looks
        // for removed parts in m_lu.
        if (it == m_lu.constEnd() || !(*it == position(*of))) {
            modifies.append(of);
        }
    }
    return modifies;
}

QString TDBPlanningKTR::conditionAtelier() const
{
    // Subcontracting comes first, whatever NumAtelier holds. Otherwise a NumAtelier of 0 or less
    // selects the two ranges of workshops instead of a single one.
    if (sousTraitance()) {
        return QStringLiteral("C_ATELIER = %1").arg(kAtelierSousTraitance);
    }
    return NumAtelier > 0 ? QStringLiteral("C_ATELIER = %1").arg(NumAtelier)
                          : QStringLiteral("(C_ATELIER BETWEEN 1 AND 7 OR C_ATELIER BETWEEN 10 AND 11)");
}

void TDBPlanningKTR::datesDemarre(TUnOfKTR& of) const
{
    if (of.etat() < 2 || of.etat() > 4) {
        return;
    }
    // A date still ahead is the planned one the tracking did not replace: the
    // machine is at work now, so the order began by now at the latest.
    const Instant maintenant = m_planning.Maintenant;
    of.m_debutOF = std::min(of.m_debutOF, maintenant);
    if (of.etat() >= 3) {
        // std::clamp needs its lower bound not to exceed the upper one, which the line above
        // ensures. With now at 100, a start at 101 and production at 102, state 3 gives 100 for
        // both; in state 2 production has not begun and keeps 102.
        of.m_debutProduction = std::clamp(of.m_debutProduction, of.m_debutOF, maintenant);
    }
}

// Takes in what the tracking can change and leaves the planner's choices, such as tool,
// coefficient and lock, as they are on the board. The column numbers are those of the query in
// rafraichit, not of ColonneOF.
void TDBPlanningKTR::relitOF(TUnOfKTR& of, const db::Requete& r, int etat) const
{
    of.m_quantite = reel(r, 3);
    of.NumeroOF = texte(r, 1);
    of.NumeroOperation = entier(r, 2);
    of.EtatOF = EtatDepuisCode(etat);
    of.QtRealise = reel(r, 11);
    of.Valide = entier(r, 5) != 0;
    of.m_couleurCadre = of.Valide ? kCouleurAucune : kBleu;
    of.NbEmpreintesTheo = entier(r, 15);
    // A real count below 1 means none was given, so the theoretical one stands in for it.
    of.NbEmpreintesReel = entier(r, 14) < 1 ? of.NbEmpreintesTheo : entier(r, 14);
    of.RebutManuel = entier(r, 16);
    of.NbBarquette = entier(r, 17);
    of.NbCarton = entier(r, 18);
    // An order the board holds as waiting gets no dates from the database, even when the row has
    // some.
    if (of.CodeLigne > 0) {
        // The dates as the tracking now has them.
        of.m_debutOF = reel(r, 6);
        of.m_debutProduction = std::max(reel(r, 7), of.m_debutOF);
        of.m_finProduction = std::max(reel(r, 8), of.m_debutProduction);
        of.m_finOF = std::max(reel(r, 9), of.m_finProduction);
        datesDemarre(of);
    }
    if (of.etat() >= 2 && of.etat() <= 4) {
        of.DatePointage = m_planning.Maintenant;
    }
}

// Brings in the tracking's news without rebuilding the board. When an order has started that the
// board does not have, or on another machine than planned, it returns ChargementComplet: moving
// single orders is not enough then, and the caller has to load again.
ResultatRafraichissement TDBPlanningKTR::rafraichit()
{
    etape(EtapeChargement::RelectureOFs);
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("SELECT C_OF, N_OF, N_OPERATION, QTE_LANCEE, N_POSTE, VALIDE, DHD_OF, DHD_PROD, "
                                    "DHF_PROD, DHF_OF, DH_POINTAGE, QTE_BONNE, C_ETAT_OF, CAD_INST, NB_EMPR_REEL, "
                                    "NB_EMPR_THEO, REBUT_MANUEL, NB_BARQUETTE, NB_CARTON, RESERVATION "
                                    "FROM SP_VUEOF_PLANNING_MAJ WHERE ") +
                         conditionAtelier() + QStringLiteral(" ORDER BY C_OF"));
    r.execute();
    QVector<int> lignes;
    // Notes a line to compute again, once however many of its orders changed. Waiting orders have
    // no line and are ignored.
    const auto touche = [&lignes](int code) {
        if (code > 0 && !lignes.contains(code)) {
            lignes.append(code);
        }
    };
    // The machine an order is on for the board (an extra line is its machine's).
    const auto machine = [this](const TUnOfKTR& of) {
        const auto* ligne =
            of.CodeLigne > 0 ? dynamic_cast<const TUneLigneKTR*>(m_planning.Ligne(of.CodeLigne)) : nullptr;
        return ligne == nullptr ? -1 : (ligne->CodePosteReel > 0 ? ligne->CodePosteReel : ligne->CodePoste);
    };
    ResultatRafraichissement resultat = ResultatRafraichissement::Fait;
    while (r.suivant()) {
        const int etat = std::max(0, entier(r, 12));
        const int poste = r.estNul(4) ? -1 : entier(r, 4);
        auto* of = parCleBase(entier(r, 0));
        // A null start reads as 0, so this test covers both.
        if (reel(r, 6) == 0 || (poste > 0 && m_planning.Ligne(poste) == nullptr)) {
            continue;  // no start yet, or a line this board does not show
        }
        if (of == nullptr) {
            // Started since the load (a waiting order of another list, a new one).
            if (etat >= 2 && etat <= 4 && poste > 0) {
                resultat = ResultatRafraichissement::ChargementComplet;
            }
            continue;
        }
        if (etat >= 6 || (etat == 5 && !OFSoldeVisible)) {
            // Ended: it leaves the board.
            touche(of->CodeLigne);
            // Key and line are read before Retire, after which the pointer is no longer used.
            // Without its entry in m_lu, an ended part is not mistaken by sauve for one the
            // planner took off.
            m_lu.remove(of->CleOF);
            m_planning.Liste.Retire(of);
            continue;
        }
        // The comparison is between machines, not lines: an order on an extra line of machine 12
        // is where the database says when it says 12.
        if (etat >= 2 && etat <= 4 && poste > 0 && machine(*of) != poste) {
            resultat = ResultatRafraichissement::ChargementComplet;  // started elsewhere than planned
        }
        relitOF(*of, r, etat);
        touche(of->CodeLigne);
    }
    t.valide();
    // When a full load is needed the lines are neither sorted nor computed and m_lu keeps its old
    // positions, since the load replaces all of it.
    if (resultat == ResultatRafraichissement::Fait) {
        for (int code : lignes) {
            if (TUneLigne* ligne = m_planning.Ligne(code)) {
                if (TOFOrdonne* liste = m_planning.Liste.liste(code)) {
                    liste->trie();
                }
                m_planning.ResoutLigne(*ligne, RetasserAuto);
            }
        }
        for (int code : lignes) {
            if (TOFOrdonne* liste = m_planning.Liste.liste(code)) {
                for (TBaseOF* of : liste->ofs) {
                    if (auto* ktr = dynamic_cast<TUnOfKTR*>(of)) {
                        // Orders on a touched line take their present position as the reference,
                        // so the shifts ResoutLigne has just made are not written later as the
                        // planner's moves.
                        m_lu.insert(ktr->CleOF, position(*ktr));
                    }
                }
            }
        }
    }
    etape(EtapeChargement::Fermer);
    m_planning.ModifPlanning = false;
    return resultat;
}

std::vector<EquipeSemaine> TDBPlanningKTR::equipes() const
{
    std::vector<EquipeSemaine> liste;
    // Teams belong to one workshop, so a board showing several has none to give.
    if (NumAtelier <= 0) {
        return liste;
    }
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("select C_JOUR,HD_EQUIPE,HF_EQUIPE,C_EQUIPE from sp_equipe "
                                    "where c_atelier=:ATELIER order by C_JOUR,HD_EQUIPE"));
    r.parametre(QStringLiteral("ATELIER"), NumAtelier);
    r.execute();
    while (r.suivant()) {
        liste.push_back({entier(r, 0), reel(r, 1), entier(r, 3)});
    }
    t.valide();
    return liste;
}

// Reads one order again after the order window has changed it. The key may have either sign.
// Returns false when the database no longer has the order, which is then taken off the board with
// its parts.
bool TDBPlanningKTR::rechargeOF(int cleOF)
{
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, kRequeteOFs + QStringLiteral(" WHERE C_OF = :C_OF"));
    r.parametre(QStringLiteral("BSOLDE"), OFSoldeVisible ? 1 : 0);
    r.parametre(QStringLiteral("IATELIER"), sousTraitance() ? kAtelierSousTraitance : NumAtelier);
    // The database's key: the order window knows a part by its own.
    r.parametre(QStringLiteral("C_OF"), std::abs(cleOF));
    r.execute();
    const bool trouve = r.suivant();
    // Never a part made on the board since: its key of its own is no database key.
    auto* of = parCleBase(std::abs(cleOF));
    if (of != nullptr) {
        // From here on cleOF is the board's key, the one m_lu is indexed by. Without an order on
        // the board, its sign comes from the row's OF_FICTIF.
        cleOF = of->CleOF;
    } else {
        cleOF = trouve && entier(r, cOF_FICTIF) != 0 ? -std::abs(cleOF) : std::abs(cleOF);
    }
    if (!trouve) {
        t.valide();
        if (of != nullptr) {
            // A split order deleted took its parts with it.
            QVector<TUnOfKTR*> partis{of};
            if (of->CleOF > 0) {
                const TPlanningKTR::Parties p = m_planning.PartiesDe(*of);
                for (TUnOfKTR* partie : {p.a1, p.a2}) {
                    if (partie != nullptr) {
                        partis.append(partie);
                    }
                }
            }
            QVector<int> lignes;
            for (TUnOfKTR* o : partis) {
                // The line is noted before the order goes, so that the gap it leaves can be closed
                // below. Two parts on one line list it twice, which merely computes it again.
                lignes.append(o->CodeLigne);
                m_lu.remove(o->CleOF);
                m_planning.Liste.Retire(o);
            }
            for (int code : lignes) {
                if (TUneLigne* ligne = code > 0 ? m_planning.Ligne(code) : nullptr) {
                    m_planning.ResoutLigne(*ligne, RetasserAuto);
                }
            }
        }
        return false;
    }
    if (of != nullptr) {
        // What the planner changed on the board and has not validated stays
        // the board's: only what the order window writes is read again.
        const auto lu = m_lu.constFind(cleOF);
        // This must be worked out before remplitOF overwrites the very fields that position()
        // compares.
        const bool enCours = lu == m_lu.constEnd() || !(*lu == position(*of));
        // A full copy, taken so that the planner's pending choices can be put back after the row
        // has replaced them. An order without pending changes takes the database's values for
        // these fields.
        const TUnOfKTR planche = *of;
        remplitOF(*of, r);  // its planned dates stay the board's
        if (enCours) {
            of->VerrouillageManuel = planche.VerrouillageManuel;
            of->CoeffCadence = planche.CoeffCadence;
            of->CleOFPere = planche.CleOFPere;
            of->CleOFGroupe = planche.CleOFGroupe;
            of->CodeOutil = planche.CodeOutil;
            of->RefOutil = planche.RefOutil;
            of->MultiOF = planche.MultiOF;
            of->CodeOutilLie = planche.CodeOutilLie;
            of->OutilChoisi = planche.OutilChoisi;
            of->CadencePlanif = planche.CadencePlanif;
            of->AtelierForce = planche.AtelierForce;
            // In subcontracting the planner declares state and quantity on the board, so a
            // declaration not yet validated must survive the reading as well.
            if (sousTraitance()) {
                of->EtatOF = planche.EtatOF;
                of->QtRealise = planche.QtRealise;
            }
        }
    } else {
        auto nouvel = std::make_unique<TUnOfKTR>();
        remplitOF(*nouvel, r);
        // A new order comes where the database puts it, with its dates; the
        // line's computation below places it among the others.
        const int code = r.estNul(cN_POSTE) ? -1 : entier(r, cN_POSTE);
        const bool surLigne = code > 0 && reel(r, cDHD_OF) > 0 && m_planning.Ligne(code) != nullptr;
        nouvel->CodeLigne = surLigne ? code : -1;
        if (surLigne) {
            nouvel->m_debutOF = reel(r, cDHD_OF);
            datesApres(*nouvel, r);
        }
        of = static_cast<TUnOfKTR*>(m_planning.AjouteOF(std::move(nouvel)));
        if (TOFOrdonne* liste = surLigne ? m_planning.Liste.liste(code) : nullptr) {
            liste->trie();
        }
        // The position is recorded as the database gave it, before the line is computed. If the
        // computation then shifts the order, ofsModifies sees a difference and the next validation
        // writes it.
        m_lu.insert(cleOF, position(*of));
    }
    t.valide();
    if (of->CodeLigne > 0) {
        if (TUneLigne* ligne = m_planning.Ligne(of->CodeLigne)) {
            m_planning.ResoutLigne(*ligne, RetasserAuto);
        }
    }
    return true;
}

// Writes the changed orders in one transaction and reports what happened. Keys on the board and
// m_lu are updated only after the commit, so a failed validation leaves the same changes pending
// and can be tried again.
RapportValidation TDBPlanningKTR::sauve()
{
    RapportValidation rapport;
    const QVector<TUnOfKTR*> modifies = ofsModifies();
    if (modifies.isEmpty()) {
        return rapport;
    }
    // The lock is asked for only when there is something to write, and a board without a lock
    // function goes on. A refusal leaves the database untouched.
    if (verrou && !verrou()) {
        rapport.resultat = ResultatValidation::VerrouRefuse;
        rapport.message = QStringLiteral("Un autre poste planifie : le planning n'a pas été enregistré.");
        return rapport;
    }
    etape(EtapeChargement::Sauvegarde, 0, static_cast<int>(modifies.size()));
    int cleEnCours = 0;
    QVector<QPair<TUnOfKTR*, int>> rekey;
    QVector<int> retirees;
    try {
        // Every changed order or none: one transaction, committed at the end.
        db::Transaction t(m_connexion);
        db::TIBStoredProc_ sp(t);
        sp.setStoredProcName(sousTraitance() ? QStringLiteral("SP_PLANIFIER_TME") : QStringLiteral("SP_PLANIFIER"));
        const auto ecrit = [&sp](const QVariantList& valeurs) {
            // Values are handed over by position and the shorter of the two lists sets the limit,
            // so a procedure with fewer inputs receives the first ones and ignores the rest.
            for (int i = 0; i < sp.nbEntrees() && i < valeurs.size(); ++i) {
                sp.entree(i).valeur = valeurs.at(i);
            }
            sp.ExecProc(false);
        };
        // A part taken off and made again before this validation is the same
        // record of the database: written above, not deleted.
        const auto partieSurPlanche = [this](int origine, int rang) {
            const TUnOfKTR* o = dynamic_cast<TUnOfKTR*>(m_planning.Liste.ParCle(origine));
            if (o == nullptr) {
                return false;
            }
            const TPlanningKTR::Parties p = m_planning.PartiesDe(*o);
            return (rang == 1 ? p.a1 : p.a2) != nullptr;
        };
        // Dates are capped at 3650 days from today, so an order pushed very far ahead by the
        // computation is written at that limit.
        const Instant limite = aujourdhui() + 3650;
        for (TUnOfKTR* of : modifies) {
            cleEnCours = of->CleOF;
            const TPlanningKTR::Parties parties = m_planning.PartiesDe(*of);
            const bool surLigne = of->CodeLigne > 0;
            const auto* ligne = surLigne ? dynamic_cast<const TUneLigneKTR*>(m_planning.Ligne(of->CodeLigne)) : nullptr;
            // The database knows machines, not the board's extra lines. An order on row 3 of
            // machine 12 is written with 12, and the row goes separately in the subcontractor's
            // index further down.
            const int machine = ligne != nullptr && ligne->CodePosteReel > 0 ? ligne->CodePosteReel : of->CodeLigne;
            const bool sst = sousTraitance();
            const auto lu = m_lu.constFind(of->CleOF);
            const Position maintenant = position(*of);
            const bool sstDeclare =
                sst && (lu == m_lu.constEnd() || lu->etat != maintenant.etat || lu->quantite != maintenant.quantite);
            const int quantite = static_cast<int>(std::lround(of->Quantite()));
            const auto date = [&](Instant v) { return surLigne ? std::min(v, limite) : 0.0; };
            int atelierForce = 0;
            // 9 is passed on unchanged. An order whose number starts with R always carries a
            // workshop, its forced one or else the current one: R100 with none forced on the board
            // of workshop 3 gives 3. Other orders carry theirs only while waiting, and 0 once on a
            // line.
            if (of->AtelierForce == 9) {
                atelierForce = 9;
            } else if (of->NumeroOF.rfind('R', 0) == 0) {
                atelierForce = of->AtelierForce >= 1 ? of->AtelierForce : NumAtelier;
            } else if (!surLigne) {
                atelierForce = of->AtelierForce;  // a waiting order stays in its workshop's zone
            }
            // The order of these 22 values is the procedure's order of inputs, and the removal of
            // parts below fills the same positions by index. A value added or moved here must be
            // moved there too. True is written as -1. The eighteenth value tells which part goes
            // with the order: 1 when a1 exists, 2 when only a2 does, 0 for none or for a part
            // itself.
            const QVariantList valeurs = {
                of->CleOF,
                surLigne ? machine : -1,
                date(of->DebutOF()),
                date(of->DebutProduction()),
                date(of->FinProduction()),
                date(of->FinOF()),
                atelierForce,
                of->VerrouillageManuel ? -1 : 0,
                of->CadencePlanif,
                of->DureePreparation,
                sst && ligne != nullptr ? std::max(ligne->IndiceLigne, 1) : 0,
                // A subcontractor's state and quantity only when the planner declared
                // them: another station may have declared since this board read them.
                sstDeclare ? QVariant(of->etat()) : QVariant(),
                sstDeclare ? QVariant(static_cast<int>(std::lround(of->QtRealise))) : QVariant(),
                static_cast<int>(std::lround(of->CoeffCadence * 100)),
                of->OutilChoisi ? of->CodeOutil : 0,
                sst ? quantite : of->CleOFGroupe,
                of->CleOF > 0 ? of->CleOF : of->CleOFReel,
                of->CleOF < 0           ? 0
                : parties.a1 != nullptr ? 1
                : parties.a2 != nullptr ? 2
                                        : 0,
                RangPartie(*of),
                of->CleOF < 0 ? -1 : 0,
                // The quantity launched, without the control scrap the database keeps.
                sst ? 0 : static_cast<int>(std::lround(of->m_quantite)),
                of->CleOFPere,
            };
            ecrit(valeurs);
            // The database's key of a part made now: the board takes it, so that
            // the tracking's news of it and the order window find it.
            if (of->CleOF < 0) {
                const int base = sp.sortie(0).valeur.toInt();
                // A part already known under this key needs nothing. The others are only noted
                // here: changing keys before the commit would leave the board with keys the
                // database never kept if a later order failed.
                if (base > 0 && (-base != of->CleOF || of->CleBase != base)) {
                    rekey.append({of, base});
                }
            }
            ++rapport.nbEcrits;
        }
        // Parts taken off the board since they were read or written: after the
        // orders, whose quantities the database takes while they still have parts.
        for (auto it = m_lu.constBegin(); it != m_lu.constEnd(); ++it) {
            // Four conditions mark a part as removed: it is a part, it had an original, no order
            // on the board has its database key, and no new part holds its rank. If -120, part 2
            // of order 80, is gone and 80 has no second part now, it is written as removed.
            if (it.key() < 0 && it->origine > 0 && parCleBase(-it.key()) == nullptr &&
                !partieSurPlanche(it->origine, it->partie)) {
                cleEnCours = it->origine;
                // Positions not filled below stay as invalid variants, not as zeros.
                QVariantList valeurs(22);
                valeurs[0] = it.key();
                valeurs[1] = -1;
                valeurs[16] = it->origine;
                valeurs[17] = 0;
                valeurs[18] = it->partie;
                valeurs[19] = -1;
                valeurs[20] = 0;
                ecrit(valeurs);
                // The keys are set aside because removing them from m_lu here would upset the
                // iteration over it.
                retirees.append(it.key());
            }
        }
        sp.fermeCurseur();
        db::TIBStoredProc_ publication(t);
        publication.setStoredProcName(QStringLiteral("SP_POST_PLANNIFICATION"));
        publication.entree(0).valeur = NumAtelier;
        publication.ExecProc();
        // A failure from here on, in the callback or the commit, belongs to no particular order,
        // so the report must not name the last one written.
        cleEnCours = 0;
        if (avantPublication) {
            // It runs inside the transaction: a database error thrown from it reaches the handler
            // below and the orders are not committed.
            avantPublication();
        }
        t.valide();
    } catch (const db::ErreurBase& e) {
        // Reported once, by the caller, with the order's number.
        rapport.nbEcrits = 0;
        rapport.cleOF = cleEnCours;
        if (const TUnOF* of = cleEnCours != 0 ? m_planning.Liste.ParCle(cleEnCours) : nullptr) {
            rapport.numeroOF = QString::fromStdString(of->NumeroOF);
        }
        rapport.code = e.code();
        // An exception raised by the database's own procedures is reported as a deleted order, any
        // other error as a general one.
        rapport.resultat =
            e.contient(db::codes::kExceptionUtilisateur) ? ResultatValidation::OFSupprime : ResultatValidation::Erreur;
        rapport.message = e.message();
        etape(EtapeChargement::Fermer);
        return rapport;
    }
    for (int cle : retirees) {
        m_lu.remove(cle);
    }
    for (const auto& [of, base] : rekey) {
        for (std::size_t i = 0; i < m_planning.Liste.NbTotal(); ++i) {
            auto* autre = dynamic_cast<TUnOfKTR*>(m_planning.Liste.Total(i));
            // Orders pointing to the part as their parent are redirected while it still has its
            // old key, which is what they are matched by.
            if (autre != nullptr && autre->IsOFReel() && autre->CleOFPere == of->CleOF) {
                autre->CleOFPere = -base;
            }
        }
        // The entry under the old key is dropped and the loop below adds the new one. A part made
        // as -5 and stored as 340 becomes -340 with CleBase 340, the form in which parCleBase
        // looks for it.
        m_lu.remove(of->CleOF);
        of->CleOF = -base;
        of->CleBase = base;
    }
    for (TUnOfKTR* of : modifies) {
        // This comes after the keys have changed, so the entries carry the final key and parent.
        // What has just been written is the new reference, and the next validation starts from it.
        m_lu.insert(of->CleOF, position(*of));
    }
    m_planning.ModifPlanning = false;
    rapport.resultat = ResultatValidation::Validee;
    etape(EtapeChargement::Fermer);
    return rapport;
}

}  // namespace velt::planning
