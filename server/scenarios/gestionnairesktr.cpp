// The plant's handlers: its own counting rules for cycles, states, scrap and
// cartons, and the declarations of scenarios 15 to 36 with their answers on the
// controller's display.
#include "registres.h"
#include "supervisionktr.h"

#include "commandes.h"
#include "core/dates.h"
#include "core/win1252.h"
#include "db/erreur.h"
#include "declarations.h"
#include "sorties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace velt::scenarios {

namespace {

using sorties::d;
using sorties::entier;
using sorties::reel;
using sorties::texte;

// The cast is unchecked: a line that is not really a TInfoLigneKTR gives undefined behaviour here,
// so the supervision must hold lines of this type before a handler runs.
TInfoLigneKTR& ktr(TInfoLigne& ligne) { return static_cast<TInfoLigneKTR&>(ligne); }

// The line itself when a handler was given its second slot.
TInfoLigneKTR& ligneDeBase(TInfoLigne& ligne)
{
    // Used by the handlers that begin or end an order, where the order belongs to the parent line.
    // A sub-line must therefore have a parent set, since the pointer is dereferenced without a
    // test.
    TInfoLigneKTR& l = ktr(ligne);
    return l.estSousLigne() ? *l.parent() : l;
}

// Says which scenarios change figures that an assembly shares, for apresScenario. The tests are
// inclusive ranges over the scenario numbers, so inserting or renumbering a constant inside a
// range changes what is copied to the other lines.
bool propage(int numero)
{
    return (numero >= Scenario::Rebut && numero <= Scenario::FinControle) ||
           (numero >= Scenario::Carton && numero <= Scenario::DeclarationLot) || numero == Scenario::ControlePassage ||
           numero == Scenario::Essai || (numero >= Scenario::ChargeMachine && numero <= Scenario::CartonDesordre);
}

// A declaration's date holds for that declaration only.
class DateForcee {
public:
    // Sets the date for the lifetime of the object, and the destructor removes it even when the
    // database call throws. The destructor leaves a null value, not the one found at construction,
    // so two of these must not be nested on the same variable: the inner one would take away the
    // outer one's date. Copying is forbidden because a copy's end would clear the date too early.
    DateForcee(QVariant& date, QVariant valeur) : m_date(date) { m_date = std::move(valeur); }
    ~DateForcee() { m_date = QVariant(); }
    DateForcee(const DateForcee&) = delete;
    DateForcee& operator=(const DateForcee&) = delete;

private:
    // Refers to the supervision's own field, which instantForce() reads, so the date reaches the
    // procedures without being passed through each handler.
    QVariant& m_date;
};

}  // namespace

// Only an operator's declaration at a terminal may date an event: whatever a
// controller frame carries at that place is not taken as a date.
QVariant TDBSupervisionKTR::instantForce() const { return m_dateForcee; }

// Opening or closing a line is recorded as a state event: the flag and the register are set, then
// an EvtPoste frame is built and run through the same path as one from a controller. The frame
// under way in m_scenario is replaced by this.
void TDBSupervisionKTR::changeOuverture(TDBAutomate& automate, TInfoLigne& ligne, bool ouvert, const QDateTime& instant)
{
    static_cast<TInfoLigneKTR&>(ligne).Ouvert = ouvert;
    automate.ecritMot(ligne.base() + registre::LigneOuverte, ouvert ? 65535 : 1002);
    // An unset order can be negative, and the cast to an unsigned number would turn -1 into
    // 4294967295, hence the floor at 0, which stands for no order.
    prepareDeclaration(Scenario::EvtPoste, ligne, static_cast<quint32>(std::max(0, ligne.CodeOF)));
    m_scenario.setEvtPoste_Evt(ouvert ? 999 : 1002);
    // Must stay alive until traiteScenario returns, since the handlers read the date during that
    // call. An invalid instant gives a null value, that is, no forced date.
    const DateForcee date(m_dateForcee, instant.isValid() ? QVariant(versDateTime(instant)) : QVariant());
    traiteScenario(automate, Scenario::EvtPoste);
}

// Completes the base class's reading with the plant's own columns. The outputs are found by
// position, so the order of the procedure's result columns and the indexes here have to change
// together.
void TDBSupervisionKTR::litOF(TInfoLigne& ligne, const QVariantList& s)
{
    TDBSupervision2::litOF(ligne, s);
    TInfoLigneKTR& l = ktr(ligne);
    l.Rendement = reel(s, 31);
    l.NbPieceBarquette = entier(s, 32);
    l.AutoControleAutorise = entier(s, 33) != 0;
    l.NbCartonsLitigieux = entier(s, 34);
    // The last state or rate event never goes back when the order is read again:
    // a change of rate category is the line's own, not the database's.
    l.DernierEvtPoste = std::max(l.DernierEvtPoste, reel(s, 35));
    l.TauxRebut = reel(s, 36);
    l.CartonInitial = entier(s, 38);
    l.AutoControleActif = entier(s, 41) != 0;
    l.EtatPosteDecoration = entier(s, 42);
    l.NbPiecesLitigieuses = entier(s, 43);
    l.NbRebutControle = entier(s, 44);
    l.NbPieceMontee = entier(s, 45);
    l.CodeOFReel = entier(s, 46);
    l.EtatOF = static_cast<qint16>(entier(s, 2));
    l.ChargeMachine = static_cast<qint16>(entier(s, 48));
    l.ValeurOFD = entier(s, 49);
    l.OFLancement = entier(s, 50) != 0;
}

// Brings a line and its sub-line back in step with the database, then tells the controller. Both
// orders are read before anything is written, and each OFRenouvele flag follows its own register
// block, so that the flag announces figures that were sent before it.
void TDBSupervisionKTR::changementOFInitialisation(TDBAutomate& automate, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ligneDeBase(ligne);
    lectureOFEnCours(automate, l);
    if (l.sousLigne() != nullptr) {
        lectureOFEnCours(automate, *l.sousLigne());
    }
    // The order number comes from the line just read again, not from the frame, and a negative one
    // becomes 0.
    m_scenario.setNumeroOF(static_cast<plc::DoubleMot>(std::max(0, l.CodeOF)));
    ecritBlocRegistres(automate, l);
    automate.ecritMot(l.base() + registre::OFRenouvele, 1);
    if (l.sousLigne() != nullptr) {
        ecritBlocRegistres(automate, *l.sousLigne());
        automate.ecritMot(l.sousLigne()->base() + registre::OFRenouvele, 1);
    }
}

Resultat TDBSupervisionKTR::changementOF(TDBAutomate& automate, TInfoLigne& ligne, bool initialisation)
{
    // The plant's controllers announce an order change through DebutOF and FinOF;
    // their own OF-change frame is not recorded.
    if (!initialisation) {
        return Resultat::NonTraite;
    }
    changementOFInitialisation(automate, ligne);
    return Resultat::Ok;
}

