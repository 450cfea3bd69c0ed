/*
 * Builds the French text fragments that make up the server's journal: a scenario's heading, its
 * fields, its result with duration, and the text of a failure. The fragments that follow the
 * heading carry their own leading separator, so they can be joined to it directly. Fields are
 * chosen by scenario number from a table of formatters generated from scenarios.def, all sharing
 * one signature and one context. Formatting is otherwise stateless: the one shared value is the
 * longest duration, raised as a side effect of formatting a duration and read back separately.
 */
#include "textesjournal.h"

#include "db/firebird.h"
#include "supervision.h"

#include "numeros.h"

#include <QStringList>

#include <atomic>
#include <functional>

namespace velt::serveur {

namespace {

using scenarios::Scenario;
// Atomic, so threads may format durations and read the maximum without a lock. It starts at 0, so
// a negative duration is never recorded.
std::atomic<qint64> g_dureeMax{0};
}  // namespace

qint64 DureeMaxObservee() { return g_dureeMax.load(); }

QString TexteKo(qint64 valeur)
{
    // The integer division drops the remainder: 1264000 gives 1234, and anything under 1024 bytes
    // gives 0.
    QString chiffres = QString::number(valeur / 1024);
    // Spaces go in from right to left, so an insertion does not shift the positions still to
    // visit. The lower limit is 1 for a negative number, which keeps a space from landing just
    // after the sign: "-123456" becomes "-123 456" and stops at position 1.
    for (qsizetype i = chiffres.size() - 3; i > (chiffres.startsWith(u'-') ? 1 : 0); i -= 3) {
        chiffres.insert(i, u' ');
    }
    return chiffres + QStringLiteral("ko");
}

QString TexteDuree(qint64 ms)
{
    // Raises the shared maximum without a lock. A failed exchange reloads `max` with the current
    // value, so the loop ends either when this duration is stored or when another thread has
    // recorded one at least as long. The weak form may also fail for no reason, which the loop
    // absorbs by trying again.
    for (qint64 max = g_dureeMax.load(); ms > max && !g_dureeMax.compare_exchange_weak(max, ms);) {
    }
    if (ms == 0) {
        return QStringLiteral("durée<1ms)");
    }
    if (ms < 0) {
        return QStringLiteral(")");
    }
    QString chiffres = QString::number(ms);
    // Groups digits by three from 1000 ms up to eight digits: 12345 becomes "12 345", while
    // 100000000 has nine digits and stays ungrouped. No sign can be present here, since negative
    // values have already returned, so the loop's limit is simply 0.
    if (ms >= 1000 && chiffres.size() <= 8) {
        for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3) {
            chiffres.insert(i, u' ');
        }
    }
    return QStringLiteral("durée=") + chiffres + QStringLiteral("ms)");
}

// The low byte of the flags describes the first order and the next byte the second, with the same
// bit meanings in both. For 0x0403, the low byte 0x03 gives "quantité,cadence" and the next byte
// 0x04 gives "empr".
QString TexteModificationOF(int drapeaux)
{
    const auto mots = [](int bits) {
        QStringList m;
        const char* const noms[] = {"quantité", "cadence", "empr", "litige"};
        // Bit i selects name i, so the order of the names is part of the flag format, and a new
        // name needs the loop's limit raised too. Bits 4 to 7 of each byte are ignored: a value of
        // 0x10 alone yields no text.
        for (int i = 0; i < 4; ++i) {
            if ((bits & (1 << i)) != 0) {
                m << QString::fromUtf8(noms[i]);
            }
        }
        return m.join(u',');
    };
    const QString of1 = mots(drapeaux & 0xFF);
    const QString of2 = mots((drapeaux >> 8) & 0xFF);
    if (of1.isEmpty() && of2.isEmpty()) {
        return {};
    }
    QString t;
    if (!of1.isEmpty()) {
        t = QStringLiteral("OF1=") + of1;
    }
    if (!of2.isEmpty()) {
        // The comma is needed only when the first order has already written its part.
        t += (t.isEmpty() ? QStringLiteral("OF2=") : QStringLiteral(",OF2=")) + of2;
    }
    return QStringLiteral(" (") + t + u')';
}

// Each branch opens a parenthesis that TexteDuree closes, so the two must change together. Calling
// this also counts the duration towards the maximum.
QString SuffixeResultat(int resultat, qint64 ms)
{
    // Tested before the sign, so that this code reads as an exception and not as an ordinary
    // numbered error or success.
    if (resultat == scenarios::Code(scenarios::Resultat::ErreurInattendue)) {
        return QStringLiteral(" (exception, ") + TexteDuree(ms);
    }
    if (resultat < 0) {
        return QStringLiteral(" (erreur=%1, ").arg(resultat) + TexteDuree(ms);
    }
    return QStringLiteral(" (ok=%1, ").arg(resultat) + TexteDuree(ms);
}

