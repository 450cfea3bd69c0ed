// The generic handlers: each scenario recorded through its stored procedure, the
// line's record updated, and the controller answered.
#include "dbsupervision.h"
#include "registres.h"

#include "commandes.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "db/procedure.h"
#include "sorties.h"

#include <QElapsedTimer>

namespace velt::scenarios {

namespace {

using sorties::d;
using sorties::entier;
using sorties::reel;
using sorties::texte;

}  // namespace

// ---------------------------------------------------------------- the common frame

db::TIBStoredProc_* TDBSupervision2::procedure(const QString& nom)
{
    // Components are built once per name and kept. The pointer returned belongs to m_procedures
    // and is valid until oublieProcedures empties it, so callers must not store it.
    auto trouve = m_procedures.find(nom);
    if (trouve != m_procedures.end()) {
        return trouve->second.get();
    }
    if (m_connexion == nullptr) {
        return nullptr;
    }
    // One transaction serves all the procedures and the counter's statement. It must exist before
    // the component, which is built on it.
    if (!m_transactionProcedures) {
        m_transactionProcedures = std::make_unique<db::Transaction>(*m_connexion);
    }
    auto composant = std::make_unique<db::TIBStoredProc_>(*m_transactionProcedures);
    composant->setStoredProcName(nom);
    // While a batch is open the shared transaction holds events not yet validated; validating here
    // would record them before the rest of their batch.
    if (!m_lotOuvert) {
        m_transactionProcedures->valide();
    }
    return m_procedures.emplace(nom, std::move(composant)).first->second.get();
}

// Drops everything tied to the current attachment; the next call to procedure builds it again.
// Statements go first, because they were built on the transaction that is released last.
void TDBSupervision2::oublieProcedures()
{
    m_procedures.clear();
    m_requeteCompteur.reset();
    if (m_transactionProcedures) {
        try {
            m_transactionProcedures->annule();
        } catch (const db::ErreurBase&) {
            // A transaction of a lost connection: its handle only is freed.
        }
        m_transactionProcedures.reset();
    }
}

// Saves the last message number of the acknowledged line. appelle runs it in the same transaction
// as the event, so both are recorded or cancelled together.
void TDBSupervision2::ecritCompteur()
{
    // m_compteurEcrit stops a second write when a scenario calls several procedures, such as the
    // change of order followed by the reading of the order.
    if (m_ligneAcquittee == nullptr || m_compteurEcrit) {
        return;
    }
    // The transaction is dereferenced without a test: it exists because appelle has obtained its
    // component from procedure first.
    if (!m_requeteCompteur) {
        m_requeteCompteur = std::make_unique<db::Requete>(
            *m_transactionProcedures, QStringLiteral("UPDATE OR INSERT INTO SP_COMPTEUR_LIGNE (N_POSTE, MSG, DH) "
                                                     "VALUES (:N_POSTE, :MSG, CURRENT_TIMESTAMP) MATCHING (N_POSTE)"));
    }
    m_requeteCompteur->parametre(QStringLiteral("N_POSTE"), m_ligneAcquittee->NPoste);
    m_requeteCompteur->parametre(QStringLiteral("MSG"), m_ligneAcquittee->DernierMsg);
    m_requeteCompteur->execute();
    // Set after execute, so a write that throws leaves the flag down and a later call tries again.
    m_compteurEcrit = true;
}

// Asking has an effect: when the answer is true, the cached components are destroyed, and pointers
// obtained from procedure before the call must not be used afterwards.
bool TDBSupervision2::estPerteConnexion(const db::ErreurBase& erreur)
{
    // The null test stands before vivante, which would otherwise be called through a null pointer.
    const bool perdue = erreur.contient(db::codes::kConnexionPerdue) || erreur.contient(db::codes::kConnexionFermee) ||
                        erreur.contient(db::codes::kErreurReseau) || m_connexion == nullptr || !m_connexion->vivante();
    if (perdue) {
        // Statements and transaction belonged to the lost attachment.
        oublieProcedures();
    }
    return perdue;
}

// Gives the number of inputs of the procedure really configured, and 0 when there is no name for
// the property or no component can be had. Handlers use it to decide whether an optional input is
// added.
int TDBSupervision2::nbEntrees(const QString& propriete)
{
    const QString nom = Procedures.value(propriete);
    db::TIBStoredProc_* composant = nom.isEmpty() ? nullptr : procedure(nom);
    return composant != nullptr ? composant->nbEntrees() : 0;
}

// Returns false when no procedure is named or there is no connection, and then leaves the outputs
// untouched. A database failure does not return false: it is thrown again after the clean-up.
bool TDBSupervision2::appelle(const QString& propriete, const QVariantList& entrees, QVariantList& sorties)
{
    const QString nom = Procedures.value(propriete);
    if (nom.isEmpty() || m_connexion == nullptr) {
        return false;
    }
    db::TIBStoredProc_* composant = procedure(nom);
    // The procedure's own count rules. QVariantList::value gives an invalid QVariant past the end,
    // so a missing input goes in empty and a surplus one is ignored: with 6 values for 5 inputs,
    // the sixth is dropped.
    for (int i = 0; i < composant->nbEntrees(); ++i) {
        composant->entree(i).valeur = entrees.value(i);
    }
    try {
        composant->ExecProc(false);
        // The outputs are replaced once the procedure has succeeded, and copied before the cursor
        // is closed.
        sorties.clear();
        for (int i = 0; i < composant->nbSorties(); ++i) {
            sorties.append(composant->sortie(i).valeur);
        }
        composant->fermeCurseur();
        ecritCompteur();
        // Inside a batch the work stays pending and m_lotOuvert records that; outside, each call
        // is validated at once.
        if (m_dansLot) {
            m_lotOuvert = true;
        } else {
            m_transactionProcedures->valide();
        }
    } catch (const db::ErreurBase&) {
        // The clean-up has its own try so that a second failure, likely on a lost connection,
        // cannot hide the first: the throw below passes on the original error.
        try {
            composant->fermeCurseur();
            // A failed statement leaves nothing behind; the events of the pass
            // already done stay in the transaction.
            if (!m_lotOuvert) {
                m_transactionProcedures->annule();
            }
        } catch (const db::ErreurBase&) {
        }
        throw;
    }
    return true;
}

// Turns a procedure's code into an answer or an exception. With the limit -3 and refusals for -2
// and -1, as in scenarioTopCycle, -5 throws the base error with "(erreur=-5)" in its text, -1 is
// looked up in the refusals, and 12 matches none and goes back as it is.
Resultat TDBSupervision2::traduit(int resultat, int limiteBase, Resultat base, std::initializer_list<Refus> refus)
{
    if (resultat <= limiteBase) {
        throw EExceptionSupervision(
            QStringLiteral("%1 (erreur=%2)").arg(QString::fromUtf8(TexteResultat(base))).arg(resultat),
            static_cast<int>(base));
    }
    for (const Refus& r : refus) {
        if (r.valeur != resultat) {
            continue;
        }
        // A refusal whose own code is positive is a status for the controller and is returned; the
        // others stop the handler by exception, before it updates the line.
        if (Code(r.resultat) > 0) {
            return r.resultat;
        }
        throw echec(r.resultat);
    }
    return Reponse(resultat);
}

EExceptionSupervision TDBSupervision2::echec(Resultat resultat) const
{
    // A result with an empty text gets a message built from the line number of the current frame.
    // The result's code travels with the exception in both cases.
    const char* texte = TexteResultat(resultat);
    return EExceptionSupervision(*texte != 0 ? QString::fromUtf8(texte)
                                             : QStringLiteral("Numéro de ligne incorrect(=%1)").arg(m_scenario.Ligne()),
                                 static_cast<int>(resultat));
}

// Finds the line from the line and order numbers of the frame. It throws when there is none, so
// callers can use the reference without a test.
TInfoLigne& TDBSupervision2::ligneTrame(TDBAutomate& automate)
{
    TInfoLigne* ligne = automate.chercheLigne(m_scenario.Ligne(), m_scenario.NumeroOF());
    if (ligne == nullptr) {
        throw echec(Resultat::LigneIncorrecte);
    }
    return *ligne;
}

void TDBSupervision2::affiche4(TDBAutomate& automate, const QString& l0, const QString& l1, const QString& l2,
                               const QString& l3)
{
    const QString lignes[] = {l0, l1, l2, l3};
    // The four texts go to consecutive messages, 450 to 453.
    for (int i = 0; i < 4; ++i) {
        automate.afficheTexte(450 + i, lignes[i]);
    }
}

// The invalid QVariant still fills a position: handlers that append it put SecondesEcoulees one
// place further, where the longer procedure expects it.
QVariant TDBSupervision2::instantForce() const { return {}; }

// The generic handlers, from the rows of scenarios.def handled here; nullptr
// for the others. The handlers are virtual: the plant's layer overrides some.
const std::array<TDBSupervision2::Gestionnaire, Scenario::NbScenarios>& TDBSupervision2::TableGestionnairesGeneriques()
{
// The kind in each row selects one of these macros by token pasting. A lambda without capture
// converts to a plain function pointer, and its call through s keeps the virtual dispatch.
#define GESTION_GENERIQUE(nom) [](TDBSupervision2& s, TDBAutomate& a, TInfoLigne& l) { return s.scenario##nom(a, l); }
#define GESTION_USINE(nom) nullptr
#define GESTION_USINE_AUTOMATE(nom) nullptr
#define GESTION_AUCUN(nom) nullptr
#define GESTION_TRAME(nom) nullptr
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) Gestionnaire{GESTION_##gestion(nom)},
    // Rows fill the array by position while executeScenario indexes it by scenario number. The
    // rows of scenarios.def must therefore run in number order from 0, without a gap.
    static const std::array<Gestionnaire, Scenario::NbScenarios> table = {
#include "scenarios.def"
    };
#undef SCENARIO
#undef GESTION_GENERIQUE
#undef GESTION_USINE
#undef GESTION_USINE_AUTOMATE
#undef GESTION_AUCUN
#undef GESTION_TRAME
    return table;
}

// Returns true when the scenario is settled here, with its answer in resultat. False means there
// is no generic handler, and resultat is left unset for the caller. Exceptions from the line
// search and the handlers pass through.
bool TDBSupervision2::executeScenario(TDBAutomate& automate, int numero, Resultat& resultat)
{
    const DescriptionScenario* d = DecritScenario(numero);
    if (d != nullptr && d->gestion == Gestion::Aucun) {
        resultat = Resultat::NonTraite;
        return true;
    }
    // An unknown number gives a null handler and leaves just below, so d can be dereferenced after
    // that point without a test.
    const Gestionnaire gestionnaire =
        d != nullptr ? TableGestionnairesGeneriques()[static_cast<std::size_t>(numero)] : nullptr;
    if (gestionnaire == nullptr) {
        return false;
    }
    // This comes before the line search: with no procedure or no connection the answer is
    // NonTraite, even for a line number that does not exist.
    if (Procedures.value(QString::fromLatin1(d->propriete)).isEmpty() || m_connexion == nullptr) {
        resultat = Resultat::NonTraite;
        return true;
    }
    TInfoLigne& ligne = ligneTrame(automate);
    resultat = gestionnaire(*this, automate, ligne);
    // Recorded (a status is not): the layer's follow-up.
    if (Enregistre(resultat)) {
        apresScenario(automate, ligne, numero);
    }
    return true;
}

// ---------------------------------------------------------------- the OF of a line

void TDBSupervision2::litOF(TInfoLigne& l, const QVariantList& s)
{
    // The indexes are the positions of the procedure's outputs and do not follow the order of the
    // statements; 2, 4 and 8 are not read. A change in the procedure's output list must be carried
    // over here by hand.
    l.CodeOF = entier(s, 0, -1);
    l.NumeroOF = texte(s, 1, 12);
    l.QteLancee = entier(s, 3, -1);
    l.NbPieceCarton = entier(s, 14);
    l.QteProduite = entier(s, 5, -1);
    l.QteBonne = entier(s, 6, -1);
    l.Rebut = entier(s, 7, -1);
    l.RebutManuel = entier(s, 15, -1);
    l.CadenceTheo = entier(s, 9, -1);
    l.NbEmprTheo = entier(s, 10);
    l.NbEmprReel = entier(s, 11);
    l.CartonReel = entier(s, 12, -1);
    l.CartonInterm = entier(s, 13, -1);
    l.NbCycle = entier(s, 16, -1);
    l.CadenceReel = entier(s, 17, -1);
    l.DebutOF = reel(s, 18);
    l.DebutProduction = reel(s, 19);
    l.FinProduction = reel(s, 20);
    l.FinOF = reel(s, 21);
    l.RefArticle = texte(s, 22, 10);
    l.NomArticle = texte(s, 23, 50);
    l.Client = texte(s, 24, 50);
    l.TexteOF4 = texte(s, 25, 50);
    l.ValeurOFA = reel(s, 26);
    l.NbPersonneReel = reel(s, 27);
    l.ValeurOFB = reel(s, 28);
    // A negative value is raised to 0.
    l.ValeurOFC = std::max(0.0, reel(s, 29));
    if (CodeSociete == 1) {
        l.Rendement = reel(s, 31);
    }
    // A null state, or CodeSociete 0, keeps the EtatPoste the line already has; converting the
    // null would overwrite it.
    if (CodeSociete != 0 && !s.value(30).isNull()) {
        l.EtatPoste = static_cast<quint16>(entier(s, 30));
    }
}

// Reads the current order of the line again and fills the line from it. Without a procedure or a
// connection the line keeps its values, and nothing is pushed or signalled.
void TDBSupervision2::lectureOFEnCours(TDBAutomate& /*automate*/, TInfoLigne& ligne)
{
    const auto* ktr = dynamic_cast<const TInfoLigneKTR*>(&ligne);
    const int sousLigne = ktr != nullptr ? ktr->sousLigneNumero() : 0;
    QVariantList sorties;
    QVariantList entrees{ligne.NPoste, -1};
    if (nbEntrees(QStringLiteral("ProcInfoOFEnCours")) >= 3) {
        entrees.append(sousLigne);
    }
    if (!appelle(QStringLiteral("ProcInfoOFEnCours"), entrees, sorties)) {
        return;
    }
    // The line is filled before it is pushed and signalled, so receivers see the new order.
    litOF(ligne, sorties);
    pousseLigne(ligne, 1);
    Q_EMIT OnLectureInfoOFEnCours(ligne.PosteAutomate, sousLigne, &ligne);
}

// The test is needed because changementOF ignores what appelle returns: without a procedure it
// would go on with empty outputs and write them to the controller.
void TDBSupervision2::changementOFInitialisation(TDBAutomate& automate, TInfoLigne& ligne)
{
    if (Procedures.value(QStringLiteral("ProcChangementOF")).isEmpty() || m_connexion == nullptr) {
        return;
    }
    changementOF(automate, ligne, true);
}

// ---------------------------------------------------------------- generic handlers

Resultat TDBSupervision2::changementOF(TDBAutomate& a, TInfoLigne& l, bool initialisation)
{
    QVariantList entrees{l.NPoste,
                         m_scenario.NumeroOF(),
                         m_scenario.ChangementOF_QteReel(),
                         m_scenario.ChangementOF_NbCycle(),
                         m_scenario.ChangementOF_NbCartonReel(),
                         initialisation ? 1 : 0,
                         m_scenario.SecondesEcoulees};
    // The manual start is handed over once: it is reset as soon as its value is in the inputs.
    if (CodeSociete == 1) {
        entrees.append(a.OFDemarrageManuel);
        a.OFDemarrageManuel = 0;
    }
    QVariantList s;
    appelle(QStringLiteral("ProcChangementOF"), entrees, s);
    // A code of -4 or less throws here, before any register is written or the line is read again.
    const Resultat r =
        traduit(entier(s, 0), -4, Resultat::ErreurChangementOF,
                {{-3, Resultat::LigneIncorrecte}, {-2, Resultat::OFDejaDebute}, {-1, Resultat::OFInexistant}});
    if (a.AutomateReel()) {
        // A negative order code becomes 0, which stands for no order and is displayed as "Aucun".
        const int nouveau = std::max(0, entier(s, 1));
        const int b = l.base();
        a.ecritDoubleMot(b + registre::QteLancee, d(entier(s, 2)));
        a.ecritMot(b + registre::CadenceTheo, entier(s, 3));
        a.ecritMot(b + registre::EmpreintesTheo, entier(s, 4));
        a.ecritMot(b + registre::EmpreintesReel, entier(s, 5));
        a.ecritDoubleMot(b + registre::RebutTotal, d(entier(s, 6) - entier(s, 7)));
        a.ecritDoubleMot(b + registre::RebutManuel, d(entier(s, 7)));
        a.ecritMot(b + registre::PiecesParCarton, entier(s, 8));
        a.ecritMot(b + registre::EquipeEnCours, l.EquipeEnCours);
        a.ecritNbPersonne(b + registre::PersonnesReel, reel(s, 9));
        a.ecritNbPersonne(b + registre::PersonnesTheo, reel(s, 10));
        // From here the current scenario carries the order the procedure chose instead of the one
        // in the frame, so later uses of NumeroOF see the new order.
        m_scenario.setNumeroOF(static_cast<plc::DoubleMot>(nouveau));
        const QString numero = texte(s, 11, 12);
        a.afficheTexte(l.messageOF(), nouveau == 0 || numero.isEmpty() ? QStringLiteral("Aucun") : numero);
        // The order code and then the renewal flag are written after the other values, so a
        // controller that reacts to them does not find the previous order's data.
        a.ecritDoubleMot(b + registre::CodeOF, d(nouveau));
        a.ecritMot(b + registre::OFRenouvele, 1);
    }
    // Done for a simulated controller too: the line is refreshed from the database, not from the
    // outputs above.
    lectureOFEnCours(a, l);
    return r;
}

Resultat TDBSupervision2::scenarioTopCycle(TDBAutomate& a, TInfoLigne& l)
{
    QVariantList s;
    appelle(QStringLiteral("ProcTopCycle"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.TopCycle_Qte(), m_scenario.TopCycle_NbCycle(),
             m_scenario.TopCycle_CadenceReel(), m_scenario.SecondesEcoulees},
            s);
    const Resultat r = traduit(entier(s, 0), -3, Resultat::ErreurTopCycle,
                               {{-2, Resultat::NonEnregistre}, {-1, Resultat::OFInexistant}});
    // The count is examined only when the procedure recorded it, so no anomaly is signalled for an
    // unrecorded one. Either way out leaves the line unchanged and pushes nothing.
    if (r == Resultat::NonEnregistre || !comptageAccepte(a, l, s)) {
        return Resultat::NonEnregistre;
    }
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    // The procedure gives the rate in pieces per hour when it converts it; a
    // controller that says 0 does not know its rate: unknown, not zero.
    const int cadence = s.value(1).isNull() ? static_cast<int>(m_scenario.TopCycle_CadenceReel()) : entier(s, 1);
    // With 600 from the controller and a null output, the line gets 600; with 0 from the
    // controller it gets -1, even if the procedure returned a rate.
    l.CadenceReel = m_scenario.TopCycle_CadenceReel() == 0 || cadence <= 0 ? -1 : cadence;
    totauxOF(l, s, kSortieTotauxTopCycle);
    pousseLigne(l, Scenario::TopCycle);
    return r;
}

// Reads three consecutive outputs starting at premier. Only the first is tested for null, so a
// procedure must give the three together or none.
void TDBSupervision2::totauxOF(TInfoLigne& l, const QVariantList& s, int premier)
{
    if (s.value(premier).isNull()) {
        return;  // an older procedure: the line keeps what it read of the order
    }
    l.QteProduite = entier(s, premier);
    l.QteBonne = entier(s, premier + 1);
    l.NbCycle = entier(s, premier + 2);
}

// Output 4 is the verdict on the count, and outputs 5 and 6 are figures for the messages. Verdicts
// 1 and 3 are signalled but accepted; verdict 2 alone refuses the count; other values pass
// silently.
bool TDBSupervision2::comptageAccepte(TDBAutomate& a, const TInfoLigne& l, const QVariantList& s)
{
    constexpr int kApresRemise = 1;
    constexpr int kSuspect = 2;
    constexpr int kSautConfirme = 3;
    const int comptage = entier(s, 4);
    if (comptage == kSautConfirme) {
        Q_EMIT OnComptageAnormal(&a, l.NPoste,
                                 QStringLiteral("Saut de compteur confirmé par les rapports suivants (OF %1) : "
                                                "qté %2 comptée depuis %3")
                                     .arg(m_scenario.NumeroOF())
                                     .arg(m_scenario.TopCycle_Qte())
                                     .arg(entier(s, 5)));
    }
    if (comptage == kApresRemise) {
        Q_EMIT OnComptageAnormal(&a, l.NPoste,
                                 QStringLiteral("Compteurs de l'automate revenus de %1 à %2 (OF %3) : "
                                                "comptage repris depuis zéro")
                                     .arg(entier(s, 5))
                                     .arg(m_scenario.TopCycle_Qte())
                                     .arg(m_scenario.NumeroOF()));
    } else if (comptage == kSuspect) {
        // The ceiling shown is the sum of outputs 5 and 6: a reference of 100 and an allowance of
        // 20 give "au plus 120".
        Q_EMIT OnComptageAnormal(&a, l.NPoste,
                                 QStringLiteral("Comptage suspect ignoré (OF %1) : qté %2 après %3, "
                                                "au plus %4 possible à la cadence de l'OF")
                                     .arg(m_scenario.NumeroOF())
                                     .arg(m_scenario.TopCycle_Qte())
                                     .arg(entier(s, 5))
                                     .arg(entier(s, 5) + entier(s, 6)));
        return false;
    }
    return true;
}

Resultat TDBSupervision2::scenarioEvtPoste(TDBAutomate& a, TInfoLigne& l)
{
    QVariantList entrees{l.NPoste, m_scenario.NumeroOF(), m_scenario.EvtPoste_Evt()};
    // The forced instant takes the fourth place when the procedure has exactly five inputs;
    // otherwise SecondesEcoulees is fourth.
    if (nbEntrees(QStringLiteral("ProcEvtPoste")) == 5) {
        entrees.append(instantForce());
    }
    entrees.append(m_scenario.SecondesEcoulees);
    QVariantList s;
    appelle(QStringLiteral("ProcEvtPoste"), entrees, s);
    const Resultat r =
        traduit(entier(s, 0), -4, Resultat::ErreurEvtPoste,
                {{-3, Resultat::OFInexistant}, {-2, Resultat::EtatPosteIncorrect}, {-1, Resultat::LigneIncorrecte}});
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    // Event 999 takes the state from output 2, while another event is itself the new state: event
    // 3 gives state 3, and event 999 with 5 in output 2 gives state 5.
    l.EtatPoste = static_cast<quint16>(m_scenario.EvtPoste_Evt() == 999 ? entier(s, 2) : m_scenario.EvtPoste_Evt());
    // Runs before the line is pushed, so what it changes in the line goes out with it.
    apresEvtPoste(l, s);
    // Results 10 to 19 call for a new reading of the order. That reading pushes the line itself,
    // hence the else.
    if (Code(r) >= 10 && Code(r) <= 19) {
        lectureOFEnCours(a, l);
    } else {
        pousseLigne(l, Scenario::EvtPoste);
    }
    return r;
}

Resultat TDBSupervision2::scenarioCauseIncident(TDBAutomate& /*a*/, TInfoLigne& l)
{
    QVariantList s;
    appelle(QStringLiteral("ProcCauseIncident"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.CauseIncident_Incident(), m_scenario.SecondesEcoulees}, s);
    const Resultat r = traduit(entier(s, 0), -3, Resultat::ErreurCauseIncident,
                               {{-2, Resultat::EtatPosteIncorrect}, {-1, Resultat::LigneIncorrecte}});
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    // The incident code becomes the state of the post.
    l.EtatPoste = m_scenario.CauseIncident_Incident();
    if (Code(r) >= 0) {
        apresCauseIncident(l, s);
    }
    pousseLigne(l, Scenario::CauseIncident);
    return r;
}

Resultat TDBSupervision2::scenarioRebut(TDBAutomate& a, TInfoLigne& l)
{
    QVariantList entrees{l.NPoste, m_scenario.NumeroOF(), 0, l.EquipeEnCours,
                         // Signed: a declared correction takes scrap away.
                         static_cast<qint32>(m_scenario.Rebut_Quantite()), m_scenario.Rebut_Defaut(),
                         m_scenario.Rebut_Cause()};
    // Seven inputs are fixed; nine means the procedure also takes the forced instant, placed
    // before SecondesEcoulees.
    if (nbEntrees(QStringLiteral("ProcRebut")) == 9) {
        entrees.append(instantForce());
    }
    entrees.append(m_scenario.SecondesEcoulees);
    QVariantList s;
    appelle(QStringLiteral("ProcRebut"), entrees, s);
    const Resultat r = traduit(
        entier(s, 0), -4, Resultat::ErreurRebut,
        {{-3, Resultat::CauseDefautIncorrecte}, {-2, Resultat::TypeDefautIncorrect}, {-1, Resultat::OFInexistant}});
    // Output 1 is the total and output 2 its manual part. With 12 and 5, the line holds 7 and 5,
    // while the controller's registers below receive 12 and 5.
    l.Rebut = entier(s, 1) - entier(s, 2);
    l.RebutManuel = entier(s, 2);
    apresRebut(a, l, s);
    a.ecritDoubleMot(l.base() + registre::RebutTotal, d(entier(s, 1)));
    a.ecritDoubleMot(l.base() + registre::RebutManuel, d(entier(s, 2)));
    pousseLigne(l, Scenario::Rebut);
    return r;
}

Resultat TDBSupervision2::scenarioNbEmpreinte(TDBAutomate& a, TInfoLigne& l)
{
    // With CodeSociete 0, a count not marked as manual is answered NonTraite without calling the
    // procedure or touching the line.
    if (CodeSociete == 0 && !m_scenario.NbEmpreinte_Manuel) {
        return Resultat::NonTraite;
    }
    QVariantList s;
    appelle(QStringLiteral("ProcNbEmpreinte"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.NbEmpreinte_NbEmpr(), m_scenario.SecondesEcoulees}, s);
    // A code of -2 or less throws before the register and the line take the new count.
    const Resultat r = traduit(entier(s, 0), -2, Resultat::ErreurNbEmpreinte, {{-1, Resultat::OFInexistant}});
    a.ecritMot(l.base() + registre::EmpreintesReel, m_scenario.NbEmpreinte_NbEmpr());
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    l.NbEmprReel = m_scenario.NbEmpreinte_NbEmpr();
    pousseLigne(l, Scenario::NbEmpreinte);
    return r;
}

// Output 0 is an order code here, not a result, so traduit is not used and the answer is Ok
// whatever comes back. The line's record is not changed: the proposal goes to the controller
// alone.
Resultat TDBSupervision2::scenarioOFSuivant(TDBAutomate& a, TInfoLigne& l)
{
    QVariantList s;
    appelle(QStringLiteral("ProcOFSuivant"),
            {l.NPoste, m_scenario.OFSuivant_OFASuivre(), m_scenario.NumeroOF(), m_scenario.SecondesEcoulees}, s);
    if (a.AutomateReel()) {
        const int of = std::max(0, entier(s, 0));
        const int b = l.base();
        a.ecritDoubleMot(b + registre::OFPropose, d(of));
        // Two flags in one word: output 1 sets bit 0 and output 2 sets bit 1, so both give 3 and
        // the second alone gives 2.
        a.ecritMot(b + registre::DrapeauxOFPropose, (entier(s, 1) != 0 ? 1 : 0) + 2 * (entier(s, 2) != 0 ? 1 : 0));
        const QString numero = texte(s, 3, 12);
        // "Aucun" needs both an empty number and code 0; an order with a code but no number shows
        // an empty text.
        a.afficheTexte(75, numero.isEmpty() && of == 0 ? QStringLiteral("Aucun") : numero);
        a.afficheTexte(76, of == 0 ? QString() : texte(s, 4, 15));
        if (afficheComposants() && of != 0) {
            // Outputs 5 to 12 go to messages 77 to 84.
            for (int i = 0; i < 8; ++i) {
                a.afficheTexte(77 + i, texte(s, 5 + i, 30));
            }
        }
    }
    return Resultat::Ok;
}

// Two cases are settled without the procedure: no order, and a team declaration for the team
// already current. They leave s empty, which the end of the method relies on.
Resultat TDBSupervision2::scenarioCarton(TDBAutomate& a, TInfoLigne& l)
{
    const int b = l.base();
    Resultat r = Resultat::Ok;
    QVariantList s;
    if (m_scenario.NumeroOF() == 0) {
        r = Resultat::CartonSansOF;
        a.ecritMot(b + registre::EquipeEnCours, l.EquipeEnCours);
    } else if (m_scenario.Carton_Info() == 1 && m_scenario.Carton_Equipe() == l.EquipeEnCours) {
        r = Resultat::EquipeDejaDeclaree;
        a.ecritMot(b + registre::EquipeEnCours, l.EquipeEnCours);
    } else {
        // The procedure receives a team only when it differs from the current one: with team 2
        // current, a declared 2 is sent as -1 and a declared 3 as 3.
        const int equipe = m_scenario.Carton_Equipe() == l.EquipeEnCours ? -1 : m_scenario.Carton_Equipe();
        appelle(QStringLiteral("ProcCarton"),
                {l.NPoste, m_scenario.NumeroOF(), m_scenario.Carton_NbCartonReel(), m_scenario.Carton_NbCartonInterm(),
                 equipe, m_scenario.SecondesEcoulees},
                s);
        // Written before traduit, which may throw on this same -2 and skip the write further down.
        if (entier(s, 0) == -2 && m_scenario.Carton_Info() == 1) {
            a.ecritMot(b + registre::EquipeEnCours, l.EquipeEnCours);
        }
        r = traduit(entier(s, 0), -3, Resultat::ErreurCarton,
                    {{-2, Resultat::OFNonEnCours}, {-1, Resultat::OFInexistant}});
        // A negative total counts as 0 in the line before the manual part is taken off.
        l.Rebut = std::max(0, entier(s, 1)) - entier(s, 2);
        l.RebutManuel = entier(s, 2);
        a.ecritDoubleMot(b + registre::RebutTotal, d(entier(s, 1)));
        a.ecritDoubleMot(b + registre::RebutManuel, d(entier(s, 2)));
        a.ecritMot(b + registre::EquipeEnCours, l.EquipeEnCours);
    }
    if (CodeSociete == 1) {
        l.Rendement = reel(s, 4);
    }
    // The flag is raised here but not lowered; an intermediate count other than 0, or Carton_Info
    // 2, leaves it as it was.
    if (m_scenario.Carton_NbCartonInterm() == 0 && m_scenario.Carton_Info() != 2) {
        l.CartonEquipeValide = true;
    }
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    l.CartonReel = m_scenario.Carton_NbCartonReel();
    l.CartonInterm = m_scenario.Carton_NbCartonInterm();
    // Empty outputs mean the procedure was not run, and the good quantity stays as it was.
    if (!s.isEmpty()) {
        l.QteBonne = entier(s, 3);
    }
    pousseLigne(l, Scenario::Carton);
    return r;
}

Resultat TDBSupervision2::scenarioNbPersonne(TDBAutomate& a, TInfoLigne& l)
{
    const int den = m_scenario.NbPersonne_NbPersonneDen();
    // The number arrives as a fraction: 5 over 2 gives 2.5, thanks to the conversion before the
    // division. A zero denominator gives 0 people rather than a division by zero.
    const double personnes = den == 0 ? 0.0 : static_cast<double>(m_scenario.NbPersonne_NbPersonneNum()) / den;
    QVariantList s;
    appelle(QStringLiteral("ProcNbPersonne"), {l.NPoste, m_scenario.NumeroOF(), personnes, m_scenario.SecondesEcoulees},
            s);
    const Resultat r = traduit(entier(s, 0), -3, Resultat::ErreurNbPersonne,
                               {{-2, Resultat::OFNonEnCours}, {-1, Resultat::OFInexistant}});
    // Controller and line take the same value, once traduit has let the result through.
    a.ecritNbPersonne(l.base() + registre::PersonnesReel, personnes);
    l.NbPersonneReel = personnes;
    pousseLigne(l, Scenario::NbPersonne);
    return r;
}

Resultat TDBSupervision2::scenarioFinProduction(TDBAutomate& /*a*/, TInfoLigne& l)
{
    QVariantList s;
    appelle(QStringLiteral("ProcFinProduction"),
            {l.NPoste, m_scenario.NumeroOF(), m_scenario.FinProduction_Qte(), m_scenario.FinProduction_NbCycle(),
             m_scenario.SecondesEcoulees},
            s);
    const Resultat r = traduit(entier(s, 0), -3, Resultat::ErreurTopCycle,
                               {{-2, Resultat::OFNonEnCours}, {-1, Resultat::OFInexistant}});
    l.CodeOF = static_cast<int>(m_scenario.NumeroOF());
    // The totals start at output 1 here; if it is null, the line keeps its previous quantities and
    // cycles.
    totauxOF(l, s, 1);
    pousseLigne(l, Scenario::FinProduction);
    return r;
}

}  // namespace velt::scenarios