Resultat TDBSupervisionKTR::scenarioTopCycle(TDBAutomate& a, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ktr(ligne);
    const int coefficient =
        m_scenario.taille() >= 23 && m_scenario.TopCycle_CoeffCadence() != 0 ? m_scenario.TopCycle_CoeffCadence() : 1;
    QVariantList s;
    appelle(QStringLiteral("ProcTopCycle"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.TopCycle_Qte(), m_scenario.TopCycle_NbCycle(),
             m_scenario.TopCycle_CadenceReel(), m_scenario.SecondesEcoulees, coefficient},
            s);
    const Resultat r = traduit(entier(s, 0), -3, Resultat::ErreurTopCycle,
                               {{-2, Resultat::NonEnregistre}, {-1, Resultat::OFInexistant}});
    if (r == Resultat::NonEnregistre || !comptageAccepte(a, l, s)) {
        return Resultat::NonEnregistre;
    }
    if (r == Reponse(6) && !a.standard() && (l.Atelier == 5 || l.Atelier == 11)) {
        // The database holds more than the terminal counted: the terminal takes its figures.
        m_scenario.setTopCycle_NbCycle(static_cast<plc::DoubleMot>(entier(s, 2)));
        m_scenario.setTopCycle_Qte(static_cast<plc::DoubleMot>(entier(s, 3)));
        a.ajouteCommande(
            plc::CommandeDoubleMotTerminal(l.base() + registre::TerminalCycles, m_scenario.TopCycle_NbCycle()));
        a.ajouteCommande(
            plc::CommandeDoubleMotTerminal(l.base() + registre::TerminalQuantite, m_scenario.TopCycle_Qte()));
    }
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    totauxOF(l, s, kSortieTotauxTopCycle);
    l.CadenceBrute = m_scenario.TopCycle_CadenceReel();
    l.CoeffCadence = coefficient;
    l.CadenceParCycle = l.CadenceBrute / coefficient;
    // The database converted the rate to pieces per hour; a controller that
    // says 0 does not know its rate: unknown, not zero.
    l.CadenceReel = entier(s, 1) <= 0 ? -1 : entier(s, 1);
    if (l.EtatPoste >= 4000 && l.EtatPoste <= 4999) {
        l.metAJourCategorieCadence(horloge().maintenant());
    }
    // The controller is given back its own figure (a word), not the pieces per hour.
    if (l.CadenceReel > 0) {
        a.ecritMot(l.base() + registre::CadenceParCycle, l.CadenceBrute);
    }
    pousseLigne(l, Scenario::TopCycle);
    return r;
}

// An answer without a second output, or with a null one, leaves the last event alone. The larger
// of the two instants is kept, so a cause given late for an older stop cannot move the line's last
// event backwards.
void TDBSupervisionKTR::apresCauseIncident(TInfoLigne& ligne, const QVariantList& s)
{
    // A cause of stop is a state event: the line's last event moves with it.
    if (s.size() > 1 && !s.at(1).isNull()) {
        TInfoLigneKTR& l = ktr(ligne);
        l.DernierEvtPoste = std::max(l.DernierEvtPoste, reel(s, 1));
    }
}

void TDBSupervisionKTR::apresEvtPoste(TInfoLigne& ligne, const QVariantList& s)
{
    TInfoLigneKTR& l = ktr(ligne);
    // Assigned directly, unlike in apresCauseIncident: the instant the database gives for a state
    // replaces the one held, even if it is earlier.
    l.DernierEvtPoste = reel(s, 1);
    // The integer division keeps the thousands of the state, so 3000 to 3999 gives order state 2,
    // and 4250 gives 4 and then order state 3. Outside the families 3, 4 and 5 the order keeps its
    // state. EtatPoste must already hold the new state when this runs.
    switch (l.EtatPoste / 1000) {
        case 3:
            l.EtatOF = 2;
            break;
        case 4:
            l.EtatOF = 3;
            break;
        case 5:
            l.EtatOF = 4;
            break;
        default:
            break;
    }
}

void TDBSupervisionKTR::apresRebut(TDBAutomate& a, TInfoLigne& ligne, const QVariantList& s)
{
    TInfoLigneKTR& l = ktr(ligne);
    // The line keeps automatic scrap apart from manual scrap: an answer of 50 in total with 12
    // manual leaves 38 here. A negative total counts as 0 before the subtraction.
    l.Rebut = std::max(0, entier(s, 1)) - entier(s, 2);
    l.QteBonne = entier(s, 3);
    l.TauxRebut = reel(s, 4);
    l.Rendement = reel(s, 5);
    // The terminal sees the good pieces less those rejected at inspection, while the line keeps
    // the full figure: 500 good with 20 rejected writes 480.
    a.ecritDoubleMot(l.base() + registre::QteBonne, d(l.QteBonne - l.NbRebutControle));
}

Resultat TDBSupervisionKTR::scenarioCarton(TDBAutomate& a, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ktr(ligne);
    if (m_scenario.NumeroOF() == 0 ||
        (m_scenario.Carton_Info() == 1 && m_scenario.Carton_Equipe() == l.EquipeEnCours)) {
        return TDBSupervision2::scenarioCarton(a, ligne);
    }
    QVariantList s;
    appelle(QStringLiteral("ProcCarton"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.Carton_NbCartonTotal(), m_scenario.Carton_NbPieceTotal(),
             instantForce(), m_scenario.SecondesEcoulees},
            s);
    const Resultat r =
        traduit(entier(s, 0), -3, Resultat::ErreurCarton, {{-2, Resultat::OFNonEnCours}, {-1, Resultat::OFInexistant}});
    l.Rebut = std::max(0, entier(s, 1)) - entier(s, 2);
    l.RebutManuel = entier(s, 2);
    l.QteBonne = entier(s, 3);
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    l.CartonReel = m_scenario.Carton_NbCartonTotal();
    a.ecritDoubleMot(l.base() + registre::RebutTotal, d(entier(s, 1) + l.NbRebutControle));
    a.ecritDoubleMot(l.base() + registre::RebutManuel, d(l.RebutManuel));
    a.ecritMot(l.base() + registre::EquipeEnCours, l.EquipeEnCours);
    pousseLigne(l, Scenario::Carton);
    lectureOFEnCours(a, l);
    return r;
}

// Copies the source line's order figures to the lines of the other workstations in classes 7 and
// 10 that carry the same CodeOFReel. A scenario outside propage, or a source outside these two
// classes, changes nothing elsewhere.
void TDBSupervisionKTR::apresScenario(TDBAutomate& /*automate*/, TInfoLigne& ligne, int numero)
{
    const TInfoLigneKTR& source = ktr(ligne);
    if ((source.ClasseAtelier() != 7 && source.ClasseAtelier() != 10) || !propage(numero)) {
        return;
    }
    // The lines of an assembly share one order: each shows the same figures.
    for (int i = 0; i < NbAutomate(); ++i) {
        TDBAutomate* autre = automateDb(i);
        if (autre->AtelierAutomate != 7 && autre->AtelierAutomate != 10) {
            continue;
        }
        for (const auto& ptr : autre->lignes) {
            TInfoLigneKTR& l = ktr(*ptr);
            // The source is recognised by its address, so it is not copied onto itself. The others
            // match on CodeOFReel, not CodeOF. Fields missing from the list below, such as
            // EtatPoste, CodeOF and CadenceReel, stay each line's own; a new order-wide figure has
            // to be added to the list to be shared.
            if (&l == &source || l.CodeOFReel != source.CodeOFReel) {
                continue;
            }
            l.NbEmprTheo = source.NbEmprTheo;
            l.NbEmprReel = source.NbEmprReel;
            l.Rebut = source.Rebut;
            l.RebutManuel = source.RebutManuel;
            l.NbRebutControle = source.NbRebutControle;
            l.NbPiecesLitigieuses = source.NbPiecesLitigieuses;
            l.CadenceTheo = source.CadenceTheo;
            l.NbPieceBarquette = source.NbPieceBarquette;
            l.NbPieceCarton = source.NbPieceCarton;
            l.NbPersonneReel = source.NbPersonneReel;
            l.NbCartonsLitigieux = source.NbCartonsLitigieux;
            l.QteBonne = source.QteBonne;
            l.QteProduite = source.QteProduite;
            l.AutoControleAutorise = source.AutoControleAutorise;
            l.NbPieceMontee = source.NbPieceMontee;
            l.TauxRebut = source.TauxRebut;
            l.CartonReel = source.CartonReel;
            l.CartonInterm = source.CartonInterm;
            l.EtatOF = source.EtatOF;
            l.DernierMsg = source.DernierMsg;
            l.OFLancement = source.OFLancement;
            // The registers are written after the whole copy, and to the controller that owns the
            // other line, so its terminal shows the new figures without waiting for a frame of its
            // own.
            ecritBlocRegistres(*autre, l);
        }
    }
}