QString PrefixeScenario(int numero, const QString& nomScenario, int ligne, int poste, const QString& nomPoste,
                        quint32 numeroOF, int msg, int secondes)
{
    QString texte = QStringLiteral("scénario ") + nomScenario;
    // Scenarios numbered 0 and 1 get the name alone, without line, station, order or message
    // number.
    if (numero > 1) {
        texte += QStringLiteral(" : ligne=%1(%2=%3), of=%4, msg=%5")
                     .arg(ligne)
                     .arg(poste)
                     .arg(nomPoste)
                     .arg(numeroOF)
                     .arg(msg);
    }
    // Added to the short heading as well as the long one; zero seconds leaves it out.
    if (secondes != 0) {
        texte += QStringLiteral(" (rq : tps écoulés = %1s)").arg(secondes);
    }
    return texte;
}

namespace {

// Holds references, not copies: the scenario and the label function must outlive it. It is meant
// to last for one formatter call.
struct ContexteChamps {
    const plc::TUnScenario& s;
    const std::function<QString(int)>& libelleEtat;
    int cartonInitial;
};

QString champsChangementOF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", qte=%1, cycle=%2, carton=%3")
        .arg(s.ChangementOF_QteReel())
        .arg(s.ChangementOF_NbCycle())
        .arg(s.ChangementOF_NbCartonReel());
}

QString champsTopCycle(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    QString t = QStringLiteral(", qté=%1, nbcycle=%2, cadence=%3")
                    .arg(s.TopCycle_Qte())
                    .arg(s.TopCycle_NbCycle())
                    .arg(s.TopCycle_CadenceReel());
    // The coefficient is read only when the scenario's size reaches 23; for a shorter one the text
    // stops at the cadence.
    if (s.taille() >= 23) {
        t += QStringLiteral(", coeff cadence=%1").arg(s.TopCycle_CoeffCadence());
    }
    return t;
}

// Shows the label supplied by the caller's function, then the raw code. The function must be set,
// since calling an empty std::function throws.
QString champsEvtPoste(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", état=%1(%2)").arg(c.libelleEtat(s.EvtPoste_Evt())).arg(s.EvtPoste_Evt());
}

QString champsCauseIncident(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", état=%1(%2)")
        .arg(c.libelleEtat(s.CauseIncident_Incident()))
        .arg(s.CauseIncident_Incident());
}

QString champsRebut(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    // Defect 99 marks a manual entry: fixed words replace the defect and cause numbers, and the
    // cause is not read.
    if (s.Rebut_Defaut() == 99) {
        // A correction is a negative count: shown with its sign.
        return QStringLiteral(", qte=%1, def=manuel, cause=manuel (appel supervision)")
            .arg(static_cast<qint32>(s.Rebut_Quantite()));
    }
    // The signed cast applies here too: a stored 4294967293 is shown as -3.
    return QStringLiteral(", qte=%1, def=%2, cause=%3")
        .arg(static_cast<qint32>(s.Rebut_Quantite()))
        .arg(s.Rebut_Defaut())
        .arg(s.Rebut_Cause());
}

QString champsNbEmpreinte(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", nb empr=%1").arg(s.NbEmpreinte_NbEmpr());
}

QString champsEvtPerso(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", evt=%1, matr=%2").arg(s.EvtPerso_Evt()).arg(s.EvtPerso_Matricule());
}

QString champsDebutControle(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", ctrl=%1").arg(s.DebutControle_CodeCtrl());
}

QString champsFinControle(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", ctrl=%1, matr=%2").arg(s.FinControle_CodeCtrl()).arg(s.FinControle_Matricule());
}

QString champsOFSuivant(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", suit=%1").arg(s.OFSuivant_OFASuivre());
}

QString champsCarton(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", nb carton total=%1").arg(s.Carton_NbCartonTotal());
}

QString champsNbPersonne(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", nb personne=%1/%2").arg(s.NbPersonne_NbPersonneNum()).arg(s.NbPersonne_NbPersonneDen());
}

QString champsFinProduction(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", qté=%1, nbcycle=%2").arg(s.FinProduction_Qte()).arg(s.FinProduction_NbCycle());
}

