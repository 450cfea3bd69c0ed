/*
 * Adapts the generic supervision to the plant's controllers and operator terminals: it creates
 * their objects, completes them as database rows load, and overrides the steps around
 * acknowledgement, Init and display. Free-text frames drive a bar-code dialogue whose step and
 * mode live on each controller; it ends in a stored-procedure call and an answer on the four-line
 * display. The downcasts to the KTR types rest on creeAutomateDb and creeLigne, which build
 * exactly those types, so a change to either factory affects every cast here.
 */
#include "supervisionktr.h"
#include "registres.h"

#include "commandes.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "db/procedure.h"

#include <QElapsedTimer>

#include <climits>
#include <cstdlib>
#include <map>

namespace velt::scenarios {

// A call with `effacer` overwrites TickEffacement and so restarts the delay; a call without it
// leaves a pending clearing in place.
void TDBAutomateKTR::afficheDialogue(int ligne, const QString& texte, bool effacer)
{
    afficheTexte(ligne, plc::MiseEnPageAfficheur(texte, !standard()));
    if (effacer) {
        // 0 means "nothing to clear": a tick of 0 is moved by one millisecond.
        TickEffacement = std::max<quint32>(1, Supervision()->horloge().tick());
    }
}

void TDBAutomateKTR::surTick()
{
    // A message armed at tick 10000 stays up until the clock reaches 14000.
    if (TickEffacement == 0 ||
        EcartTick(TickEffacement, Supervision()->horloge().tick()) < TDBSupervisionKTR::kDelaiEffacement) {
        return;
    }
    // Disarmed before the display is rewritten, so the clearing happens once; the calls below pass
    // false and do not arm it again.
    TickEffacement = 0;
    for (int ligne = 3; ligne >= 1; --ligne) {
        afficheDialogue(ligne, QString(), false);
    }
    afficheDialogue(0, QStringLiteral("Attente de saisie"), false);
}

TDBSupervisionKTR::TDBSupervisionKTR(QObject* parent, Horloge* horloge) : TDBSupervision2(parent, horloge)
{
    CodeSociete = 3;
    NomSociete = QStringLiteral("KTR");
}

std::unique_ptr<TDBAutomate> TDBSupervisionKTR::creeAutomateDb(const QHostAddress& adresse, bool reel)
{
    return std::make_unique<TDBAutomateKTR>(this, adresse, reel);
}

std::unique_ptr<TInfoLigne> TDBSupervisionKTR::creeLigne() { return std::make_unique<TInfoLigneKTR>(); }

void TDBSupervisionKTR::surAutomateCharge(TDBAutomate& automate, const QVariantList& champs)
{
    auto& ktr = static_cast<TDBAutomateKTR&>(automate);
    ktr.PositionEcran = champs.value(5).toInt();
    // The column is inverted: 0 means standard. A missing or null column also reads as 0, so such
    // a controller is taken as standard.
    ktr.setStandard(champs.value(6).toInt() == 0);
}

void TDBSupervisionKTR::surLigneChargee(TDBAutomate& /*automate*/, TInfoLigne& ligne, const QVariantList& /*champs*/)
{
    auto& ktr = static_cast<TInfoLigneKTR&>(ligne);
    // The sub-line is a separate record, so the identity set on its line is copied over.
    // PosteAutomate matters even though base() uses the parent's number, because messageNom()
    // reads the record's own.
    if (TInfoLigneKTR* sous = ktr.sousLigne()) {
        sous->PosteAuto = ktr.PosteAuto;
        sous->PosteAutomate = ktr.PosteAutomate;
        sous->NPoste = ktr.NPoste;
        sous->DernierMsg = 0;
    }
}

// Renumbers the controllers of workshops 5 and 11 from 1 without gaps, keeping their relative
// order. Positions 7, 2, 7 become 2, 1, 3 when the first 7 has the lower IPv4 address. Controllers
// of other workshops keep the position they were loaded with.
void TDBSupervisionKTR::avantChargementMachines()
{
    std::vector<TDBAutomateKTR*> pupitres;
    for (int i = 0; i < NbAutomate(); ++i) {
        TDBAutomateKTR* a = automateKtr(i);
        if (a->AtelierAutomate == 5 || a->AtelierAutomate == 11) {
            pupitres.push_back(a);
        }
    }
    std::stable_sort(pupitres.begin(), pupitres.end(), [](const TDBAutomateKTR* a, const TDBAutomateKTR* b) {
        if (a->PositionEcran != b->PositionEcran) {
            return a->PositionEcran < b->PositionEcran;
        }
        return a->adresseIp().toIPv4Address() < b->adresseIp().toIPv4Address();
    });
    for (std::size_t i = 0; i < pupitres.size(); ++i) {
        pupitres[i]->PositionEcran = static_cast<int>(i) + 1;
    }
}

void TDBSupervisionKTR::surMachineChargee(TInfoLigne& ligne, const QVariantList& champs)
{
    auto& ktr = static_cast<TInfoLigneKTR&>(ligne);
    ktr.DessinMachine = champs.value(4).toInt();
    ktr.ComptageAuto = std::abs(champs.value(5).toInt());
    const int taux = champs.value(6).toInt();
    // A threshold below 1, which includes a null column read as 0, falls back to 2, the record's
    // own default.
    ktr.TauxSurCadence = taux < 1 ? 2 : taux;
    ktr.Masque = champs.value(7).toInt() != 0;
    // The ninth column is optional. A value outside 1 to 8 becomes 0, which apresInit reads as no
    // input number to write.
    const int entree = champs.size() >= 9 ? champs.value(8).toInt() : 0;
    ktr.NumEntreeES = entree >= 1 && entree <= 8 ? entree : 0;
    // The same machine serves both records, so the sub-line takes the values after their
    // correction above, not the raw columns.
    if (TInfoLigneKTR* sous = ktr.sousLigne()) {
        sous->NumTerminal = ktr.NumTerminal;
        sous->Atelier = ktr.Atelier;
        sous->NomPoste = ktr.NomPoste;
        sous->NumMachineEcran = ktr.NumMachineEcran;
        sous->DessinMachine = ktr.DessinMachine;
        sous->ComptageAuto = ktr.ComptageAuto;
        sous->TauxSurCadence = ktr.TauxSurCadence;
        sous->Masque = ktr.Masque;
        sous->NumEntreeES = ktr.NumEntreeES;
    }
}

void TDBSupervisionKTR::apresChargementMachines()
{
    // Without a database the lines simply keep their groups as they are.
    if (connexion() == nullptr) {
        return;
    }
    db::Transaction transaction(*connexion(), db::Transaction::Acces::Lecture);
    db::Requete requete(transaction,
                        QStringLiteral("SELECT N_POSTE, C_GROUPE FROM SP_GROUPE_POSTE ORDER BY N_POSTE, C_GROUPE"));
    requete.execute();
    while (requete.suivant()) {
        // A station of the query that has no line here is skipped.
        if (auto* ligne = static_cast<TInfoLigneKTR*>(lignePoste(requete.valeur(0).toInt()))) {
            ligne->ajouteGroupe(requete.valeur(1).toInt());
        }
    }
    transaction.valide();
}

void TDBSupervisionKTR::trieListe()
{
    // Same key as in avantChargementMachines, display position then IPv4 address, but applied to
    // the controllers of all workshops. Keep the two comparisons alike, or the numbering and the
    // list order could disagree.
    trieAutomates([](const plc::TCustomAutomate& a, const plc::TCustomAutomate& b) {
        const auto& x = static_cast<const TDBAutomateKTR&>(a);
        const auto& y = static_cast<const TDBAutomateKTR&>(b);
        if (x.PositionEcran != y.PositionEcran) {
            return x.PositionEcran < y.PositionEcran;
        }
        return x.adresseIp().toIPv4Address() < y.adresseIp().toIPv4Address();
    });
}

bool TDBSupervisionKTR::verifieEtAcquitte(TDBAutomate& automate)
{
    // Machine changes, and everything from the workshop 6 controllers, are taken
    // as they come and acknowledged on line 1.
    if (m_scenario.Scenario() == Scenario::ChangementMachine || automate.AtelierAutomate == 6) {
        // Returning here bypasses the base class's check entirely, so the acknowledgement has to
        // be prepared on the spot.
        m_acquittement = plc::Acquittement(BaseLigneUsine(1, 0), m_scenario.Msg(), m_scenario.Scenario());
        return true;
    }
    return TDBSupervision2::verifieEtAcquitte(automate);
}

void TDBSupervisionKTR::apresInit(TDBAutomate& automate, int ligneTrame)
{
    if (automate.AutomateReel()) {
        const quint32 ip = automate.adresseIp().toIPv4Address();
        int atelier = automate.AtelierAutomate;
        if (TInfoLigne* premiere = automate.chercheLigne(1)) {
            atelier = premiere->Atelier;
        }
        automate.ecritRegistre(22, static_cast<int>(ip & 0xFF));
        automate.ecritRegistre(23, atelier);
        automate.ecritRegistre(25, 0);
    }
    // From here on the frame's line is needed; an unknown number ends the method, after the
    // controller-wide registers have been written.
    auto* ligne = static_cast<TInfoLigneKTR*>(automate.chercheLigne(ligneTrame));
    if (ligne == nullptr) {
        return;
    }
    automate.ecritMot(ligne->base() + registre::LigneOuverte, ligne->Ouvert ? 65535 : 1002);
    // ClasseAtelier widens the test: a line on terminal 1003 counts as workshop 5 whatever its
    // Atelier says.
    if (ligne->ClasseAtelier() == 5 || ligne->Atelier == 11) {
        if (!automate.standard()) {
            // The loop covers the lines in the controller's list, not just the one named by the
            // frame, so one Init restores their input numbers together.
            for (const auto& l : automate.lignes) {
                const auto& k = static_cast<const TInfoLigneKTR&>(*l);
                if (k.NumEntreeES > 0) {
                    automate.ecritMotTerminal(k.base() + registre::TerminalEntree, k.NumEntreeES);
                }
            }
        }
    }
}

void TDBSupervisionKTR::setBlocageTraitement(bool blocage)
{
    TDBSupervision2::setBlocageTraitement(blocage);
    for (int i = 0; i < NbAutomate(); ++i) {
        TDBAutomate* a = automateDb(i);
        if (!a->standard()) {
            a->ecritMotTerminal(1, blocage ? 1 : 0, blocage);
        }
    }
}

void TDBSupervisionKTR::apresDemarrage()
{
    if (BlocageTraitement()) {
        // Setting the value it already has is deliberate: the setter is what writes word 1 to the
        // terminals.
        setBlocageTraitement(true);
    }
}

void TDBSupervisionKTR::apresCoucou(TDBAutomate& automate)
{
    auto& ktr = static_cast<TDBAutomateKTR&>(automate);
    if (automate.AtelierAutomate != 1 && automate.AtelierAutomate != 6) {
        return;
    }
    const quint32 maintenant = horloge().tick();
    // Limits the write to one per 60 seconds for each controller. The flag covers the first call,
    // when TickRegistre100 is still 0 and does not stand for an earlier write.
    if (ktr.Registre100Ecrit && EcartTick(ktr.TickRegistre100, maintenant) < kIntervalleRegistre100) {
        return;
    }
    ktr.Registre100Ecrit = true;
    ktr.TickRegistre100 = maintenant;
    ++ktr.NbRegistre100;
    automate.ecritRegistre(100, 1);
}

void TDBSupervisionKTR::avantPousse(TInfoLigne& ligne, int cause)
{
    if (cause == 12) {
        static_cast<TInfoLigneKTR&>(ligne).NbBarquette = 0;
    }
}

// Takes one text per call and keeps its place in EtapeCodeBarre and ModeCodeBarre. Step 1 expects
// a label; a label with an all-zero carton switches to mode 12, where the next text is the
// quantity. "I" abandons whatever was in progress.
void TDBSupervisionKTR::texteLibre(TDBAutomate& automate, const QString& texte)
{
    auto& a = static_cast<TDBAutomateKTR&>(automate);
    if (texte == QLatin1String("I")) {
        for (int ligne = 3; ligne >= 0; --ligne) {
            a.afficheDialogue(ligne, QString(), false);
        }
        a.EtapeCodeBarre = 0;
        a.ModeCodeBarre = 1;
        return;
    }
    // Wraps to 1 instead of overflowing a signed integer.
    a.EtapeCodeBarre = a.EtapeCodeBarre == INT_MAX ? 1 : a.EtapeCodeBarre + 1;
    bool traite = false;
    if (a.EtapeCodeBarre == 1) {
        if (!texte.startsWith(u'X')) {
            // Text without the X is not a label: the step goes back to 0, so the next text is
            // again read as a first one, and the end of the method echoes this one.
            a.EtapeCodeBarre = 0;
        } else if (texte.size() == 10 || texte.size() == 11) {
            // X, the six digits of the OF code, then the carton: three digits on
            // the labels described first, four on those printed since.
            traite = true;
            const QString codeOF = texte.mid(1, 6);
            const QString carton = texte.mid(7);
            // "X123456007" gives OF 123456 and carton 007, declared at once. "X123456000" has only
            // zeros after the OF code and asks for a quantity instead.
            if (carton != QString(carton.size(), u'0')) {
                declareCarton(a, codeOF, carton, QString());
            } else {
                // A carton taken for the customer: its quantity comes next.
                a.afficheDialogue(0, QStringLiteral("PRELEVEMENT CLIENT"), false);
                a.afficheDialogue(1, QStringLiteral("Saisir la quantite"), false);
                a.afficheDialogue(2, QStringLiteral("carton"), false);
                a.EtiquetteGardee = texte;
                // The step stays at 1, so the next text makes it 2 and reaches the mode 12 branch,
                // which cuts the kept label again.
                a.ModeCodeBarre = 12;
            }
        } else {
            traite = true;
            a.afficheDialogue(0, QStringLiteral("ERREUR DE SAISIE"), true);
            a.afficheDialogue(2, QStringLiteral("Code barre incorrect"), true);
            a.EtapeCodeBarre = 0;
        }
    } else if (a.ModeCodeBarre == 12) {
        traite = true;
        declareCarton(a, a.EtiquetteGardee.mid(1, 6), a.EtiquetteGardee.mid(7), texte);
    }
    if (!traite) {
        a.afficheDialogue(1, QStringLiteral("Reception du code"), true);
        a.afficheDialogue(2, QStringLiteral("barres :") + texte, true);
    }
}

// The marks add up in a fixed order. OF 123456 in workshop 7 with a load of 80, a decoration state
// of 4002 and active self-control reads "123456(80%)(arr.)(auto)".
QString TDBSupervisionKTR::TexteMessageOF(const TInfoLigneKTR& ligne)
{
    QString texte = ligne.NumeroOF;
    if ((ligne.Atelier == 7 || ligne.Atelier == 10) && ligne.ChargeMachine > 0) {
        texte += QStringLiteral("(%1%)").arg(ligne.ChargeMachine);
    }
    if (ligne.EtatPosteDecoration > 4000) {
        texte += QStringLiteral("(arr.)");
    }
    if (ligne.AutoControleActif) {
        texte += QStringLiteral("(auto)");
    }
    return texte;
}

void TDBSupervisionKTR::ecritBlocRegistres(TDBAutomate& automate, const TInfoLigneKTR& l)
{
    if (!automate.AutomateReel()) {
        return;
    }
    const int b = l.base();
    const auto d = [](int v) { return static_cast<std::uint32_t>(v); };
    const int rebutTotal = l.Rebut + l.NbRebutControle;
    // Cartons needed, rounded up, with the control rejects to be made again: 1000 launched, 30
    // rejected and 100 per carton give 1129 / 100 = 11. The sum is taken in 64 bits so that it
    // cannot overflow, and a carton size of 0 or -1 (not received) gives 0 instead of a division.
    const int aFaire =
        l.NbPieceCarton > 0
            ? static_cast<int>((static_cast<qint64>(l.QteLancee) + l.NbRebutControle + l.NbPieceCarton - 1) /
                               l.NbPieceCarton)
            : 0;
    automate.ecritDoubleMot(b + registre::CodeOF, d(l.CodeOF));
    automate.ecritMot(b + registre::EmpreintesTheo, l.NbEmprTheo);
    automate.ecritMot(b + registre::EmpreintesReel, l.NbEmprReel);
    automate.ecritDoubleMot(b + registre::QteLancee, d(l.QteLancee));
    automate.ecritDoubleMot(b + registre::RebutTotal, d(rebutTotal));
    automate.ecritMot(b + registre::CadenceTheo, l.CadenceTheo);
    automate.ecritMot(b + registre::PiecesParBarquette, l.NbPieceBarquette);
    automate.ecritMot(b + registre::PiecesParCarton, l.NbPieceCarton);
    automate.ecritNbPersonne(b + registre::PersonnesReel, l.NbPersonneReel);
    automate.ecritNbPersonne(b + registre::PersonnesTheo, l.NbPersonneReel);
    automate.ecritDoubleMot(b + registre::RebutManuel, d(l.RebutManuel));
    automate.ecritMot(b + registre::Poste, l.NPoste);
    automate.ecritMot(b + registre::CartonsLitigieux, l.NbCartonsLitigieux & 0xFFFF);
    // Control rejects leave the good quantity here and enter the reject total above, so the two
    // registers must be changed together.
    automate.ecritDoubleMot(b + registre::QteBonne, d(l.QteBonne - l.NbRebutControle));
    automate.ecritMot(b + registre::AutocontroleAutorise, l.AutoControleAutorise ? 1 : 0);
    automate.ecritMot(b + registre::ComptageAuto, l.ComptageAuto);
    automate.ecritMot(b + registre::CartonsRestants, aFaire);
    automate.ecritMot(b + registre::CartonsProduits, l.CartonReel);
    if (l.Atelier == 7 || l.Atelier == 10) {
        automate.ecritDoubleMot(b + registre::PiecesMontees, d(l.NbPieceMontee));
    }
    // Initial cartons 0 and 1 both write 0; carton 5 writes 4.
    automate.ecritMot(b + registre::CartonInitial, l.CartonInitial <= 1 ? 0 : l.CartonInitial - 1);
    automate.afficheTexte(l.messageOF(), TexteMessageOF(l));
    // An operator terminal counts for its lines: after its Init it carries on
    // from what the database already holds instead of restarting at zero.
    if (automate.TraitementScenarioInit && !automate.standard() && (l.ClasseAtelier() == 5 || l.Atelier == 11)) {
        // Only positive counts are restored: -1 means not received yet, and as an unsigned double
        // word it would become a huge count.
        if (l.NbCycle > 0) {
            automate.ecritDoubleMotTerminal(b + registre::TerminalCycles, d(l.NbCycle));
        }
        if (l.QteProduite > 0) {
            automate.ecritDoubleMotTerminal(b + registre::TerminalQuantite, d(l.QteProduite));
        }
        // Its next report starts from the order's totals, not from its old count.
        if (l.NbCycle > 0 || l.QteProduite > 0) {
            QVariantList sorties;
            appelle(QStringLiteral("ProcOublieCompteur"), {l.NPoste}, sorties);
        }
    }
}

// Does not catch database errors: they pass to declareCarton, which turns them into -1000. Without
// a connection the answer is NonTraite, displayed there as a refusal.
int TDBSupervisionKTR::appelleCXCarton(const QString& codeOF, int carton, int quantite)
{
    if (connexion() == nullptr) {
        return Code(Resultat::NonTraite);
    }
    // Its own transaction must not wait on rows the pass still holds.
    valideLot();
    db::Transaction transaction(*connexion());
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName(QStringLiteral("SP_SCENARIO_CX_CARTON"));
    procedure.entree(0).valeur = codeOF;
    procedure.entree(1).valeur = carton;
    procedure.entree(2).valeur = quantite;
    procedure.entree(3).valeur = 0;
    procedure.ExecProc();
    const int resultat = procedure.sortie(0).valeur.toInt();
    transaction.valide();
    return resultat;
}

// Checks the scanned texts, calls the procedure, signals the outcome and then shows it to the
// operator. Codes -100, -101 and -1000 are set here, while other values come from appelleCXCarton.
void TDBSupervisionKTR::declareCarton(TDBAutomateKTR& a, const QString& codeOF, const QString& carton,
                                      const QString& quantite)
{
    QElapsedTimer chrono;
    chrono.start();
    // The dialogue is reset before anything can fail, so the next scan starts as a new label
    // whatever the outcome. The texts needed below were passed in as arguments.
    a.EtapeCodeBarre = 0;
    a.ModeCodeBarre = 1;
    bool cartonOk = false;
    bool quantiteOk = true;
    const int numeroCarton = carton.toInt(&cartonOk);
    // An empty quantity counts as 0 and is valid; a text that is not a number is refused before
    // the database is called.
    const int nombre = quantite.isEmpty() ? 0 : quantite.toInt(&quantiteOk);
    int resultat = 0;
    if (!cartonOk) {
        resultat = -100;
    } else if (!quantiteOk) {
        resultat = -101;
    } else {
        try {
            resultat = appelleCXCarton(codeOF, numeroCarton, nombre);
        } catch (const db::ErreurBase& e) {
            resultat = -1000;
            Q_EMIT OnErreurScenarioCX(&a, QStringLiteral("Erreur scénario carton : ") + e.message(), resultat,
                                      static_cast<int>(chrono.elapsed()));
        }
    }
    // The catch above has already emitted the error signal for -1000, so the failure is not
    // reported a second time as a result.
    if (resultat != -1000) {
        Q_EMIT OnScenarioCX(&a,
                            QStringLiteral("Scénario carton : OF=%1, carton=%2, quantite=%3")
                                .arg(codeOF, carton, quantite.isEmpty() ? QStringLiteral("0") : quantite),
                            resultat, static_cast<int>(chrono.elapsed()));
    }
    // What the operator reads on the third line when the declaration is refused.
    static const std::map<int, QString> kRefus{{-1, QStringLiteral("OF inconnu")},
                                               {-1000, QStringLiteral("Erreur de procedure")},
                                               {-101, QStringLiteral("Quantité incorrecte")},
                                               {-100, QStringLiteral("Carton %1 incorrect")},
                                               {1, QStringLiteral("Carton deja valide")},
                                               {4, QStringLiteral("Carton deja valide")},
                                               {Code(Resultat::NonTraite), QStringLiteral("Procedure inconnu")}};
    QString lignes[4];
    const auto refus = kRefus.find(resultat);
    // Only the codes listed in kRefus are shown as refusals; any other answer takes one of the two
    // validation texts below.
    if (refus != kRefus.end()) {
        lignes[0] = QStringLiteral("Erreur de saisie");
        // Only the -100 text has a place for the carton. arg() returns a new string, so the shared
        // table is left unchanged.
        lignes[2] = resultat == -100 ? refus->second.arg(carton) : refus->second;
    } else if (numeroCarton == 0) {
        lignes[1] = QStringLiteral("Validation");
        lignes[2] = QStringLiteral("prelevement OK");
    } else {
        lignes[0] = QStringLiteral("Validation carton");
        lignes[1] = QStringLiteral("OK");
        lignes[3] = QStringLiteral("OF SOF%1   num %2").arg(codeOF, carton);
    }
    // All four lines are written, empty ones included, so nothing of the previous prompt remains.
    // Each call also rearms the return to the waiting text.
    for (int ligne = 0; ligne < 4; ++ligne) {
        a.afficheDialogue(ligne, lignes[ligne], true);
    }
}

}  // namespace velt::scenarios