// ---------------------------------------------------------------- declarations 15 to 36

void TDBSupervisionKTR::refusDeclaration(TDBAutomate& a, TInfoLigne& l, int resultat)
{
    a.ecritMot(l.base() + registre::StatutDeclaration, 1);
    const QString saisie = QStringLiteral("Saisie incorrecte :");
    switch (resultat) {
        case -1:
            affiche4(a, saisie, QStringLiteral("LIGNE"), QStringLiteral("INCORRECTE"), {});
            break;
        case -2:
            affiche4(a, saisie, QStringLiteral("OF INEXISTANT"), QStringLiteral("ou NON EN COURS"), {});
            break;
        default:
            affiche4(a, saisie, {}, QStringLiteral("ERREUR %1").arg(resultat), {});
            break;
    }
}

void TDBSupervisionKTR::pieceMontee(TDBAutomate& a, TInfoLigne& ligne, const QVariantList& s)
{
    TInfoLigneKTR& l = ktr(ligne);
    const int classe = l.ClasseAtelier();
    // The count is kept for classes 5, 7, 10 and 11, when the answer holds at least two outputs.
    // Otherwise the line goes back to 0 and the register is not written.
    if ((classe == 5 || classe == 7 || classe == 10 || classe == 11) && s.size() >= 2) {
        l.NbPieceMontee = entier(s, 1);
        a.ecritDoubleMot(l.base() + registre::PiecesMontees, d(l.NbPieceMontee));
    } else {
        l.NbPieceMontee = 0;
    }
}

Resultat TDBSupervisionKTR::declarationMatiere(TDBAutomate& a, TInfoLigne& l, bool utilise)
{
    const int code =
        static_cast<int>(utilise ? m_scenario.LotMP_CodeMatiere() : m_scenario.LotNonUtiliseMP_CodeMatiere());
    QVariantList entrees;
    if (utilise) {
        entrees = {l.NPoste,
                   m_scenario.NumeroOF(),
                   code,
                   m_scenario.LotMP_Quantite(),
                   m_scenario.LotMP_CodeLotMatiere(),
                   m_scenario.SecondesEcoulees,
                   code != 0 ? QVariant() : QVariant(m_scenario.LotMP_CodeMatiereChaine()),
                   m_scenario.LotMP_CodeOFCodeBarre()};
    } else {
        entrees = {l.NPoste,
                   m_scenario.NumeroOF(),
                   code,
                   m_scenario.LotNonUtiliseMP_Quantite(),
                   m_scenario.SecondesEcoulees,
                   code != 0 ? QVariant() : QVariant(m_scenario.LotNonUtiliseMP_CodeMatiereChaine()),
                   m_scenario.LotNonUtiliseMP_CodeOFCodeBarre()};
    }
    QVariantList s;
    appelle(QString::fromLatin1(utilise ? "ProcLotMP" : "ProcLotNonUtiliseMP"), entrees, s);
    const int resultat = entier(s, 0);
    if (resultat < 0) {
        if (resultat == -2) {
            a.ecritMot(l.base() + registre::StatutDeclaration, 1);
            affiche4(a, QStringLiteral("Saisie incorrecte :"), QStringLiteral("CODE MATIERE"),
                     QStringLiteral("INCORRECT"), {});
        } else {
            refusDeclaration(a, l, resultat == -3 ? -2 : resultat);
        }
    }
    const Resultat r =
        traduit(resultat, -4, utilise ? Resultat::ErreurLotMP : Resultat::ErreurLotNonUtiliseMP,
                {{-3, Resultat::OFNonEnCours}, {-2, Resultat::MatiereInexistante}, {-1, Resultat::LigneIncorrecte}});
    a.ecritMot(l.base() + registre::StatutDeclaration, 0);
    affiche4(a, {}, QString::fromLatin1(utilise ? "DECLARATION MONTAGE" : "NON DECLAR MONTAGE"), QStringLiteral("OK"),
             QStringLiteral("TOTAL : %1").arg(entier(s, static_cast<int>(s.size()) - 1)));
    pieceMontee(a, l, s);
    Q_EMIT OnDeclarationMatiere(&a, entier(s, 2), &l, m_scenario);
    return r;
}

Resultat TDBSupervisionKTR::declarationCartons(TDBAutomate& a, TInfoLigne& l, bool utilise)
{
    const int premier = utilise ? m_scenario.LotSF_PremierCarton() : m_scenario.LotNonUtiliseSF_PremierCarton();
    const int dernier = utilise ? m_scenario.LotSF_DernierCarton() : m_scenario.LotNonUtiliseSF_DernierCarton();
    const QString of = utilise ? m_scenario.LotSF_CodeOFCodeBarre() : m_scenario.LotNonUtiliseSF_CodeOFCodeBarre();
    QVariantList s;
    appelle(QString::fromLatin1(utilise ? "ProcLotSF" : "ProcLotNonUtiliseSF"),
            {l.NPoste, m_scenario.NumeroOF(), premier, dernier, of, m_scenario.SecondesEcoulees}, s);
    const int resultat = entier(s, 0);
    const QString cartons = QStringLiteral("CARTONS %1 A %2").arg(premier).arg(dernier);
    if (resultat == -3) {
        a.ecritMot(l.base() + registre::StatutDeclaration, 1);
        if (utilise) {
            affiche4(a, QStringLiteral("Saisie incorrecte :"), cartons, QStringLiteral("DEJA UTILISES"), {});
        } else {
            affiche4(a, QStringLiteral("Saisie incorrecte :"), QStringLiteral("BADGE : SOF") + of.left(4), cartons,
                     QStringLiteral("NON UTILISES"));
        }
        return Reponse(resultat);
    }
    if (resultat < 0) {
        refusDeclaration(a, l, resultat);
    }
    const Resultat r = traduit(resultat, -4, utilise ? Resultat::ErreurLotSF : Resultat::ErreurLotNonUtiliseSF,
                               {{-2, Resultat::OFNonEnCours}, {-1, Resultat::LigneIncorrecte}});
    a.ecritMot(l.base() + registre::StatutDeclaration, 0);
    const QString total = QStringLiteral("TOTAL : %1").arg(entier(s, static_cast<int>(s.size()) - 1));
    if (utilise && Code(r) == 3) {
        affiche4(a, QStringLiteral("DECLARATION MONTAGE"), QStringLiteral("CARTON DEJA UTILISE"),
                 QStringLiteral("SUR L OF"), total);
    } else {
        affiche4(a, {}, QString::fromLatin1(utilise ? "DECLARATION MONTAGE" : "NON DECLAR MONTAGE"),
                 QStringLiteral("OK"), total);
    }
    pieceMontee(a, l, s);
    return r;
}