// Serves both the used and the unused material lot; the scenario number decides which set of
// accessors is read. Only the used lot has a lot code to show, so `lot` is empty for the other.
QString champsLotMP(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    const bool mp = s.Scenario() == Scenario::LotMP;
    const quint32 code = mp ? s.LotMP_CodeMatiere() : s.LotNonUtiliseMP_CodeMatiere();
    const quint32 quantite = mp ? s.LotMP_Quantite() : s.LotNonUtiliseMP_Quantite();
    const QString lot = mp ? QStringLiteral(", lot=") + s.LotMP_CodeLotMatiere() : QString();
    QString t;
    // A non-zero material code produces two texts: one with the numeric code, then, after the line
    // feed, one with the material as a string. With code 0 only the second is made. Each repeats
    // the quantity and lot and begins with its own separator, so it can follow a heading by
    // itself.
    if (code != 0) {
        t = QStringLiteral(", quantité=%1").arg(quantite) + lot + QStringLiteral(", code matière=%1").arg(code) + u'\n';
    }
    t += QStringLiteral(", quantité=%1").arg(quantite) + lot +
         QStringLiteral(", matière=\"%1\"")
             .arg(mp ? s.LotMP_CodeMatiereChaine() : s.LotNonUtiliseMP_CodeMatiereChaine());
    // The order's bar code is shown only when neither a material code nor an order number is
    // there.
    if (code == 0 && s.NumeroOF() == 0) {
        t += QStringLiteral(",OF=\"%1\"").arg(mp ? s.LotMP_CodeOFCodeBarre() : s.LotNonUtiliseMP_CodeOFCodeBarre());
    }
    return t;
}

QString champsLotSF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", code barre=\"%1\", premier=%2, dernier=%3")
        .arg(s.LotSF_CodeOFCodeBarre())
        .arg(s.LotSF_PremierCarton())
        .arg(s.LotSF_DernierCarton());
}

QString champsLotNonUtiliseSF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", code barre=\"%1\", premier=%2, dernier=%3")
        .arg(s.LotNonUtiliseSF_CodeOFCodeBarre())
        .arg(s.LotNonUtiliseSF_PremierCarton())
        .arg(s.LotNonUtiliseSF_DernierCarton());
}

QString champsDeclarationLot(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", premier=%1, dernier=%2, lot=%3")
        .arg(s.DeclarationLot_PremierCarton())
        .arg(s.DeclarationLot_DernierCarton())
        .arg(s.DeclarationLot_Lot());
}

QString champsChangementMachine(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    // 0 reads as a removal and 1 as an addition; another value is printed as a number, so it
    // remains visible in the journal.
    const int ajout = s.ChangementMachine_Ajout();
    return QStringLiteral(", machine=%1, ").arg(s.ChangementMachine_Machine()) +
           (ajout == 0   ? QStringLiteral("suppression")
            : ajout == 1 ? QStringLiteral("ajout")
                         : QStringLiteral("ajout=%1").arg(ajout)) +
           QStringLiteral(" (%1,%2,%3,%4,%5,%6)")
               .arg(s.ChangementMachine_NumMachinePosition1())
               .arg(s.ChangementMachine_NumMachinePosition2())
               .arg(s.ChangementMachine_NumMachinePosition3())
               .arg(s.ChangementMachine_NumMachinePosition4())
               .arg(s.ChangementMachine_NumMachinePosition5())
               .arg(s.ChangementMachine_NumMachinePosition6());
}

QString champsControlePassage(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", défaut=%1, classification=%2, num empreinte=%3")
        .arg(s.ControlePassage_Defaut())
        .arg(s.ControlePassage_Classification())
        .arg(s.ControlePassage_NumEmpreinte());
}

QString champsEssai(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    // With an order number the carton's number is enough; without one the carton's full bar code
    // is shown instead.
    return s.NumeroOF() != 0 ? QStringLiteral(", carton=%1").arg(s.PrelevementEssai_Carton())
                             : QStringLiteral(", code barre=\"%1\"").arg(s.PrelevementEssai_CodeCarton());
}

QString champsArretMarcheLigne(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", état=%1, qté=%2, cycle=%3")
        .arg(s.ArretMarcheLigne_Etat())
        .arg(s.ArretMarcheLigne_QteReel())
        .arg(s.ArretMarcheLigne_NbCycle());
}

QString champsDebutFinEssai(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", code barre=\"%1\"").arg(s.DebutFinEssai_CodeOFEssai());
}

QString champsChargeMachine(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", état=%1").arg(s.ChargeMachine_Charge());
}

QString champsCartonHorsOF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", code barre=\"%1\", quantité=%2")
        .arg(s.CartonHorsOF_CodeCarton())
        .arg(s.CartonHorsOF_Quantite());
}

QString champsLotSFIncomplet(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", code barre=\"%1\", quantité=%2")
        .arg(s.LotSFIncomplet_CodeCarton())
        .arg(s.LotSFIncomplet_Quantite());
}