// The machine's line moves between this terminal and the lines without
// controller (1 to them, 2 from them); -1 when it is on neither side.
int TDBSupervisionKTR::deplaceLigne(TDBAutomate& a, int resultat, int poste)
{
    TDBAutomate* irreel = nullptr;
    for (int i = 0; i < NbAutomate(); ++i) {
        if (!automateDb(i)->AutomateReel()) {
            irreel = automateDb(i);
        }
    }
    // The machine's line moves between this terminal and the lines without controller.
    if ((resultat == 1 || resultat == 2) && irreel != nullptr) {
        TDBAutomate& depuis = resultat == 1 ? a : *irreel;
        TDBAutomate& vers = resultat == 1 ? *irreel : a;
        const auto trouve =
            std::find_if(depuis.lignes.begin(), depuis.lignes.end(), [&](const auto& l) { return l->NPoste == poste; });
        if (trouve == depuis.lignes.end()) {
            resultat = -1;
        } else {
            vers.lignes.push_back(std::move(*trouve));
            depuis.lignes.erase(trouve);
            vers.lignes.back()->PosteAuto = vers.AutomateReel();
            vers.lignes.back()->Proprietaire = &vers;
        }
    }
    return resultat;
}

// What the terminal's display says of a refused change of machine.
void TDBSupervisionKTR::afficheRefusMachine(TDBAutomate& a, int resultat)
{
    if (resultat < 0 && resultat >= -4) {
        a.ecritRegistre(21, 2);
        if (!a.standard()) {
            const QString impossible = QStringLiteral("impossible : ");
            switch (resultat) {
                case -1:
                    affiche4(a, QStringLiteral("Modification machine"), impossible,
                             QStringLiteral("la machine spécifiée"), QStringLiteral("n'existe pas"));
                    break;
                case -2:
                    affiche4(a, QStringLiteral("Suppression machine"), impossible,
                             QStringLiteral("n'est pas sur ce terminal"), {});
                    break;
                case -3:
                    affiche4(a, QStringLiteral("Ajout machine"), impossible, QStringLiteral("déja sur un terminal"),
                             {});
                    break;
                default:
                    affiche4(a, QStringLiteral("Modification machine"), impossible,
                             QStringLiteral("il y a un OF en cours sur"), QStringLiteral("cette machine"));
                    break;
            }
        }
    } else if (resultat < 0 && !a.standard()) {
        affiche4(a, {}, QStringLiteral("Modification machine"), QStringLiteral("impossible"), {});
    }
}

// The terminal's lines at the positions the frame gives them.
void TDBSupervisionKTR::placeLignes(TDBAutomate& a, int poste)
{
    if (m_scenario.ChangementMachine_Ajout() == 0) {
        if (TInfoLigne* l = a.lignePoste(poste)) {
            l->PosteAutomate = 0;
        }
    }
    const int positions[] = {
        m_scenario.ChangementMachine_NumMachinePosition1(), m_scenario.ChangementMachine_NumMachinePosition2(),
        m_scenario.ChangementMachine_NumMachinePosition3(), m_scenario.ChangementMachine_NumMachinePosition4(),
        m_scenario.ChangementMachine_NumMachinePosition5(), m_scenario.ChangementMachine_NumMachinePosition6()};
    for (int i = 0; i < 6; ++i) {
        if (TInfoLigne* l = a.lignePoste(positions[i]); l != nullptr && positions[i] != 0) {
            l->PosteAutomate = i + 1;
            if (TInfoLigneKTR* sous = ktr(*l).sousLigne()) {
                sous->PosteAutomate = i + 1;
            }
        }
    }
}

Resultat TDBSupervisionKTR::scenarioChangementMachine(TDBAutomate& a)
{
    QVariantList s;
    appelle(QStringLiteral("ProcChangementMachine"),
            {m_scenario.ChangementMachine_Machine(), m_scenario.ChangementMachine_Ajout() != 0 ? -1 : 0, a.NumTerminal,
             m_scenario.ChangementMachine_NumMachinePosition1(), m_scenario.ChangementMachine_NumMachinePosition2(),
             m_scenario.ChangementMachine_NumMachinePosition3(), m_scenario.ChangementMachine_NumMachinePosition4(),
             m_scenario.ChangementMachine_NumMachinePosition5(), m_scenario.ChangementMachine_NumMachinePosition6(),
             m_scenario.SecondesEcoulees},
            s);
    int resultat = entier(s, 0);
    const int poste = m_scenario.ChangementMachine_Machine();
    resultat = deplaceLigne(a, resultat, poste);
    afficheRefusMachine(a, resultat);
    const Resultat r = traduit(resultat, -5, Resultat::ErreurChangementMachine,
                               {{-4, Resultat::MachineOFEnCours},
                                {-3, Resultat::MachineDejaPlacee},
                                {-2, Resultat::MachineAutreTerminal},
                                {-1, Resultat::NonEnregistre}});
    if (r >= Resultat::NonEnregistre) {
        return r;
    }
    placeLignes(a, poste);
    a.ecritRegistre(21, 1);
    if (!a.standard()) {
        affiche4(a, {}, QStringLiteral("Modification machine"), QStringLiteral("réussi"), {});
    }
    for (const auto& l : a.lignes) {
        pousseLigne(*l, Scenario::ChangementMachine);
    }
    return r;
}

Resultat TDBSupervisionKTR::scenarioDebutOF(TDBAutomate& a, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ligneDeBase(ligne);
    QVariantList s;
    appelle(QStringLiteral("ProcDebutOF"),
            {l.NPoste, m_scenario.DebutOF_CodeOFCodeBarre(), QVariant(), m_scenario.DebutOF_NumeroOrdre(),
             instantForce(), m_scenario.SecondesEcoulees},
            s);
    const Resultat r = traduit(entier(s, 0), -5, Resultat::ErreurDebutOF,
                               {{-4, Resultat::PasPremierOFDebut},
                                {-3, Resultat::LigneIncorrecte},
                                {-2, Resultat::OFDejaEnCoursDebut},
                                {-1, Resultat::OFInconnuDebut}});
    int statut = Code(r) >= 0 && Code(r) <= 9 ? 0 : 1;
    switch (Code(r)) {
        case 11:  // the order is to be made on another machine
            statut = 4;
            break;
        case Code(Resultat::OFInconnuDebut):
            statut = 8;
            break;
        case Code(Resultat::OFDejaEnCoursDebut):
            statut = 16;
            break;
        case Code(Resultat::PasPremierOFDebut):
            statut = 32;
            break;
        default:
            break;
    }
    a.ecritMot(l.base() + registre::StatutDeclaration, statut);
    lectureOFEnCours(a, l);
    if (Code(r) >= 0 && Code(r) <= 9) {
        ecritBlocRegistres(a, l);
        a.ecritMot(l.base() + registre::DrapeauxOFPropose, entier(s, 12) != 0 ? 2 : 0);
        if (entier(s, 13) != 0 && l.sousLigne() != nullptr) {
            lectureOFEnCours(a, *l.sousLigne());
            ecritBlocRegistres(a, *l.sousLigne());
        }
        const int souhaite = m_scenario.DebutOF_EtatMachineSouhaite();
        if (souhaite >= 3000 && souhaite <= 4999) {
            a.ecritMot(l.base() + registre::ResultatDebutOF, souhaite);
        }
        a.ecritMot(l.base() + registre::OFRenouvele, 1);
    }
    return r;
}

Resultat TDBSupervisionKTR::scenarioFinOF(TDBAutomate& a, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ligneDeBase(ligne);
    QVariantList s;
    appelle(QStringLiteral("ProcFinOF"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.FinOF_QteReel(), m_scenario.FinOF_NbCycle(),
             m_scenario.FinOF_NbCartonReel(), m_scenario.FinOF_NumeroOrdre(), m_scenario.SecondesEcoulees,
             m_scenario.FinOF_TypeFinOF(), instantForce()},
            s);
    const Resultat r =
        traduit(entier(s, 0), -4, Resultat::ErreurFinOF,
                {{-3, Resultat::LigneIncorrecte}, {-2, Resultat::OFDejaDebute}, {-1, Resultat::OFInexistant}});
    lectureOFEnCours(a, l);
    if (l.sousLigne() != nullptr) {
        lectureOFEnCours(a, *l.sousLigne());
    }
    if (a.AutomateReel()) {
        const int b = l.base();
        a.ecritDoubleMot(b + registre::QteLancee, 0);
        a.ecritMot(b + registre::CadenceTheo, 0);
        a.ecritMot(b + registre::EmpreintesTheo, 0);
        a.ecritMot(b + registre::EmpreintesReel, 0);
        a.ecritDoubleMot(b + registre::RebutTotal, 0);
        a.ecritDoubleMot(b + registre::RebutManuel, 0);
        a.ecritMot(b + registre::PiecesParCarton, 0);
        a.ecritMot(b + registre::EquipeEnCours, 0);
        a.ecritMot(b + registre::PersonnesReel, 0);
        a.ecritMot(b + registre::PersonnesTheo, 0);
        a.ecritDoubleMot(b + registre::CodeOF, 0);
        if (l.CodeOF <= 0) {
            a.afficheTexte(l.messageOF(), TexteMessageOF(l));
        }
        a.ecritMot(b + registre::OFRenouvele, 1);
    }
    return r;
}

Resultat TDBSupervisionKTR::scenarioCartonHorsOF(TDBAutomate& a, TInfoLigne& l)
{
    const QString code = m_scenario.CartonHorsOF_CodeCarton();
    QVariantList s;
    appelle(QStringLiteral("ProcCartonHorsOF"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.CartonHorsOF_Quantite(), code, m_scenario.SecondesEcoulees},
            s);
    const int resultat = entier(s, 0);
    const QString nnn = code.mid(6, 3);
    const QString xxxx = code.left(4);
    a.ecritMot(l.base() + registre::StatutDeclaration,
               resultat < 0 || (resultat >= 11 && resultat <= 20) ? std::abs(resultat) : 0);
    const QString saisie = QStringLiteral("Saisie incorrecte :");
    if (resultat == 11) {
        affiche4(a, {}, QStringLiteral("CARTON ") + nnn, QStringLiteral("DEJA VALIDE"), {});
    } else if (resultat == 12) {
        affiche4(a, saisie, QStringLiteral("CARTON ") + nnn, QStringLiteral("LE CARTON PRECEDENT"),
                 QStringLiteral("N EXISTE PAS"));
    } else if (resultat == 13) {
        affiche4(a, saisie, QStringLiteral("OF SOF%1 EN COURS").arg(xxxx), QStringLiteral("SUR AUTRE MACHINE"), {});
    } else if (resultat == 14) {
        affiche4(a, saisie, QStringLiteral("OF SOF") + xxxx, QStringLiteral("FABRIQUE DANS UN"),
                 QStringLiteral("AUTRE ATELIER"));
    } else if (resultat >= 15 && resultat <= 20) {
        affiche4(a, {}, QStringLiteral("ERREUR DE SAISIE"), QStringLiteral("CODE INCORRECT"), {});
    } else if (resultat == 3) {
        affiche4(a, QStringLiteral("VALIDATION"), QStringLiteral("PRELEVEMENT CLIENT"), QStringLiteral("OK"), {});
    } else if (resultat == 4) {
        affiche4(a, {}, QStringLiteral("CARTON "), QStringLiteral("DEJA VALIDE"), {});
    } else if (resultat >= 0) {
        affiche4(a, {}, QStringLiteral("VALIDATION CARTON"), QStringLiteral("OK"), {});
    }
    const Resultat r =
        traduit(resultat, -4, Resultat::ErreurCartonHorsOF,
                {{-3, Resultat::NumeroCartonIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}});
    pousseLigne(l, Scenario::CartonHorsOF);
    return r;
}

Resultat TDBSupervisionKTR::scenarioEssai(TDBAutomate& a, TInfoLigne& ligne)
{
    TInfoLigneKTR& l = ktr(ligne);
    const bool avecOF = m_scenario.NumeroOF() != 0;
    const QString code = m_scenario.PrelevementEssai_CodeCarton();
    QVariantList s;
    appelle(QStringLiteral("ProcPrelevementEssai"),
            {l.NPoste, m_scenario.NumeroOF(), avecOF ? m_scenario.PrelevementEssai_Carton() : 0,
             avecOF ? QVariant() : QVariant(code), m_scenario.SecondesEcoulees},
            s);
    const int resultat = entier(s, 0);
    const QString nnn = avecOF ? QStringLiteral("%1").arg(m_scenario.PrelevementEssai_Carton(), 3, 10, QLatin1Char('0'))
                               : code.mid(6, 3);
    if (resultat == -3) {
        affiche4(a, {}, QStringLiteral("CARTON ") + nnn, QStringLiteral("INCONNU"), {});
    } else if (resultat < 0 && resultat > -1000) {
        refusDeclaration(a, l, resultat);
    }
    const Resultat r =
        traduit(resultat, -4, Resultat::ErreurEssai,
                {{-3, Resultat::NumeroCartonIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}});
    if (r == Reponse(2)) {
        affiche4(a, {}, QStringLiteral("CARTON ") + nnn, QStringLiteral("DEJA PRELEVE OU"),
                 QStringLiteral("DEJA REBUTE"));
    } else if (r == Reponse(1)) {
        affiche4(a, QStringLiteral("CARTON ") + nnn, QStringLiteral("PRELEVEMENT CARTON"), QStringLiteral("POUR ESSAI"),
                 QStringLiteral("OK"));
    }
    if (entier(s, 3) < 5) {
        l.Rebut = entier(s, 1);
        l.QteBonne = entier(s, 2);
        a.ecritDoubleMot(l.base() + registre::RebutTotal, d(l.Rebut));
        a.ecritDoubleMot(l.base() + registre::QteBonne, d(l.QteBonne));
    }
    pousseLigne(l, Scenario::Essai);
    return r;
}

// ---------------------------------------------------------------- the plant's own scenarios

QVariantList TDBSupervisionKTR::entreesLigne(const TInfoLigneKTR& l, const QVariantList& milieu) const
{
    QVariantList entrees{l.NPoste, m_scenario.NumeroOF()};
    // Appending a list to a QVariantList adds its elements one after the other. It does not add
    // one entry that holds a list.
    entrees.append(milieu);
    entrees.append(m_scenario.SecondesEcoulees);
    return entrees;
}

// Returns the first output as the result code and leaves the whole answer in s, so a caller can
// translate the code and read the figures afterwards.
int TDBSupervisionKTR::appelleEtendu(const char* propriete, const QVariantList& entrees, QVariantList& s)
{
    appelle(QString::fromLatin1(propriete), entrees, s);
    return entier(s, 0);
}

// Counterpart of refusDeclaration: status 0 and two lines of text in the middle of the display.
// Call it after traduit, once the declaration is accepted.
void TDBSupervisionKTR::succesDeclaration(TDBAutomate& a, const TInfoLigneKTR& l, const QString& l1, const QString& l2)
{
    a.ecritMot(l.base() + registre::StatutDeclaration, 0);
    affiche4(a, {}, l1, l2, {});
}