QString champsSuiviMO(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", type mo=%1, quantité=%2").arg(s.SuiviMO_Type()).arg(s.SuiviMO_Quantite());
}

QString champsCartonDesordre(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", actif=%1").arg(s.CartonDesordre_Actif());
}

QString champsMemoire(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    QString t = QStringLiteral(", mémoire prg=%1(%2), max=%3, physique dispo=%4/%5")
                    .arg(TexteKo(s.MemoirePrg()), TexteKo(s.MemoirePrgApres()), TexteKo(s.MaxMemoirePrgApres()),
                         TexteKo(s.MemoirePhysDispo()), TexteKo(s.MemoirePhysTotal()));
    // The three version numbers are read only from a size of 35 upwards.
    if (s.taille() >= 35) {
        t += QStringLiteral(", version=%1.%2.%3")
                 .arg(s.MemoireVersion1())
                 .arg(s.MemoireVersion2())
                 .arg(s.MemoireVersion3());
    }
    return t;
}

QString champsBarquette(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", barquette=%1").arg(s.Barquette_NbBarquette());
}

QString champsCauseRebut(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", cause=%1, qté=%2").arg(s.CauseRebut_Cause()).arg(s.CauseRebut_Quantite());
}

QString champsAutocontrole(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", autocontrole=%1").arg(s.Autocontrole_Actif() != 0 ? "true" : "false");
}

QString champsLitige(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", premier=%1, dernier=%2").arg(s.Litige_PremierCarton()).arg(s.Litige_DernierCarton());
}

QString champsChangementMoule(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", moule=%1").arg(s.ChangementMoule_Moule());
}

QString champsDebutOF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    QString t = QStringLiteral(", code barre=\"%1\", numéro ordre=%2")
                    .arg(s.DebutOF_CodeOFCodeBarre())
                    .arg(s.DebutOF_NumeroOrdre());
    // A negative initial carton means there is none to show; 0 is a real value and is printed.
    if (c.cartonInitial >= 0) {
        t += QStringLiteral(", init carton=%1").arg(c.cartonInitial);
    }
    return t;
}

QString champsFinOF(const ContexteChamps& c)
{
    const plc::TUnScenario& s = c.s;
    return QStringLiteral(", qte=%1, cycle=%2, carton=%3, numéro ordre=%4, type fin=%5")
        .arg(s.FinOF_QteReel())
        .arg(s.FinOF_NbCycle())
        .arg(s.FinOF_NbCartonReel())
        .arg(s.FinOF_NumeroOrdre())
        .arg(s.FinOF_TypeFinOF());
}

// Gives scenarios without fields a real function to point to, so callers need no null test.
QString sansChamps(const ContexteChamps& /*c*/) { return {}; }

// Each scenario's fields in the journal, after its heading: the function its
// row of scenarios.def names.
using Champs = QString (*)(const ContexteChamps&);
// Each row of scenarios.def becomes one entry, and its position, not its `numero`, is the index
// used for lookup. Rows must therefore stay in scenario number order, starting at 0 and without
// gaps.
constexpr Champs kChamps[] = {
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) &champs,
#include "scenarios.def"
#undef SCENARIO
};
// Catches a missing or extra row at build time, but only by count: two swapped rows would still
// compile.
static_assert(std::size(kChamps) == Scenario::NbScenarios);

Champs champsDe(int numero)
{
    // Chosen before the table is consulted, so this formatter does not depend on a row of
    // scenarios.def.
    if (numero == Scenario::Memoire) {
        return &champsMemoire;
    }
    // The range test keeps an unknown number from indexing outside the table; such a scenario
    // simply shows no fields.
    return numero >= 0 && numero < Scenario::NbScenarios ? kChamps[numero] : &sansChamps;
}

}  // namespace

QString ChampsScenario(const plc::TUnScenario& s, const std::function<QString(int)>& libelleEtat, int cartonInitial)
{
    // The braces build a temporary context that lives until the call returns, long enough for its
    // references.
    return champsDe(s.Scenario())({s, libelleEtat, cartonInitial});
}

QString TexteErreur(const std::exception& e)
{
    // A pointer cast yields null on a mismatch instead of throwing, so the known kinds can be
    // tried in turn. Other exceptions fall back to what(), read as UTF-8.
    if (const auto* s = dynamic_cast<const plc::ErreurSupervision*>(&e)) {
        return s->message();
    }
    if (const auto* b = dynamic_cast<const db::ErreurBase*>(&e)) {
        return b->message();
    }
    return QString::fromUtf8(e.what());
}

}  // namespace velt::serveur