Resultat TDBSupervisionKTR::scenarioBarquette(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const Resultat r =
        traduit(appelleEtendu("ProcBarquette", entreesLigne(l, {m_scenario.Barquette_NbBarquette()}), s), -3,
                Resultat::ErreurBarquette, {{-2, Resultat::NonEnregistre}, {-1, Resultat::OFInexistant}});
    if (r == Resultat::NonEnregistre) {
        return r;
    }
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    l.NbBarquette = m_scenario.Barquette_NbBarquette();
    l.Rebut = std::max(0, entier(s, 1));
    l.QteBonne = entier(s, 2);
    a.ecritDoubleMot(l.base() + registre::RebutTotal, d(l.Rebut));
    a.ecritDoubleMot(l.base() + registre::QteBonne, d(l.QteBonne));
    pousseLigne(l, Scenario::Barquette);
    return r;
}

Resultat TDBSupervisionKTR::scenarioAutocontrole(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const Resultat r =
        traduit(appelleEtendu("ProcAutocontrole", entreesLigne(l, {m_scenario.Autocontrole_Actif() != 0 ? -1 : 0}), s),
                -3, Resultat::ErreurAutocontrole, {{-2, Resultat::NonEnregistre}, {-1, Resultat::OFInexistant}});
    if (r == Resultat::NonEnregistre) {
        return r;
    }
    l.AutoControleActif = m_scenario.Autocontrole_Actif() != 0;
    a.afficheTexte(l.messageOF(), TexteMessageOF(l));
    pousseLigne(l, Scenario::Autocontrole);
    return r;
}

Resultat TDBSupervisionKTR::scenarioChangementMoule(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const Resultat r =
        traduit(appelleEtendu("ProcChangementMoule", entreesLigne(l, {m_scenario.ChangementMoule_Moule()}), s), -3,
                Resultat::ErreurChangementMoule, {{-2, Resultat::CodeOutilIncorrect}, {-1, Resultat::OFInexistant}});
    l.NbEmprReel = l.NbEmprTheo = entier(s, 1);
    l.TexteOF4 = s.value(2).toString().left(50);
    l.CadenceTheo = entier(s, 3);
    pousseLigne(l, Scenario::ChangementMoule);
    a.ecritMot(l.base() + registre::EmpreintesReel, l.NbEmprReel);
    a.ecritMot(l.base() + registre::EmpreintesTheo, l.NbEmprTheo);
    a.ecritMot(l.base() + registre::CadenceTheo, l.CadenceTheo);
    return r;
}

Resultat TDBSupervisionKTR::scenarioArretMarcheLigne(TDBAutomate& a, TInfoLigneKTR& l)
{
    const int etat = m_scenario.ArretMarcheLigne_Etat();
    QVariantList s;
    const Resultat r = traduit(
        appelleEtendu(
            "ProcArretMarcheLigne",
            entreesLigne(l, {etat, m_scenario.ArretMarcheLigne_QteReel(), m_scenario.ArretMarcheLigne_NbCycle()}), s),
        -4, Resultat::ErreurArretMarcheLigne,
        {{-3, Resultat::PasDeMachine}, {-2, Resultat::OFNonEnCours}, {-1, Resultat::OFInexistant}});
    if (a.AutomateReel()) {
        l.EtatPosteDecoration = etat != 0 ? 4000 : 7000;
        a.afficheTexte(l.messageOF(), TexteMessageOF(l));
    }
    pousseLigne(l, Scenario::ArretMarcheLigne);
    return r;
}

Resultat TDBSupervisionKTR::scenarioDebutFinEssai(TDBAutomate& a, TInfoLigneKTR& l)
{
    const QString essai = m_scenario.DebutFinEssai_CodeOFEssai();
    QVariantList s;
    const Resultat r =
        traduit(appelleEtendu("ProcDebutFinEssai",
                              {l.NPoste, QStringLiteral("ESS") + essai.left(6).trimmed(),
                               essai.mid(6, 3) == QLatin1String("001") ? -1 : 0, m_scenario.SecondesEcoulees},
                              s),
                -5, Resultat::ErreurDebutFinEssai,
                {{-4, Resultat::PasPremierOFDebut},
                 {-3, Resultat::LigneIncorrecte},
                 {-2, Resultat::OFDejaEnCoursDebut},
                 {-1, Resultat::OFInconnuDebut}});
    if (a.AutomateReel()) {
        TInfoLigneKTR& base = ligneDeBase(l);
        const int statut = Code(r) >= 0 && Code(r) <= 9        ? 0
                           : r == Resultat::OFDejaEnCoursDebut ? 2
                           : r == Resultat::PasPremierOFDebut  ? 4
                                                               : 1;
        a.ecritMot(base.base() + registre::StatutDeclaration, statut);
        if (statut == 0) {
            l.NumeroOF = r == Resultat::Ok ? s.value(1).toString().trimmed().left(12) : QString();
        }
        a.afficheTexte(l.messageOF(), TexteMessageOF(l));
    }
    pousseLigne(l, Scenario::DebutFinEssai);
    return r;
}

Resultat TDBSupervisionKTR::scenarioChargeMachine(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const Resultat r =
        traduit(appelleEtendu("ProcChargeMachine", entreesLigne(l, {m_scenario.ChargeMachine_Charge()}), s), -3,
                Resultat::ErreurChargeMachine, {{-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}});
    l.ChargeMachine = static_cast<qint16>(m_scenario.ChargeMachine_Charge());
    a.afficheTexte(l.messageOF(), TexteMessageOF(l));
    pousseLigne(l, Scenario::ChargeMachine);
    return r;
}

Resultat TDBSupervisionKTR::scenarioLotSFIncomplet(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const int resultat = appelleEtendu(
        "ProcLotSFIncomplet",
        entreesLigne(l, {m_scenario.LotSFIncomplet_Quantite(), m_scenario.LotSFIncomplet_CodeCarton()}), s);
    if (resultat <= -3) {
        const QString carton = m_scenario.LotSFIncomplet_CodeCarton();
        const QString fin = resultat == -3   ? QStringLiteral("NON UTILISES")
                            : resultat == -4 ? QStringLiteral("INEXISTANT")
                            : resultat == -5 ? QStringLiteral("PAS SUR OF EN COURS")
                                             : QStringLiteral("QUANTITE INCORRECTE");
        a.ecritMot(l.base() + registre::StatutDeclaration, 1);
        affiche4(a, QStringLiteral("Saisie incorrecte :"), QStringLiteral("BADGE : SOF") + carton.left(4),
                 QStringLiteral("CARTONS ") + carton.mid(6, 3), fin);
    } else if (resultat < 0) {
        refusDeclaration(a, l, resultat);
    }
    const Resultat r = traduit(resultat, -3, Resultat::ErreurLotSFIncomplet,
                               {{-2, Resultat::OFNonEnCours}, {-1, Resultat::LigneIncorrecte}});
    a.ecritMot(l.base() + registre::StatutDeclaration, 0);
    affiche4(a, {}, QStringLiteral("NON DECLAR MONTAGE"), QStringLiteral("OK"),
             QStringLiteral("TOTAL : %1").arg(entier(s, static_cast<int>(s.size()) - 1)));
    pieceMontee(a, l, s);
    return r;
}

Resultat TDBSupervisionKTR::scenarioSuiviMO(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const int resultat =
        appelleEtendu("ProcLotSuiviMO", entreesLigne(l, {m_scenario.SuiviMO_Type(), m_scenario.SuiviMO_Quantite()}), s);
    if (resultat < 0) {
        refusDeclaration(a, l, resultat);
    }
    const Resultat r =
        traduit(resultat, -3, Resultat::ErreurSuiviMO, {{-2, Resultat::OFNonEnCours}, {-1, Resultat::LigneIncorrecte}});
    succesDeclaration(a, l, QStringLiteral("Déclaration MO réussi"), {});
    return r;
}

Resultat TDBSupervisionKTR::scenarioCartonDesordre(TDBAutomate& a, TInfoLigneKTR& l)
{
    QVariantList s;
    const int resultat = appelleEtendu("ProcCartonDesordre", entreesLigne(l, {m_scenario.CartonDesordre_Actif()}), s);
    if (resultat < 0) {
        refusDeclaration(a, l, resultat);
    }
    const Resultat r = traduit(resultat, -3, Resultat::ErreurCartonDesordre,
                               {{-2, Resultat::OFNonEnCours}, {-1, Resultat::LigneIncorrecte}});
    succesDeclaration(a, l, QStringLiteral("Validation des cartons"), QStringLiteral("dans le désordre activé"));
    return r;
}

// Declarations that only record: the frame's fields between the line and the
// OF in front and the elapsed seconds behind, and how the result reads.
Resultat TDBSupervisionKTR::enregistre(TInfoLigneKTR& l, const char* propriete, const QVariantList& champs,
                                       Resultat base, const std::array<Refus, 3>& refus)
{
    QVariantList s;
    const int resultat = appelleEtendu(propriete, entreesLigne(l, champs), s);
    return traduit(resultat, -4, base, {refus[0], refus[1], refus[2]});
}

Resultat TDBSupervisionKTR::scenarioCauseRebut(TDBAutomate& /*a*/, TInfoLigneKTR& l)
{
    return enregistre(
        l, "ProcCauseRebut", {m_scenario.CauseRebut_Cause(), m_scenario.CauseRebut_Quantite()},
        Resultat::ErreurCauseRebut,
        {{{-3, Resultat::TypeDefautIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}}});
}

Resultat TDBSupervisionKTR::scenarioLitige(TDBAutomate& /*a*/, TInfoLigneKTR& l)
{
    return enregistre(
        l, "ProcLitige", {m_scenario.Litige_PremierCarton(), m_scenario.Litige_DernierCarton()}, Resultat::ErreurLitige,
        {{{-3, Resultat::NumeroCartonIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}}});
}

Resultat TDBSupervisionKTR::scenarioDeclarationLot(TDBAutomate& /*a*/, TInfoLigneKTR& l)
{
    return enregistre(
        l, "ProcDeclarationLot",
        {m_scenario.DeclarationLot_PremierCarton(), m_scenario.DeclarationLot_DernierCarton(),
         m_scenario.DeclarationLot_Lot()},
        Resultat::ErreurDeclarationLot,
        {{{-3, Resultat::NumeroCartonIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}}});
}

Resultat TDBSupervisionKTR::scenarioControlePassage(TDBAutomate& /*a*/, TInfoLigneKTR& l)
{
    return enregistre(
        l, "ProcControlePassage",
        {m_scenario.ControlePassage_Defaut(), m_scenario.ControlePassage_Classification(), 0,
         m_scenario.ControlePassage_NumEmpreinte()},
        Resultat::ErreurControlePassage,
        {{{-3, Resultat::TypeDefautIncorrect}, {-2, Resultat::OFInexistant}, {-1, Resultat::LigneIncorrecte}}});
}

Resultat TDBSupervisionKTR::scenarioLotMP(TDBAutomate& a, TInfoLigneKTR& l) { return declarationMatiere(a, l, true); }

Resultat TDBSupervisionKTR::scenarioLotNonUtiliseMP(TDBAutomate& a, TInfoLigneKTR& l)
{
    return declarationMatiere(a, l, false);
}

Resultat TDBSupervisionKTR::scenarioLotSF(TDBAutomate& a, TInfoLigneKTR& l) { return declarationCartons(a, l, true); }

Resultat TDBSupervisionKTR::scenarioLotNonUtiliseSF(TDBAutomate& a, TInfoLigneKTR& l)
{
    return declarationCartons(a, l, false);
}

// The plant's handlers, from the rows of scenarios.def it handles; nullptr
// for the others, which the generic layer takes.
const std::array<TDBSupervisionKTR::Gestionnaire, Scenario::NbScenarios>& TDBSupervisionKTR::TableGestionnaires()
{
#define GESTION_USINE(nom) \
    [](TDBSupervisionKTR& s, TDBAutomate& a, TInfoLigne* l) { return s.scenario##nom(a, ktr(*l)); }
#define GESTION_USINE_AUTOMATE(nom) [](TDBSupervisionKTR& s, TDBAutomate& a, TInfoLigne*) { return s.scenario##nom(a); }
#define GESTION_GENERIQUE(nom) nullptr
#define GESTION_AUCUN(nom) nullptr
#define GESTION_TRAME(nom) nullptr
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) Gestionnaire{GESTION_##gestion(nom)},
    static const std::array<Gestionnaire, Scenario::NbScenarios> table = {
#include "scenarios.def"
    };
#undef SCENARIO
#undef GESTION_USINE
#undef GESTION_USINE_AUTOMATE
#undef GESTION_GENERIQUE
#undef GESTION_AUCUN
#undef GESTION_TRAME
    return table;
}

bool TDBSupervisionKTR::executeScenario(TDBAutomate& automate, int numero, Resultat& resultat)
{
    const DescriptionScenario* d = DecritScenario(numero);
    const Gestionnaire gestionnaire = d != nullptr ? TableGestionnaires()[static_cast<std::size_t>(numero)] : nullptr;
    if (gestionnaire == nullptr) {
        return TDBSupervision2::executeScenario(automate, numero, resultat);
    }
    if (Procedures.value(QString::fromLatin1(d->propriete)).isEmpty() || connexion() == nullptr) {
        resultat = Resultat::NonTraite;
        return true;
    }
    if (d->gestion == Gestion::UsineAutomate) {
        resultat = gestionnaire(*this, automate, nullptr);
        return true;
    }
    TInfoLigne& ligne = ligneTrame(automate);
    resultat = gestionnaire(*this, automate, &ligne);
    // Recorded (a status is not): the layer's follow-up.
    if (Enregistre(resultat)) {
        apresScenario(automate, ligne, numero);
    }
    return true;
}

bool TDBSupervisionKTR::CommandeInterface(const QByteArray& nom, const QByteArray& charge,
                                          const std::function<void(const QByteArray&, const QByteArray&)>& repondre)
{
    // One command is handled here; the others go on to the base class. The return value means that
    // the command was known, even if the declaration failed: the name of the answer carries
    // success or failure.
    if (nom != "MODIF_SCENARIO_MANUEL") {
        return TDBSupervision2::CommandeInterface(nom, charge, repondre);
    }
    bool ok = false;
    const QString texte = scenarioManuel(charge, ok);
    // The callback may be empty, in which case the declaration is still carried out and nobody is
    // answered.
    if (repondre) {
        repondre(ok ? "RESULT_SCEN_OK" : "RESULT_SCEN_NOK", versWin1252(texte));
    }
    return true;
}

// The terminal declares the order's new total and the total it saw: the
// difference is added to what the database holds now, so a cycle counted while
// the operator typed is kept. Recorded before the carton count, whose reading
// of the order brings the new total back to the line. False (with the refusal
// in `reponse`) when nothing was recorded.
bool TDBSupervisionKTR::declareQuantite(TDBAutomate& a, TInfoLigne& ligne, quint32 of, QString& reponse)
{
    // Null means that the terminal did not say which total it saw, and the signal below then calls
    // it a correction of the total. With a known total of 1000, a declared 1050 and 1010 now in
    // the database, 50 is added and the total becomes 1060.
    const QVariant base = m_scenario.Carton_BaseConnue() == 1
                              ? QVariant(static_cast<qint64>(m_scenario.Carton_BaseDeclaree()))
                              : QVariant();
    QVariantList s;
    appelle(QStringLiteral("ProcQuantiteDeclaree"),
            {ligne.NPoste, of, static_cast<qint64>(m_scenario.Carton_NbPieceTotal()), instantForce(), base}, s);
    const int r = entier(s, 0);
    if (r == -3) {
        reponse =
            QStringLiteral("Erreur : le total de pièces de l'OF deviendrait négatif (%1 en base)").arg(entier(s, 2));
        return false;
    }
    if (r < 0) {
        return true;  // the carton count that follows says why
    }
    const int ajout = entier(s, 1);
    const QString numeroOF = texte(s, 3, 12);
    // A positive difference is given its plus sign here; a negative one already has its minus
    // sign.
    reponse = QStringLiteral("Pièces : %1%2 enregistrées sur %3 (total %4)")
                  .arg(ajout > 0 ? QStringLiteral("+") : QString())
                  .arg(ajout)
                  .arg(numeroOF)
                  .arg(entier(s, 2));
    Q_EMIT OnDeclarationEnregistree(&a, ligne.NPoste,
                                    QStringLiteral("Déclaration quantité : %1%2 pièces sur l'OF %3, total %4%5")
                                        .arg(ajout > 0 ? QStringLiteral("+") : QString())
                                        .arg(ajout)
                                        .arg(numeroOF)
                                        .arg(entier(s, 2))
                                        .arg(base.isNull() ? QStringLiteral(" (correction du total)") : QString()));
    return true;
}

// A state declared for the line, recorded as its controller's state event
// would be; the declaration being processed is kept aside meanwhile.
Resultat TDBSupervisionKTR::etatManuel(TDBAutomate& a, TInfoLigne& ligne, int code, quint32 of)
{
    const QByteArray image = m_scenario.octets();
    prepareDeclaration(Scenario::EvtPoste, ligne, of);
    m_scenario.setEvtPoste_Evt(static_cast<plc::Mot>(code));
    Resultat r = Resultat::Ok;
    executeScenario(a, Scenario::EvtPoste, r);
    m_scenario.charge(image);
    return r;
}

// Scrap, pieces (with their cartons) or people declared on the line's order.
QString TDBSupervisionKTR::declarationManuelle(TDBAutomate& a, TInfoLigne& ligne, int numero, bool& ok)
{
    const auto of = static_cast<quint32>(std::max(0, ligne.CodeOF));
    QString reussi = QStringLiteral("Scénario %1 OK").arg(numero);
    m_scenario.setNumeroOF(of);
    if (numero == Scenario::Carton && !declareQuantite(a, ligne, of, reussi)) {
        return reussi;
    }
    qint64 ecart = 0;
    if (numero == Scenario::Rebut) {
        // The terminal declares the line's new scrap total; the
        // order's scrap grows (or, for a correction, shrinks) by the difference.
        ecart = static_cast<qint64>(m_scenario.Rebut_Quantite()) - std::max(0, ligne.Rebut);
        m_scenario.setRebut_Quantite(static_cast<plc::DoubleMot>(static_cast<qint32>(ecart)));
    }
    Resultat r = Resultat::Ok;
    executeScenario(a, numero, r);
    if (numero == Scenario::Rebut && Code(r) >= 0) {
        // The operator reads what was recorded, not a scenario number.
        reussi = QStringLiteral("Rebuts : %1%2 enregistrés sur %3 (total %4)")
                     .arg(ecart > 0 ? QStringLiteral("+") : QString())
                     .arg(ecart)
                     .arg(ligne.NumeroOF.trimmed())
                     .arg(std::max(0, ligne.Rebut));
    }
    ok = true;
    return reussi;
}

// An order started from the terminal, then the state asked for it.
QString TDBSupervisionKTR::debutOFManuel(TDBAutomate& a, TInfoLigne& ligne, bool& ok)
{
    Resultat resultat = Resultat::Ok;
    executeScenario(a, Scenario::DebutOF, resultat);
    const int r = Code(resultat);
    if (r >= 0 && r <= 9) {
        etatManuel(a, ligne, m_scenario.DebutOF_EtatMachineSouhaite(), static_cast<quint32>(std::max(0, ligne.CodeOF)));
        ok = true;
        return QStringLiteral("Scénario %1 OK").arg(Scenario::DebutOF);
    }
    switch (r) {
        case 10:
            return QStringLiteral("Erreur : OF sans outil");
        case 11:
            return QStringLiteral("Erreur : OF à produire sur une autre machine");
        case Code(Resultat::OFInconnuDebut):
        case -1:
            return QStringLiteral("Erreur : OF inconnu");
        case Code(Resultat::OFDejaEnCoursDebut):
        case -2:
            return QStringLiteral("Erreur : OF déja en cours");
        case Code(Resultat::PasPremierOFDebut):
        case -4:
            return QStringLiteral("Erreur : pas le premier OF à produire");
        default:
            return QStringLiteral("Erreur : %1").arg(r);
    }
}

QString TDBSupervisionKTR::scenarioManuel(const QByteArray& charge, bool& ok)
{
    ok = false;
    QByteArray o = declaration::aTaille(charge, 205);
    const int poste = declaration::i32(o, 0);
    TInfoLigne* ligne = nullptr;
    TDBAutomate* a = automateDuPoste(poste, ligne);
    if (a == nullptr) {
        return QStringLiteral("Impossible de trouver la ligne dans l'automate");
    }
    m_scenario.charge(reinterpret_cast<const std::uint8_t*>(o.constData() + 4), 200);
    const int numero = m_scenario.Scenario();
    m_scenario.setLigne(static_cast<plc::Mot>(ligne->PosteAutomate));
    m_scenario.setMsg(0);
    m_scenario.SecondesEcoulees = 0;
    const double forcee = m_scenario.DebutOF_DateHeureForcee();
    const DateForcee date(m_dateForcee, forcee > 0 ? QVariant(forcee) : QVariant());
    const QString reussi = QStringLiteral("Scénario %1 OK").arg(numero);
    try {
        const auto ofLigne = static_cast<quint32>(std::max(0, ligne->CodeOF));
        switch (numero) {
            case Scenario::EvtPoste:
                m_scenario.setNumeroOF(ofLigne);
                etatManuel(*a, *ligne, m_scenario.EvtPoste_Evt(), ofLigne);
                ok = true;
                return reussi;
            case Scenario::Rebut:
            case Scenario::Carton:
            case Scenario::NbPersonne:
                return declarationManuelle(*a, *ligne, numero, ok);
            case Scenario::DebutOF:
                return debutOFManuel(*a, *ligne, ok);
            case Scenario::FinOF: {
                m_scenario.setFinOF_TypeFinOF(999);
                Resultat r = Resultat::Ok;
                executeScenario(*a, Scenario::FinOF, r);
                etatManuel(*a, *ligne, 2000, 0);
                ok = true;
                return reussi;
            }
            default:
                return QStringLiteral("Scénario %1 non traité").arg(numero);
        }
    } catch (const EExceptionSupervision& e) {
        return QStringLiteral("Erreur dans scénario %1 :\r\n%2").arg(NomScenario(numero), e.message());
    } catch (const std::exception& e) {
        const auto* base = dynamic_cast<const db::ErreurBase*>(&e);
        return QStringLiteral("Erreur dans scénario %1 :\r\n%2")
            .arg(NomScenario(numero), base != nullptr ? base->message() : QString::fromUtf8(e.what()));
    }
}

}  // namespace velt::scenarios
