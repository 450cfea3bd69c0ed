/*
 * Feeds hand-built controller frames to the supervision layer, on a real temporary database and a
 * clock moved by hand, and checks what comes out: signals, rows, commands queued for the
 * controllers and records pushed to the terminals. A frame goes from trame() or texteLibre()
 * through injecte(), or through lot() when the commit at the end of a pass matters, and prend()
 * then takes the answers. Connection, clock and layer are new for each test, but the database is
 * shared by the suite, so counts left by one test are found by the next. That is why many tests
 * read a starting value and check a difference, or restore rows with a scope guard.
 */
#include "commandes.h"
#include "db/firebird.h"
#include "inscription.h"
#include "supervisionktr.h"
#include "testing/basetest.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

using namespace velt;
using namespace velt::scenarios;

namespace {

// Stands in for the terminals' link. It copies the station, the time-out flag and the record's
// size at the moment of the push, because the line passed in is a live object that later frames go
// on changing.
class LienEnregistreur : public LienTerminaux {
public:
    struct Envoi {
        int poste;
        bool timeOut;
        qsizetype taille;
    };
    QList<Envoi> envois;
    void envoieLigne(const TInfoLigne& ligne) override
    {
        envois.append({ligne.NPoste, ligne.TimeOut, ligne.serialise().size()});
    }
};

// The server's layer with the frames handed in directly (no socket), the carton
// declarations recorded, and handlers that fail on request.
class SupervisionEssai : public TDBSupervisionKTR {
public:
    using TDBSupervisionKTR::TDBSupervisionKTR;

    struct Declaration {
        QString of;
        int carton;
        int quantite;
    };
    QList<Declaration> declarations;
    // The answer handed back for the next carton declarations; a test sets it before injecting a
    // label.
    int reponseCarton = 0;
    std::map<int, int> echecs;  // scenario -> 1 supervision error, 2 other error

    // The line's order read again from the database, as a reload does.
    void relitLigne(TInfoLigne& ligne)
    {
        TInfoLigne* trouvee = nullptr;
        if (TDBAutomate* a = automateDuPoste(ligne.NPoste, trouvee)) {
            lectureOFEnCours(*a, ligne);
        }
    }
    // Does the work of the reception step: the frame is stamped with the manual clock and given to
    // the dispatcher, which finds the controller from the sender's address. Outside a lot() the
    // effects can be checked as soon as the call returns.
    void injecte(const QByteArray& donnees, const char* expediteur)
    {
        plc::TMemoTrameRecue trame;
        trame.tick = horloge().tick();
        trame.expediteur = QHostAddress(QString::fromLatin1(expediteur));
        trame.donnees = donnees;
        repartit(trame);
    }

    // One pass over the queue: `pendant` runs before its end (commit and answers).
    void lot(const QList<QByteArray>& trames, const char* expediteur, const std::function<void()>& pendant = {})
    {
        // The frames injected up to finLot() share one transaction and their answers are held back
        // until it is committed. `pendant` therefore sees the work done but not yet durable, which
        // is where a test can look through another connection or cut this one.
        debutLot();
        for (const QByteArray& t : trames) {
            injecte(t, expediteur);
        }
        if (pendant) {
            pendant();
        }
        finLot();
    }

protected:
    // Replaces the call to the carton procedure, so a label test depends on neither its presence
    // nor its rules, only on reponseCarton.
    int appelleCXCarton(const QString& codeOF, int carton, int quantite) override
    {
        declarations.append({codeOF, carton, quantite});
        return reponseCarton;
    }
    bool executeScenario(TDBAutomate& automate, int numero, Resultat& resultat) override
    {
        // The failure is thrown in place of the real handler, from inside the layer's own call, so
        // its error handling is what gets tested. Scenarios that are not in the map run normally.
        const auto echec = echecs.find(numero);
        if (echec != echecs.end()) {
            if (echec->second == 1) {
                throw EExceptionSupervision(QStringLiteral("OF inexistant"), -1019);
            }
            throw std::runtime_error("panne");
        }
        return TDBSupervisionKTR::executeScenario(automate, numero, resultat);
    }
};

// Builds the header shared by the controllers' events: scenario, line, message counter and order.
// Fields of a given scenario are set afterwards on an object loaded with these bytes.
QByteArray trame(int scenario, int ligne, int msg, quint32 of = 0)
{
    plc::TUnScenario s;
    s.setScenario(static_cast<plc::Mot>(scenario));
    s.setLigne(static_cast<plc::Mot>(ligne));
    s.setMsg(static_cast<plc::Mot>(msg));
    s.setNumeroOF(of);
    return s.octets();
}

// A scanned or typed text has no scenario, line or counter of its own: the text is laid over the
// frame from its start.
QByteArray texteLibre(const QString& texte)
{
    plc::TUnScenario s;
    s.setTexteLibre(0, texte);
    return s.octets();
}

class Scenarios : public ::testing::Test {
protected:
    // Creating a database is slow, so one serves the whole suite. The price is that orders,
    // counters and settings written by one test stay there for the following ones.
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    // The order matters: loading reads the controllers through the connection and pushes their
    // lines to the terminals' link, so both must be in place before chargeAutomates().
    void SetUp() override
    {
        connexion.ouvre(base->parametres());
        sup.setConnexion(&connexion);
        sup.setLienTerminaux(&lien);
        sup.chargeAutomates(true);
    }
    // Gives null for an address that no loaded controller has. The static cast relies on the layer
    // creating its controllers as TDBAutomateKTR.
    TDBAutomateKTR* automate(const char* adresse)
    {
        return static_cast<TDBAutomateKTR*>(sup.chercheAutomate(QHostAddress(QString::fromLatin1(adresse))));
    }
    // Pending commands of a controller, taken (as the emission step would).
    QByteArray prend(const char* adresse)
    {
        auto* a = automate(adresse);
        // The text is copied before anything is sent, so the result holds only the commands queued
        // at the call, not a frame already on its way. Clearing the wait flag plays the
        // controller's reply; without it surTimer() would hold the next frame back. The loop goes
        // on until commands and texts are both gone, so that nothing left over mixes with the next
        // check.
        const QByteArray texte = a->commandesEnAttente();
        a->setAttenteTrame(false);
        sup.surTimer();
        while (!a->commandesEnAttente().isEmpty() || a->nbTextesEnAttente() > 0) {
            a->setAttenteTrame(false);
            sup.surTimer();
        }
        return texte;
    }

    static test::BaseTemporaire* base;
    db::Connexion connexion;
    HorlogeManuelle horloge;
    LienEnregistreur lien;
    // Declared last because the layer keeps pointers to the connection, the clock and the link:
    // they are built before it and destroyed after it.
    SupervisionEssai sup{nullptr, &horloge};
};
test::BaseTemporaire* Scenarios::base = nullptr;

TEST_F(Scenarios, ControllersAndLinesComeFromTheDatabase)
{
    ASSERT_EQ(sup.NbAutomate(), 3);
    // The controllers keep the order of their rows, and NumeroInterne is the index in that list.
    const char* ordre[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sup.automate(i)->Adresse(), ordre[i]);
        EXPECT_EQ(sup.automate(i)->NumeroInterne, i);
    }
    auto* presses = automate("127.0.0.2");
    EXPECT_EQ(presses->NbLigneAutomate(), 5);
    EXPECT_TRUE(presses->standard());
    EXPECT_FALSE(automate("127.0.0.4")->standard());
    EXPECT_EQ(automate("127.0.0.4")->DureeAvantTimeOut(), plc::kTimeOutPupitre);

    auto* p103 = static_cast<TInfoLigneKTR*>(sup.lignePoste(103));
    ASSERT_NE(p103, nullptr);
    EXPECT_EQ(p103->PosteAutomate, 3);
    EXPECT_EQ(p103->NomPoste, "Presse 400 T");
    EXPECT_EQ(p103->NomPosteAutomate(), "103-Presse 400 T");
    EXPECT_EQ(p103->NumTerminal, 1);
    EXPECT_EQ(p103->Atelier, 1);
    EXPECT_EQ(p103->NumMachineEcran, 3);
    EXPECT_EQ(p103->Groupes, (QList<int>{10, 11}));
    // The sub-line belongs to the same station as its parent and carries its number.
    EXPECT_EQ(p103->sousLigne()->NPoste, 103);
    // Every line was pushed once with the reload cause, as a 465-byte record.
    EXPECT_EQ(lien.envois.size(), 12);
    // The twelve pushes are the 5, 4 and 3 lines of the three controllers. A size of 465 means
    // that the sub-line has no order.
    EXPECT_EQ(lien.envois.first().taille, 465);
}

// No method of the layer is called here: the rule is kept by the database itself, whichever
// program writes the row. Changing the order alone clears the cavities, while changing both in one
// statement keeps the new count.
TEST_F(Scenarios, TheCavitiesDeclaredOnALineGoWithItsOrder)
{
    const auto empreintes = [this] {
        return test::litValeur(connexion, "SELECT NB_EMPR_REEL FROM SP_POSTE_SUIVI WHERE N_POSTE = 104");
    };
    // Runs even when an assertion leaves the test early; the row would otherwise stay in the
    // shared database and alter the cavity count of station 104 for later tests.
    const auto remet =
        qScopeGuard([this] { connexion.executeImmediat("DELETE FROM SP_POSTE_SUIVI WHERE N_POSTE = 104"); });
    // Works whether or not an earlier test left a row for the station.
    connexion.executeImmediat(
        "UPDATE OR INSERT INTO SP_POSTE_SUIVI (N_POSTE, C_OF, NB_EMPR_REEL) VALUES (104, 2, 3) MATCHING (N_POSTE)");
    connexion.executeImmediat("UPDATE SP_POSTE_SUIVI SET CADENCE_REEL = 10 WHERE N_POSTE = 104");
    EXPECT_EQ(empreintes().toInt(), 3);  // the line's other figures leave them
    // Another order (another tool): its own tool's cavities count again.
    connexion.executeImmediat("UPDATE SP_POSTE_SUIVI SET C_OF = 5 WHERE N_POSTE = 104");
    EXPECT_TRUE(empreintes().isNull());
    // Declared with the order they belong to: kept.
    connexion.executeImmediat("UPDATE SP_POSTE_SUIVI SET C_OF = 2, NB_EMPR_REEL = 7 WHERE N_POSTE = 104");
    EXPECT_EQ(empreintes().toInt(), 7);
}

// Without a company code a controller's cavity count is not recorded; one
// declared at a terminal is, and the next controller frame is not again.
TEST_F(Scenarios, WithoutACompanyCodeOnlyATerminalsCavitiesAreRecorded)
{
    QSignalSpy empreintes(&sup, &TDBSupervision2::OnScenarioNbEmpreinte);
    const auto remet = qScopeGuard([this] {
        sup.CodeSociete = 3;
        connexion.executeImmediat("UPDATE SP_POSTE_SUIVI SET NB_EMPR_REEL = NULL WHERE N_POSTE = 101");
    });
    sup.CodeSociete = 0;
    const auto declare = [this](int nombre) {
        // The command's payload is two little-endian 32-bit integers, the station and then the
        // count: 101 and 2 give 65 00 00 00 02 00 00 00. The assertion inside the lambda ends only
        // the lambda, not the test.
        QByteArray charge(8, '\0');
        qToLittleEndian<qint32>(101, charge.data());
        qToLittleEndian<qint32>(nombre, charge.data() + 4);
        ASSERT_TRUE(sup.CommandeInterface("MODIF_EMPREINTE", charge, {}));
    };
    declare(2);
    ASSERT_EQ(empreintes.count(), 1);
    // Result 0 means the count was recorded. The controller's frame further down gets 255 instead,
    // and the table still holds the terminal's 2 rather than its 3.
    EXPECT_EQ(empreintes.at(0).at(2).toInt(), 0);
    EXPECT_EQ(test::litValeur(connexion, "SELECT NB_EMPR_REEL FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toInt(), 2);

    plc::TUnScenario compte;
    compte.charge(trame(7, 1, 40, 1));
    compte.setNbEmpreinte_NbEmpr(3);
    sup.injecte(compte.octets(), "127.0.0.2");
    ASSERT_EQ(empreintes.count(), 2);
    EXPECT_EQ(empreintes.at(1).at(2).toInt(), 255);
    EXPECT_EQ(test::litValeur(connexion, "SELECT NB_EMPR_REEL FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toInt(), 2);
}

TEST_F(Scenarios, ARowOfTheControllerListCanBeMadeUnreal)
{
    // The packing workstation's controller is out for repair: its lines go on the
    // controller that is not real, numbered in row order.
    const auto connexionRow =
        QObject::connect(&sup, &TDBSupervision2::OnInitUnAutomate, [](const QVariantList& champs, bool& reel) {
            // Field 2 of the row is the controller's address. `reel` is a reference, so the
            // handler's answer is read by the layer as soon as the signal returns.
            if (champs.value(2).toString() == "127.0.0.4") {
                reel = false;
            }
        });
    // The handler has to go before the reload, or it would make the same row unreal again.
    const auto remise = qScopeGuard([&] {
        QObject::disconnect(connexionRow);
        sup.chargeAutomates(true);
    });
    sup.chargeAutomates(true);
    EXPECT_EQ(automate("127.0.0.4"), nullptr);
    TInfoLigne* reprise = sup.lignePoste(303);
    // Station 303 still exists, now on the controller that is not real and without automatic
    // counting. The total stays at 3 because that controller takes the place of the one removed.
    ASSERT_NE(reprise, nullptr);
    EXPECT_FALSE(reprise->PosteAuto);
    EXPECT_EQ(sup.NbAutomate(), 3);
}

TEST_F(Scenarios, AWrongLineNumberStopsTheLoadAndKeepsWhatWasLoaded)
{
    // The CASE gives station 201 the line number 13, which is refused. Rows come in station order,
    // so the presses' stations 101 to 105 are already loaded when the exception leaves, and 202 is
    // never reached.
    sup.TableListeAutomates = QStringLiteral(
        "SELECT N_POSTE, CASE WHEN N_POSTE = 201 THEN 13 ELSE N_MACHINE END, AD_TERM, N_TERM,\n"
        "    C_ATELIER, ORDRE_AUTOMATE, KEP\n"
        "FROM SP_LISTE_POSTE_SUP ORDER BY N_POSTE");
    try {
        sup.chargeAutomates(true);
        // Reached only if the load did not throw.
        FAIL();
    } catch (const EExceptionSupervision& e) {
        EXPECT_EQ(e.code(), -1002);
        EXPECT_EQ(e.message(), "Numéro de ligne incorrect(=13)");
    }
    EXPECT_EQ(automate("127.0.0.2")->NbLigneAutomate(), 5);
    EXPECT_NE(sup.lignePoste(105), nullptr);
    EXPECT_EQ(sup.lignePoste(202), nullptr);
}

TEST_F(Scenarios, RepeatedFramesAreAcknowledgedAgainButProcessedOnce)
{
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    QSignalSpy rebuts(&sup, &TDBSupervision2::OnScenarioRebut);
    QSignalSpy deja(&sup, &TDBSupervision2::OnScenarioDejaTraite);
    QSignalSpy trous(&sup, &TDBSupervision2::OnProblemeNumeroScenario);

    // The same line and the same counter twice is a repetition: the second frame raises
    // OnScenarioDejaTraite with its line, scenario and counter (2, 3, 17) and no second top cycle.
    sup.injecte(trame(3, 2, 17, 2), "127.0.0.2");
    sup.injecte(trame(3, 2, 17, 2), "127.0.0.2");
    EXPECT_EQ(cycles.count(), 1);
    ASSERT_EQ(deja.count(), 1);
    EXPECT_EQ(deja.at(0).at(1).toInt(), 2);
    EXPECT_EQ(deja.at(0).at(2).toInt(), 3);
    EXPECT_EQ(deja.at(0).at(3).toInt(), 17);
    EXPECT_TRUE(trous.isEmpty());  // the first frame after loading is never a gap
    EXPECT_EQ(prend("127.0.0.2"), "MMW3497=17;MMW3498=3;MMW3497=17;MMW3498=3");
    EXPECT_EQ(automate("127.0.0.2")->NbScenario, 1);

    // Counter 18 never came. The gap is reported with the last counter and the new one, and the
    // frame is processed all the same.
    sup.injecte(trame(6, 2, 19, 2), "127.0.0.2");
    ASSERT_EQ(trous.count(), 1);
    EXPECT_EQ(trous.at(0).at(2).toInt(), 17);
    EXPECT_EQ(trous.at(0).at(3).toInt(), 19);
    EXPECT_EQ(rebuts.count(), 1);

    // The counter wraps: 65535 then 0 is a succession, not a gap.
    sup.injecte(trame(3, 1, 65535, 1), "127.0.0.2");
    sup.injecte(trame(3, 1, 0, 1), "127.0.0.2");
    EXPECT_EQ(trous.count(), 1);
    EXPECT_EQ(sup.lignePoste(101)->DernierMsg, 0);
    EXPECT_EQ(sup.lignePoste(102)->DernierMsg, 19);  // the other line untouched
}

TEST_F(Scenarios, AServerStartedAgainKnowsWhatItRecordedBeforeACrash)
{
    // Recorded, then the server dies before its acknowledgement leaves.
    sup.injecte(trame(3, 4, 4242, 4), "127.0.0.2");
    ASSERT_EQ(automate("127.0.0.2")->NbScenario, 1);
    const QString quantite = "SELECT COUNT(*) FROM SP_SUIVI_PRODUCTION WHERE N_POSTE = 104";
    // Read after the first processing, this count must stay the same when the restarted layer
    // receives the repetition.
    const int enregistres = test::litValeur(connexion, quantite).toInt();

    HorlogeManuelle autreHorloge;
    // A second layer with its own clock plays the restarted server. It shares nothing in memory
    // with the first, so the 4242 it knows can only come from the database.
    SupervisionEssai redemarre{nullptr, &autreHorloge};
    redemarre.setConnexion(&connexion);
    redemarre.setLienTerminaux(&lien);
    redemarre.chargeAutomates(true);
    EXPECT_EQ(redemarre.lignePoste(104)->DernierMsg, 4242);
    QSignalSpy deja(&redemarre, &TDBSupervision2::OnScenarioDejaTraite);
    QSignalSpy cycles(&redemarre, &TDBSupervision2::OnScenarioTopCycle);
    // The controller's repetition is acknowledged, not counted again.
    redemarre.injecte(trame(3, 4, 4242, 4), "127.0.0.2");
    EXPECT_EQ(deja.count(), 1);
    EXPECT_EQ(cycles.count(), 0);
    EXPECT_EQ(test::litValeur(connexion, quantite).toInt(), enregistres);
    // A controller that restarted its own counting is heard from its first event.
    redemarre.injecte(trame(3, 4, 1, 4), "127.0.0.2");
    EXPECT_EQ(cycles.count(), 1);
    EXPECT_EQ(test::litValeur(connexion, "SELECT MSG FROM SP_COMPTEUR_LIGNE WHERE N_POSTE = 104").toInt(), 1);
}

// The line's last count for an order as the database keeps it (the order's own
// total when the line never reported on it).
int compteurLigne(db::Connexion& connexion, int poste, int of, const char* champ)
{
    const QVariant v = test::litValeur(
        connexion, QStringLiteral("SELECT %1 FROM SP_COMPTEUR_POSTE_OF WHERE N_POSTE = %2 AND C_OF = %3")
                       .arg(QString::fromLatin1(champ))
                       .arg(poste)
                       .arg(of));
    // Null means that the line has no counter row for this order.
    if (!v.isNull()) {
        return v.toInt();
    }
    // The two tables name the quantity differently, QTE for the line and QTE_REEL for the order;
    // the other field names used here are the same in both.
    const char* total = std::strcmp(champ, "QTE") == 0 ? "QTE_REEL" : champ;
    return test::litValeur(connexion, QStringLiteral("SELECT COALESCE(%1, 0) FROM SP_OF WHERE C_OF = %2")
                                          .arg(QString::fromLatin1(total))
                                          .arg(of))
        .toInt();
}

// A top cycle of the running order 1 on line 1 of 127.0.0.2 (station 101).
QByteArray cycleOF1(int msg, int quantite)
{
    plc::TUnScenario cycle;
    cycle.charge(trame(3, 1, msg, 1));
    // Pieces and cycles get the same figure. Both are the controller's running totals, not what
    // was made since the last frame.
    cycle.setTopCycle_Qte(static_cast<plc::DoubleMot>(quantite));
    cycle.setTopCycle_NbCycle(static_cast<plc::DoubleMot>(quantite));
    return cycle.octets();
}

TEST_F(Scenarios, APassIsCommittedOnceThenAcknowledged)
{
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    // Empties what loading queued, so that the text compared at the end holds only
    // acknowledgements and no earlier frame delays them.
    prend("127.0.0.2");
    const QString quantite = "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1";
    // A separate connection sees only what has been committed, which is how the test tells work
    // done from work made durable.
    db::Connexion autre;
    autre.ouvre(base->parametres());
    const int avant = test::litValeur(autre, quantite).toInt();

    // Four frames give three top cycles, as the last repeats counter 501. The quantities are
    // running totals, so avant + 10 and then avant + 20 add 20 in all, not 30.
    sup.lot({cycleOF1(500, avant + 10), trame(3, 2, 600, 2), cycleOF1(501, avant + 20), cycleOF1(501, avant + 20)},
            "127.0.0.2", [&] {
                EXPECT_EQ(cycles.count(), 3);
                // Done but not yet durable: nobody sees it and no controller was answered.
                EXPECT_EQ(test::litValeur(autre, quantite).toInt(), avant);
                EXPECT_TRUE(automate("127.0.0.2")->commandesEnAttente().isEmpty());
            });
    EXPECT_EQ(test::litValeur(autre, quantite).toInt(), avant + 20);
    EXPECT_EQ(test::litValeur(autre, "SELECT MSG FROM SP_COMPTEUR_LIGNE WHERE N_POSTE = 101").toInt(), 501);
    // Answered at once, in arrival order, the repetition included, without waiting for the timer.
    auto* a = automate("127.0.0.2");
    // The first answer is already on its way when the pass ends, so the full text is the frame
    // being sent followed by what still waits.
    EXPECT_EQ(a->trameEnCours() + a->commandesEnAttente(),
              "MMW2497=500;MMW2498=3;MMW3497=600;MMW3498=3;MMW2497=501;MMW2498=3;MMW2497=501;MMW2498=3");
    EXPECT_TRUE(a->AttenteTrame());
}

TEST_F(Scenarios, APassLostWithTheConnectionIsLeftToTheRepetitions)
{
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    QSignalSpy echecs(&sup, &TDBSupervision2::OnErreurValidationLot);
    prend("127.0.0.2");
    const QString quantite = "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1";
    db::Connexion autre;
    autre.ouvre(base->parametres());
    const int avant = test::litValeur(autre, quantite).toInt();
    // Both lines' counters are noted because a lost pass must put them back: if 701 stayed in
    // memory, the controller's repetition would be taken for a frame already processed and its
    // pieces would be lost.
    const int ancien = sup.lignePoste(101)->DernierMsg;
    const int ancien102 = sup.lignePoste(102)->DernierMsg;
    const QList<QByteArray> trames{cycleOF1(700, avant + 5), cycleOF1(701, avant + 9), trame(3, 2, 800, 2)};

    sup.lot(trames, "127.0.0.2", [&] {
        const int id = test::litValeur(connexion, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toInt();
        // In Firebird, deleting an attachment's row from MON$ATTACHMENTS closes that connection.
        // Done before the end of the pass, it makes the commit fail after the handlers have
        // succeeded.
        autre.executeImmediat(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
    });
    // One failure for the whole pass, with the number of frames it held.
    ASSERT_EQ(echecs.count(), 1);
    EXPECT_EQ(echecs.at(0).at(0).toInt(), 3);
    EXPECT_EQ(test::litValeur(autre, quantite).toInt(), avant);
    EXPECT_EQ(sup.lignePoste(101)->DernierMsg, ancien);
    EXPECT_EQ(sup.lignePoste(102)->DernierMsg, ancien102);
    auto* a = automate("127.0.0.2");
    // No acknowledgement may leave for work that was not committed: silence is what makes the
    // controllers send the frames again.
    EXPECT_TRUE(a->commandesEnAttente().isEmpty());
    EXPECT_FALSE(a->AttenteTrame());

    // Connection back: the controllers' repetitions are counted, once.
    connexion.ferme();
    connexion.ouvre(base->parametres());
    sup.lot(trames, "127.0.0.2");
    // Three top cycles from the lost pass and three from the repetition, yet the order gains only
    // 9, the last running total of the second pass.
    EXPECT_EQ(cycles.count(), 6);
    EXPECT_EQ(test::litValeur(autre, quantite).toInt(), avant + 9);
    EXPECT_EQ(sup.lignePoste(101)->DernierMsg, 701);
    EXPECT_EQ(a->trameEnCours() + a->commandesEnAttente(),
              "MMW2497=700;MMW2498=3;MMW2497=701;MMW2498=3;MMW3497=800;MMW3498=3");
}

TEST_F(Scenarios, FramesThatAreNotAcknowledged)
{
    QSignalSpy autres(&sup, &TDBSupervision2::OnScenarioAutre);
    QSignalSpy inconnus(&sup, &plc::TCustomSupervisionInterface::OnAutreAutomate);
    prend("127.0.0.4");

    // Scenario 40 has no handler. It is signalled with result 0 and left without an answer.
    sup.injecte(trame(40, 1, 1), "127.0.0.2");
    ASSERT_EQ(autres.count(), 1);
    EXPECT_EQ(autres.at(0).at(2).toInt(), 0);
    EXPECT_TRUE(automate("127.0.0.2")->commandesEnAttente().isEmpty());

    // An unknown line: acknowledged on an operator terminal, silently dropped elsewhere.
    sup.injecte(trame(3, 9, 4), "127.0.0.4");
    EXPECT_EQ(prend("127.0.0.4"), "MMW10497=4;MMW10498=3");
    sup.injecte(trame(3, 9, 4), "127.0.0.2");
    EXPECT_TRUE(automate("127.0.0.2")->commandesEnAttente().isEmpty());
    EXPECT_EQ(autres.count(), 1);
    // A dropped frame leaves no current scenario, shown as 0xFFFF.
    EXPECT_EQ(sup.scenarioCourant().Scenario(), 0xFFFF);

    sup.injecte(trame(3, 1, 1), "127.0.0.99");
    sup.injecte(QByteArray("CD\x03", 3), "127.0.0.3");  // cut short: line 0, counter 0
    // The sizes are given because a zero byte would end the C string. This frame stops in the
    // middle of its line number; it must neither raise a signal for an unknown controller nor move
    // the counter of a line.
    sup.injecte(QByteArray("CD\x06\x00\x02", 5), "127.0.0.3");
    EXPECT_EQ(inconnus.count(), 1);
    for (int poste : {201, 202, 203, 204}) {
        EXPECT_EQ(sup.lignePoste(poste)->DernierMsg, 0);
    }

    // Machine changes are taken without the check, on line 1.
    prend("127.0.0.2");
    QSignalSpy machines(&sup, &TDBSupervision2::OnScenarioChangementMachine);
    sup.injecte(trame(25, 4, 8), "127.0.0.2");
    sup.injecte(trame(25, 4, 8), "127.0.0.2");
    EXPECT_EQ(machines.count(), 2);
    EXPECT_EQ(prend("127.0.0.2").count("MMW2497=8;MMW2498=25"), 2);
}

TEST_F(Scenarios, KeepAliveSetsTheTimeOutInSeconds)
{
    QSignalSpy coucous(&sup, &TDBSupervision2::OnScenarioCoucou);
    auto* a = automate("127.0.0.3");
    // In a keep-alive the line field carries the delay: 30 becomes 30000 ms. A value of 1 is still
    // signalled but leaves the delay in force unchanged.
    sup.injecte(trame(0, 30, 0), "127.0.0.3");
    EXPECT_EQ(a->DureeAvantTimeOut(), 30000);
    sup.injecte(trame(0, 1, 0), "127.0.0.3");
    EXPECT_EQ(a->DureeAvantTimeOut(), 30000);
    EXPECT_EQ(coucous.count(), 2);
    EXPECT_TRUE(a->commandesEnAttente().isEmpty());  // never acknowledged

    // The presses' controller (workshop 1) also gets MR100=1, once a minute at most.
    sup.injecte(trame(0, 0, 0), "127.0.0.2");
    sup.injecte(trame(0, 0, 0), "127.0.0.2");
    EXPECT_EQ(automate("127.0.0.2")->NbRegistre100, 1);
    // The second keep-alive came at the same instant and wrote nothing; only when the interval has
    // passed does the next one write the register again.
    horloge.avance(TDBSupervisionKTR::kIntervalleRegistre100);
    sup.injecte(trame(0, 0, 0), "127.0.0.2");
    EXPECT_EQ(automate("127.0.0.2")->NbRegistre100, 2);
    EXPECT_EQ(prend("127.0.0.2"), "MR100=1;MR100=1");
}

TEST_F(Scenarios, InitRenewsEveryLineAndWritesTheStateNames)
{
    QSignalSpy inits(&sup, &TDBSupervision2::OnScenarioInit);
    QList<std::pair<int, QString>> textes;
    QObject::connect(&sup, &TDBSupervision2::OnEnvoiChaine, [&](TDBAutomate*, int numero, const QString& texte) {
        textes.append({numero, texte});
    });
    // Loading has already pushed the lines once; only those renewed by the init are to be counted.
    lien.envois.clear();
    sup.injecte(trame(1, 2, 0), "127.0.0.4");
    ASSERT_EQ(inits.count(), 1);
    EXPECT_EQ(inits.at(0).at(2).toInt(), 255);
    // The flag that marks an init in progress must be down again once the frame has been handled.
    EXPECT_FALSE(automate("127.0.0.4")->TraitementScenarioInit);
    EXPECT_GE(lien.envois.size(), 3);
    // Text 15 is the name of the controller's second line, here station 302.
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(15, "302-Ligne de conditionnement B")));
    // Operator terminals get the colour: 4001 "Production dégradée" is family 4, sub-state 1.
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(126, "Production dégradée#2FFFAD#")));
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(89, "Production#32CD32#")));
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(127, QString())));  // end of family 4
    const QByteArray commandes = automate("127.0.0.4")->commandesEnAttente();
    EXPECT_TRUE(commandes.contains("MMW2399=1;"));  // the register block of each line, renewed
    EXPECT_TRUE(commandes.endsWith("MR0=3;MMW2480=0;MMW3480=0;MMW4480=0;MR22=4;MR23=3;MR25=0;MMW3427=65535"))
        << commandes.constData();

    // A state whose sub-state cannot be shown makes the result -2.
    sup.etatsPostes().append({1012, QStringLiteral("Impossible"), 0});
    sup.injecte(trame(1, 1, 0), "127.0.0.3");
    EXPECT_EQ(inits.at(1).at(2).toInt(), -2);
}

TEST_F(Scenarios, ACountingTerminalCarriesOnFromTheDatabaseAfterItsInit)
{
    // The presses' controller made a counting terminal (numbers 1001 to 1015).
    const auto remise = qScopeGuard([this] {
        // The controller's own settings go back into the shared database before the reload, which
        // then rebuilds the lines from them.
        connexion.executeImmediat("UPDATE SP_AUTOMATE SET KEP = 0, N_TERM = 1 WHERE C_AUTOMATE = 1");
        sup.chargeAutomates(true);
    });
    connexion.executeImmediat("UPDATE SP_AUTOMATE SET KEP = 1, N_TERM = 1001 WHERE C_AUTOMATE = 1");
    sup.chargeAutomates(true);
    prend("127.0.0.2");
    plc::TUnScenario cycle;
    cycle.charge(trame(3, 1, 9001, 1));  // a counter no other test uses
    cycle.setTopCycle_Qte(50);
    cycle.setTopCycle_NbCycle(25);
    sup.injecte(cycle.octets(), "127.0.0.2");
    prend("127.0.0.2");

    sup.injecte(trame(1, 1, 0), "127.0.0.2");
    const QByteArray commandes = automate("127.0.0.2")->commandesEnAttente();
    const auto* l = sup.lignePoste(101);
    // Without these two the checks below could pass on an empty counter, which the init does not
    // send.
    ASSERT_GT(l->NbCycle, 0);
    ASSERT_GT(l->QteProduite, 0);
    EXPECT_TRUE(commandes.contains(plc::CommandeDoubleMotTerminal(2400, static_cast<quint32>(l->NbCycle)) + ';'))
        << commandes.constData();
    EXPECT_TRUE(commandes.contains(plc::CommandeDoubleMotTerminal(2402, static_cast<quint32>(l->QteProduite)) + ';'));
    // Lines with nothing counted yet are left to start from zero.
    EXPECT_FALSE(commandes.contains("KEW3400"));
}

TEST_F(Scenarios, HandlerFailuresAreCountedAndReported)
{
    QSignalSpy erreurs(&sup, &TDBSupervision2::OnErreurScenario);
    QSignalSpy rebuts(&sup, &TDBSupervision2::OnScenarioRebut);
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    // Scenario 6 fails with a supervision error, whose own code -1019 becomes the result and whose
    // text is reported; scenario 3 fails with an ordinary exception, which gives the general
    // result 100000. Both still raise their usual signal and both count in NbErreurScenario.
    sup.echecs = {{6, 1}, {3, 2}};
    sup.injecte(trame(6, 1, 1), "127.0.0.2");
    sup.injecte(trame(3, 1, 2), "127.0.0.2");
    ASSERT_EQ(erreurs.count(), 2);
    EXPECT_EQ(erreurs.at(0).at(2).toString(), "OF inexistant");
    ASSERT_EQ(rebuts.count(), 1);
    EXPECT_EQ(rebuts.at(0).at(2).toInt(), -1019);
    ASSERT_EQ(cycles.count(), 1);
    EXPECT_EQ(cycles.at(0).at(2).toInt(), 100000);
    EXPECT_EQ(automate("127.0.0.2")->NbErreurScenario, 2);
    // Acknowledged all the same: the controller must not repeat a refused event.
    EXPECT_EQ(prend("127.0.0.2"), "MMW2497=1;MMW2498=6;MMW2497=2;MMW2498=3");
}

TEST_F(Scenarios, MemoryReport)
{
    QSignalSpy memoires(&sup, &TDBSupervision2::OnScenarioMemoire);
    plc::TUnScenario s;
    s.charge(trame(255, 1, 3));
    s.setMemoirePrg(1000);
    // 65536 does not fit in 16 bits, so a field read as a single word would give 0.
    s.setMemoirePhysTotal(65536);
    sup.injecte(s.octets(), "127.0.0.2");
    ASSERT_EQ(memoires.count(), 1);
    EXPECT_EQ(automate("127.0.0.2")->MemoirePrg, 1000U);
    EXPECT_EQ(automate("127.0.0.2")->MemoirePhysTotal, 65536U);
}

TEST_F(Scenarios, CartonLabelsScannedAtAController)
{
    QSignalSpy cx(&sup, &TDBSupervisionKTR::OnScenarioCX);
    QSignalSpy plus(&sup, &TDBSupervision2::OnScenarioPlus);
    QList<std::pair<int, QString>> textes;
    QObject::connect(&sup, &TDBSupervision2::OnEnvoiChaine, [&](TDBAutomate*, int numero, const QString& texte) {
        textes.append({numero, texte});
    });

    sup.reponseCarton = 0;
    // The label is an X, six digits of order and then the carton number: 123456 and 0007.
    sup.injecte(texteLibre("X1234560007"), "127.0.0.2");
    ASSERT_EQ(sup.declarations.size(), 1);
    EXPECT_EQ(sup.declarations[0].of, "123456");
    EXPECT_EQ(sup.declarations[0].carton, 7);
    ASSERT_EQ(cx.count(), 1);
    EXPECT_EQ(cx.at(0).at(1).toString(), "Scénario carton : OF=123456, carton=0007, quantite=0");
    // Laid out for the four-line display: cut to its 20 characters.
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(3, "OF SOF123456   num 0")));
    // One character shorter: the order still takes six digits and the remaining three are the
    // carton.
    sup.injecte(texteLibre("X123456008"), "127.0.0.2");  // the three-digit labels
    ASSERT_EQ(sup.declarations.size(), 2);
    EXPECT_EQ(sup.declarations[1].carton, 8);
    sup.declarations.removeLast();

    textes.clear();
    // Carton 0 is a sample taken for the customer. Nothing is declared yet, as the quantity has to
    // come first; the controller remembers the order and the next text, 25, completes the
    // declaration.
    sup.injecte(texteLibre("X1234560000"), "127.0.0.2");
    EXPECT_EQ(sup.declarations.size(), 1);
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(0, " PRELEVEMENT CLIENT")));
    sup.injecte(texteLibre("25"), "127.0.0.2");
    ASSERT_EQ(sup.declarations.size(), 2);
    EXPECT_EQ(sup.declarations[1].carton, 0);
    EXPECT_EQ(sup.declarations[1].quantite, 25);

    sup.reponseCarton = 4;
    // A07 is not a number, so the result is -100 and the procedure is not called: the number of
    // declarations stays at 2.
    sup.injecte(texteLibre("X123456A07"), "127.0.0.2");  // carton not a number: no call
    EXPECT_EQ(cx.at(cx.count() - 1).at(2).toInt(), -100);
    EXPECT_EQ(sup.declarations.size(), 2);
    textes.clear();
    sup.injecte(texteLibre("X12"), "127.0.0.2");
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(0, "  ERREUR DE SAISIE")));
    textes.clear();
    sup.injecte(texteLibre("hello"), "127.0.0.2");
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(1, " Reception du code")));
    // The seven texts sent so far, good or bad, each raised this signal once.
    EXPECT_EQ(plus.count(), 7);

    // Four seconds later the display is back to waiting.
    textes.clear();
    horloge.avance(TDBSupervisionKTR::kDelaiEffacement);
    // The display is cleared from the timer, so moving the clock alone would change nothing.
    sup.surTimer();
    EXPECT_TRUE(textes.contains(std::pair<int, QString>(0, " Attente de saisie")));
}

TEST_F(Scenarios, ARefusedCartonTellsTheOperatorWhy)
{
    QMap<int, QString> texte;
    // Texts are kept by display line, the last one winning, and trimmed because the layer pads
    // them with spaces for the screen.
    QObject::connect(&sup, &TDBSupervision2::OnEnvoiChaine,
                     [&](TDBAutomate*, int numero, const QString& t) { texte[numero] = t.trimmed(); });
    // The first four rows go through the procedure's answer, 1 and 4 giving the same text. In the
    // last one the answer would be 0, a success, so the refusal can only come from reading the
    // label.
    const struct {
        int reponse;
        const char* etiquette;
        const char* ligne2;
    } cas[] = {
        {-1, "X1234560007", "OF inconnu"},         {1, "X1234560007", "Carton deja valide"},
        {4, "X1234560007", "Carton deja valide"},  {255, "X1234560007", "Procedure inconnu"},
        {0, "X123456A07", "Carton A07 incorrect"},
    };
    for (const auto& c : cas) {
        texte.clear();
        sup.reponseCarton = c.reponse;
        sup.injecte(texteLibre(QString::fromLatin1(c.etiquette)), "127.0.0.2");
        EXPECT_EQ(texte.value(0).toStdString(), "Erreur de saisie") << c.reponse;
        EXPECT_EQ(texte.value(2).toStdString(), c.ligne2) << c.reponse;
    }
}

TEST_F(Scenarios, SilenceMarksTheLinesOnceAndTheirControllerStaysReported)
{
    QSignalSpy rapports(&sup, &plc::TCustomSupervision2::OnTimeOut);
    lien.envois.clear();
    horloge.avance(plc::kTimeOutDefaut + 1);
    // Ten passes of the timer with the clock standing still: a controller reported on the first
    // must not be reported again on the others.
    for (int i = 0; i < 10; ++i) {
        sup.surTimer();
    }
    // The two standard controllers, once each, and each of their nine lines pushed timed out.
    EXPECT_EQ(rapports.count(), 2);
    // Five lines of one controller and four of the other. The operator terminal has a delay of its
    // own, kTimeOutPupitre, and is not among them.
    ASSERT_EQ(lien.envois.size(), 9);
    EXPECT_TRUE(lien.envois.first().timeOut);
    EXPECT_EQ(automate("127.0.0.2")->etatTimeOut(), 2);
}

TEST_F(Scenarios, RegisterBlockOfALine)
{
    auto* ligne = static_cast<TInfoLigneKTR*>(sup.lignePoste(102));
    // Too large for one 16-bit register: 70000 = 1 x 65536 + 4464, so the high word 1 goes to 3401
    // and the low word 4464 to 3400, the high word first.
    ligne->CodeOF = 70000;
    ligne->NumeroOF = QStringLiteral("OF0042");
    ligne->NbEmprTheo = 4;
    ligne->NbEmprReel = 3;
    ligne->QteLancee = 1000;
    ligne->Rebut = 7;
    // The block sends 7 + 3 = 10 rejects in 3406 and takes the same 3 off the good pieces, 500 - 3
    // = 497 in 3419.
    ligne->NbRebutControle = 3;
    ligne->CadenceTheo = 120;
    ligne->NbPieceBarquette = 10;
    // 1000 pieces launched at 48 to a carton make 20.8, sent as 21 cartons in 3425.
    ligne->NbPieceCarton = 48;
    ligne->NbPersonneReel = 2.5;
    // An unknown value of -1 goes out as two words of 65535 rather than as 0.
    ligne->RebutManuel = -1;
    ligne->QteBonne = 500;
    ligne->CartonReel = 10;
    ligne->CartonInitial = 5;
    ligne->AutoControleActif = true;
    prend("127.0.0.2");
    sup.ecritBlocRegistres(*automate("127.0.0.2"), *ligne);
    EXPECT_EQ(prend("127.0.0.2").toStdString(),
              "MMW3401=1;MMW3400=4464;MMW3402=4;MMW3403=3;MMW3405=0;MMW3404=1000;MMW3407=0;MMW3406=10;"
              "MMW3408=120;MMW3409=10;MMW3410=48;MMW3412=517;MMW3411=517;MMW3415=65535;MMW3414=65535;"
              "MMW3416=102;MMW3417=0;MMW3420=0;MMW3419=497;MMW3421=0;MMW3422=1;MMW3425=21;MMW3430=10;MMW3426=4");
    EXPECT_EQ(TDBSupervisionKTR::TexteMessageOF(*ligne), "OF0042(auto)");
}

TEST_F(Scenarios, BlockingIsShownOnOperatorTerminals)
{
    // The queue must be empty and no reply awaited, or the blocking command would stay in the
    // queue instead of leaving at once.
    prend("127.0.0.4");
    sup.setBlocageTraitement(true);
    EXPECT_TRUE(automate("127.0.0.4")->commandesEnAttente().isEmpty());  // sent at once
    EXPECT_TRUE(automate("127.0.0.2")->commandesEnAttente().isEmpty());
    sup.setBlocageTraitement(false);
    // This command stays in the queue because the first one has not been answered yet, which is
    // why it can be taken here.
    EXPECT_EQ(prend("127.0.0.4"), "KEW1=0");
}

TEST_F(Scenarios, AnyFrameFromAnyoneLeavesTheComponentWhole)
{
    // The fixed seed makes the same 3000 frames on each run, so a failure can be reproduced.
    std::mt19937 hasard(3);
    const char* expediteurs[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.77"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray d(static_cast<qsizetype>(hasard() % 64), '\0');
        for (char& c : d) {
            c = static_cast<char>(hasard());
        }
        // Purely random bytes would seldom get past the first two, so two frames in three start
        // with CD or CX and reach the code behind.
        if (d.size() >= 2 && i % 3 != 0) {
            d[0] = 'C';
            d[1] = i % 3 == 1 ? 'D' : 'X';
        }
        // Line numbers 0 to 13 cover lines that exist and values just outside them.
        if (d.size() >= 6 && i % 2 == 0) {
            d[4] = static_cast<char>(hasard() % 14);  // mostly lines that exist
            d[5] = 0;
        }
        sup.injecte(d, expediteurs[hasard() % 4]);
        // Keeps the queue of answers from growing over the whole run.
        if (i % 100 == 0) {
            prend("127.0.0.2");
        }
    }
    // Getting here without a crash or an exception is the main result; the counts show that no
    // frame added or removed a controller or a line.
    EXPECT_EQ(sup.NbAutomate(), 3);
    EXPECT_EQ(automate("127.0.0.3")->NbLigneAutomate(), 4);
}

TEST_F(Scenarios, ProcedureResultsAndWhatTheyChange)
{
    // A procedure with fixed answers makes the reject figures predictable: 12 rejects in all, 2 of
    // them manual, and 400 good pieces.
    connexion.executeImmediat(
        "CREATE OR ALTER PROCEDURE T_REBUT (A INTEGER, B INTEGER, C INTEGER, D INTEGER, E INTEGER, F INTEGER, "
        "G INTEGER, H TIMESTAMP, I INTEGER) RETURNS (IRESULT INTEGER, R INTEGER, M INTEGER, Q INTEGER, "
        "T DOUBLE PRECISION, Y DOUBLE PRECISION) AS BEGIN IRESULT = 5; R = 12; M = 2; Q = 400; T = 1.5; Y = 98; "
        "SUSPEND; END");
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    QSignalSpy rebuts(&sup, &TDBSupervision2::OnScenarioRebut);
    QSignalSpy cartons(&sup, &TDBSupervision2::OnScenarioCarton);
    QSignalSpy debuts(&sup, &TDBSupervision2::OnScenarioDebutOF);
    QSignalSpy machines(&sup, &TDBSupervision2::OnScenarioChangementMachine);
    QSignalSpy personnes(&sup, &TDBSupervision2::OnScenarioNbPersonne);
    auto* p101 = static_cast<TInfoLigneKTR*>(sup.lignePoste(101));
    auto* p102 = static_cast<TInfoLigneKTR*>(sup.lignePoste(102));
    prend("127.0.0.2");

    // An order that is only planned: not recorded, and the line untouched.
    plc::TUnScenario cycle;
    // Order 2 is not running: the result is 1000 and the line's quantity stays at -1, its value
    // before a first count.
    cycle.charge(trame(3, 2, 1, 2));
    cycle.setTopCycle_Qte(50);
    cycle.setTopCycle_NbCycle(25);
    sup.injecte(cycle.octets(), "127.0.0.2");
    ASSERT_EQ(cycles.count(), 1);
    EXPECT_EQ(cycles.at(0).at(2).toInt(), 1000);
    EXPECT_EQ(p102->QteProduite, -1);

    // The running order on 101: recorded, the rate per cycle kept. (Other tests
    // counted on it too: a rate that makes the jump possible, and what it adds.)
    connexion.executeImmediat("UPDATE SP_OF SET CADENCE_GPAO = 1000000 WHERE C_OF = 1");
    const auto cadence =
        qScopeGuard([this] { connexion.executeImmediat("UPDATE SP_OF SET CADENCE_GPAO = 1200 WHERE C_OF = 1"); });
    const int avant = test::litValeur(connexion, "SELECT COALESCE(QTE_REEL, 0) FROM SP_OF WHERE C_OF = 1").toInt();
    const int compteur = compteurLigne(connexion, 101, 1, "QTE");
    // A counter above 500 would make the next report look like a controller reset, and the sums
    // below would no longer hold.
    ASSERT_LE(compteur, 500);
    cycle.charge(trame(3, 1, 1, 1));
    cycle.setTopCycle_Qte(500);
    cycle.setTopCycle_NbCycle(250);
    // 120 an hour with a coefficient of 2 makes 60 cycles an hour, the value expected in
    // CadenceParCycle.
    cycle.setTopCycle_CadenceReel(120);
    cycle.setTopCycle_CoeffCadence(2);
    sup.injecte(cycle.octets(), "127.0.0.2");
    EXPECT_EQ(cycles.at(1).at(2).toInt(), 0);
    EXPECT_EQ(p101->QteProduite, 500);
    EXPECT_EQ(p101->CadenceParCycle, 60);
    // The rate arrives in cycles per hour times the coefficient and is kept in
    // pieces per hour, like the order's own rate: 60 cycles of the line's cavities.
    const int empreintes = test::litValeur(connexion,
                                           "SELECT COALESCE(S.NB_EMPR_REEL, T.NB_EMPR_REEL, 1) FROM SP_OF O "
                                           "LEFT JOIN SP_OUTIL T ON T.C_OUTIL = O.C_OUTIL "
                                           "LEFT JOIN SP_POSTE_SUIVI S ON S.N_POSTE = 101 WHERE O.C_OF = 1")
                               .toInt();
    // With a single cavity, pieces and cycles per hour would be equal and the test could not tell
    // them apart.
    ASSERT_GT(empreintes, 1);
    EXPECT_EQ(p101->CadenceReel, 60 * empreintes);
    EXPECT_EQ(test::litValeur(connexion, "SELECT CADENCE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), 60 * empreintes);
    EXPECT_EQ(test::litValeur(connexion, "SELECT CADENCE_REEL FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toInt(),
              60 * empreintes);
    // The order gains the distance from the line's last count to 500, not 500 itself.
    EXPECT_EQ(test::litValeur(connexion, "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), avant + 500 - compteur);
    // Reports that count nothing new still carry the rate to the order and the
    // line, and the same rate again leaves them as they are.
    int message = 20;
    // Each report has a new message counter, otherwise it would be dropped as a repetition. The
    // quantity stays at 500, so only the rate moves: 120, 120 again and then 60 cycles an hour,
    // times the cavities.
    for (const int parHeure : {240, 240, 120}) {
        cycle.charge(trame(3, 1, ++message, 1));
        cycle.setTopCycle_Qte(500);
        cycle.setTopCycle_NbCycle(250);
        cycle.setTopCycle_CadenceReel(parHeure);
        cycle.setTopCycle_CoeffCadence(2);
        sup.injecte(cycle.octets(), "127.0.0.2");
        const int attendue = parHeure / 2 * empreintes;
        EXPECT_EQ(p101->CadenceReel, attendue);
        EXPECT_EQ(test::litValeur(connexion, "SELECT CADENCE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), attendue);
        EXPECT_EQ(test::litValeur(connexion, "SELECT CADENCE_REEL FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toInt(),
                  attendue);
        EXPECT_EQ(test::litValeur(connexion, "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(),
                  avant + 500 - compteur);
    }

    // Handlers look up their procedure's name in this map, so the replacement is used from the
    // next frame on.
    sup.Procedures["ProcRebut"] = "T_REBUT";
    sup.injecte(trame(6, 1, 2, 1), "127.0.0.2");
    ASSERT_EQ(rebuts.count(), 1);
    EXPECT_EQ(rebuts.at(0).at(2).toInt(), 5);
    // The line keeps the manual rejects apart: 12 in all less 2 manual leaves 10.
    EXPECT_EQ(p101->Rebut, 10);
    EXPECT_EQ(p101->RebutManuel, 2);
    EXPECT_EQ(p101->QteBonne, 400);

    // A carton without an order is refused with 199.
    sup.injecte(trame(12, 1, 3, 0), "127.0.0.2");
    ASSERT_EQ(cartons.count(), 1);
    EXPECT_EQ(cartons.at(0).at(2).toInt(), 199);

    plc::TUnScenario debut;
    debut.charge(trame(28, 2, 4));
    debut.setDebutOF_CodeOFCodeBarre("NOPE");
    prend("127.0.0.2");
    sup.injecte(debut.octets(), "127.0.0.2");
    ASSERT_EQ(debuts.count(), 1);
    EXPECT_EQ(debuts.at(0).at(2).toInt(), 100);
    EXPECT_TRUE(prend("127.0.0.2").startsWith("MMW3418=8;"));

    // A machine already on a terminal cannot be added to another.
    plc::TUnScenario machine;
    machine.charge(trame(25, 1, 5));
    machine.setChangementMachine_Machine(301);
    machine.setChangementMachine_Ajout(1);
    // Station 301 is already in place, so adding it gives 1002 and the terminal is told through
    // MR21.
    sup.injecte(machine.octets(), "127.0.0.4");
    ASSERT_EQ(machines.count(), 1);
    EXPECT_EQ(machines.at(0).at(2).toInt(), 1002);
    EXPECT_TRUE(prend("127.0.0.4").startsWith("MR21=2"));

    plc::TUnScenario personne;
    personne.charge(trame(13, 1, 6, 1));
    // The number of people is a fraction, 3 over 0 here; a zero denominator is stored as 0 people
    // instead of being divided by.
    personne.setNbPersonne_NbPersonneDen(0);
    personne.setNbPersonne_NbPersonneNum(3);
    sup.injecte(personne.octets(), "127.0.0.2");
    ASSERT_EQ(personnes.count(), 1);
    EXPECT_EQ(personnes.at(0).at(2).toInt(), 0);
    EXPECT_EQ(test::litValeur(connexion, "SELECT NB_PERSONNE FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toDouble(), 0.0);
}

// "Dernier scénario" is the line's last state or rate event: an order read
// again never takes it back to the database's older instant, and a cause of
// stop moves it like a state change.
TEST_F(Scenarios, TheLastEventOfALineNeverGoesBackAndACauseOfStopMovesIt)
{
    auto* p101 = static_cast<TInfoLigneKTR*>(sup.lignePoste(101));
    ASSERT_NE(p101, nullptr);
    prend("127.0.0.2");
    // A change of rate category, later than anything the database recorded.
    const double plusTard = versDateTime(QDateTime::currentDateTime()) + 1;
    p101->DernierEvtPoste = plusTard;
    sup.relitLigne(*p101);
    EXPECT_EQ(p101->DernierEvtPoste, plusTard);

    // The stop state is looked up instead of being fixed, so the test follows the states that the
    // demo data defines.
    const int arret =
        test::litValeur(connexion, "SELECT MIN(C_ETAT_POSTE) FROM SP_ETAT_POSTE WHERE C_ETAT_POSTE >= 1000").toInt();
    ASSERT_GT(arret, 0);
    p101->DernierEvtPoste = 1;
    plc::TUnScenario cause;
    cause.charge(trame(5, 1, 7, 1));
    cause.setCauseIncident_Incident(static_cast<plc::Mot>(arret));
    sup.injecte(cause.octets(), "127.0.0.2");
    // plusTard - 1.01 is the present less a hundredth of a day, about 14 minutes: the instant must
    // have jumped from 1 to roughly now.
    EXPECT_GT(p101->DernierEvtPoste, plusTard - 1.01);
    EXPECT_EQ(p101->EtatPoste, arret);
}

TEST_F(Scenarios, RegistrationGivesEachAddressItsNumber)
{
    InscriptionBase inscription(connexion);
    const auto premier = inscription.appelle("10.0.0.5");
    const auto second = inscription.appelle("10.0.0.6");
    EXPECT_GT(premier.ISUPERVISION, 0);
    EXPECT_NE(premier.ISUPERVISION, second.ISUPERVISION);
    // Calling again from a known address returns the number already given, so a restarted station
    // keeps its identity.
    EXPECT_EQ(inscription.appelle("10.0.0.5").ISUPERVISION, premier.ISUPERVISION);
    EXPECT_EQ(premier.IPORT, 2001);
    EXPECT_TRUE(premier.CHADDRMAITRE.isEmpty());
    // The master's address is read from the table at each call, so a change made there reaches the
    // station at its next registration.
    connexion.executeImmediat("UPDATE SP_SUPERVISION SET ADRESSE_MAITRE = '10.0.0.100' WHERE ADRESSE = '10.0.0.5'");
    EXPECT_EQ(inscription.appelle("10.0.0.5").CHADDRMAITRE, "10.0.0.100");
}

TEST_F(Scenarios, ACounterThatGoesBackIsAResetAndAnImpossibleJumpIsLeftOut)
{
    QSignalSpy anomalies(&sup, &TDBSupervision2::OnComptageAnormal);
    QSignalSpy cycles(&sup, &TDBSupervision2::OnScenarioTopCycle);
    // The limit on a plausible jump follows from this rate: 1200 an hour is 20 pieces a minute.
    connexion.executeImmediat("UPDATE SP_OF SET CADENCE_GPAO = 1200 WHERE C_OF = 1");
    const auto quantite = [&] {
        return test::litValeur(connexion, "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt();
    };
    // Other tests have already counted on this line, so the first steps are relative to the
    // counters it has now.
    const int compteur = compteurLigne(connexion, 101, 1, "QTE");
    const int compteurCycles = compteurLigne(connexion, 101, 1, "NB_CYCLE");
    const int avant = quantite();
    struct Pas {
        int quantite;  // the controller's counters
        int cycles;
        int ajoute;  // what the order gains
        int resultat;
    };
    // Traced with the last good count: 900000 is refused and compteur + 10 stays the reference, so
    // compteur + 20 adds 10. Then 5 is lower, hence a reset that adds 5, and 12 adds 7. 20012 and
    // 20020 are refused, 20030 confirms them and adds 20030 - 12 = 20018 in one go, and 20034 adds
    // the last 4.
    const Pas pas[] = {
        {compteur + 10, compteurCycles + 5, 10, 0},
        {900000, 450000, 0, 1000},                    // more than a line at 1200/h makes in a minute: left out
        {compteur + 20, compteurCycles + 10, 10, 0},  // counted from the last good report
        {5, 3, 5, 0},                                 // the controller restarted: counting again from zero
        {12, 6, 7, 0},
        // A jump that the next two reports follow on from at a possible pace:
        // the line did make it (unheard meanwhile), so it is counted.
        {20012, 10006, 0, 1000},
        {20020, 10010, 0, 1000},
        {20030, 10015, 20018, 0},
        {20034, 10017, 4, 0},
    };
    int total = avant;
    int msg = 7001;
    for (const Pas& p : pas) {
        plc::TUnScenario cycle;
        cycle.charge(trame(3, 1, msg++, 1));
        cycle.setTopCycle_Qte(static_cast<plc::DoubleMot>(p.quantite));
        cycle.setTopCycle_NbCycle(static_cast<plc::DoubleMot>(p.cycles));
        sup.injecte(cycle.octets(), "127.0.0.2");
        total += p.ajoute;
        EXPECT_EQ(cycles.last().at(2).toInt(), p.resultat) << p.quantite;
        EXPECT_EQ(quantite(), total) << p.quantite;
        // A refused report leaves the line's figures alone, so they are compared only after a
        // report that was counted.
        if (p.resultat == 0) {
            EXPECT_EQ(sup.lignePoste(101)->QteProduite, total) << p.quantite;
        }
    }
    // The line shows the order's total, not the controller's own counter.
    EXPECT_EQ(sup.lignePoste(101)->QteProduite, total);
    // The refusal of 900000, the reset, the two refusals of the large jump and its confirmation
    // make five.
    ASSERT_EQ(anomalies.count(), 5) << qPrintable(anomalies.at(0).at(2).toString());
    EXPECT_TRUE(
        anomalies.at(4).at(2).toString().startsWith("Saut de compteur confirmé par les rapports suivants (OF 1)"));
    // (the bound grows with the seconds between the two reports: not checked to the piece)
    EXPECT_TRUE(anomalies.at(0).at(2).toString().startsWith(
        QStringLiteral("Comptage suspect ignoré (OF 1) : qté 900000 après %1, au plus ").arg(compteur + 10)))
        << qPrintable(anomalies.at(0).at(2).toString());
    EXPECT_EQ(anomalies.at(1).at(2).toString(),
              QStringLiteral("Compteurs de l'automate revenus de %1 à 5 (OF 1) : comptage repris depuis zéro")
                  .arg(compteur + 20));
}

// A terminal's quantity declaration for station 101: the new total and, unless
// null, the total the operator saw.
QByteArray declarationQuantite(quint32 total, std::optional<quint32> base)
{
    plc::TUnScenario s;
    s.setScenario(12);
    s.setCarton_NbPieceTotal(total);
    // The flag tells a base of 0, a total the operator really saw, from a base that was not sent.
    if (base) {
        s.setCarton_BaseDeclaree(*base);
        s.setCarton_BaseConnue(1);
    }
    QByteArray charge(4, '\0');
    qToLittleEndian<qint32>(101, charge.data());
    // The command carries the station as four little-endian bytes, followed by the record filled
    // with zeros to 200 bytes.
    return charge + s.octets().leftJustified(200, '\0');
}

TEST_F(Scenarios, AQuantityDeclarationAddsToTheOrdersTotalWhateverTheControllerCounts)
{
    QSignalSpy journal(&sup, &TDBSupervision2::OnDeclarationEnregistree);
    const auto quantite = [&] {
        return test::litValeur(connexion, "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt();
    };
    const auto cycle = [&](int msg, int compteur) {
        plc::TUnScenario c;
        c.charge(trame(3, 1, msg, 1));
        c.setTopCycle_Qte(static_cast<plc::DoubleMot>(compteur));
        c.setTopCycle_NbCycle(static_cast<plc::DoubleMot>(compteur));
        sup.injecte(c.octets(), "127.0.0.2");
    };
    // The controller restarted: its counter starts again low while the order
    // already holds more.
    connexion.executeImmediat("UPDATE SP_OF SET QTE_REEL = 116 WHERE C_OF = 1");
    // With its counter row gone, the line is measured against the order's total of 116, so a first
    // report of 1 reads as a controller that restarted.
    connexion.executeImmediat("DELETE FROM SP_COMPTEUR_POSTE_OF WHERE N_POSTE = 101");
    cycle(8101, 1);
    cycle(8102, 3);
    const TInfoLigne* l = sup.lignePoste(101);
    ASSERT_EQ(l->QteProduite, quantite());
    EXPECT_EQ(l->CadenceReel, -1);  // the frames carry no rate: unknown, not 0
    ASSERT_GT(l->QteProduite, 3);
    const QString of = test::litValeur(connexion, "SELECT N_OF FROM SP_OF WHERE C_OF = 1").toString().trimmed();

    struct Cas {
        const char* quoi;
        int baseVue;      // the total the operator saw, from the order's total (-1: not sent)
        int cyclesEntre;  // pieces counted between what was seen and the declaration
        int ajout;        // pieces the operator added
        int attendu;      // what the order gains
        const char* reponse;
    };
    // With a base, the order gains the difference between the two totals sent. In the second case
    // the operator saw T and sends T + 10 while four pieces are counted, so the order ends at T +
    // 14. In the fourth, the base is 1000 above the order and the new total is 0: the difference
    // would bring the order to -1000, so it is refused.
    const Cas cas[] = {
        {"ten more", 0, 0, 10, 10, "RESULT_SCEN_OK"},
        {"pieces counted while typing are kept", 0, 4, 10, 10, "RESULT_SCEN_OK"},
        {"a correction downwards", 0, 0, -6, -6, "RESULT_SCEN_OK"},
        {"below zero: refused, nothing written", 1000, 0, -2000000000, 0, "RESULT_SCEN_NOK"},
        {"no base: the total replaces the order's", -1, 0, 7, 7, "RESULT_SCEN_OK"},
    };
    int msg = 8103;
    int compteur = 3;
    for (const Cas& c : cas) {
        const int avant = quantite();
        const int vu = std::max(0, avant + c.baseVue);
        if (c.cyclesEntre > 0) {
            compteur += c.cyclesEntre;
            cycle(msg++, compteur);
        }
        // The total travels as an unsigned number, so it is held at 0 at the lowest.
        const qint64 total = std::max<qint64>(0, static_cast<qint64>(vu) + c.ajout);
        QByteArray nom;
        QByteArray texte;
        const auto base = c.baseVue < 0 ? std::nullopt : std::optional<quint32>(static_cast<quint32>(vu));
        // Without a base, the total sent starts from the order's real quantity, not from the value
        // computed as seen.
        const quint32 envoye = c.baseVue < 0 ? static_cast<quint32>(avant + c.ajout) : static_cast<quint32>(total);
        const qsizetype journalAvant = journal.count();
        sup.CommandeInterface("MODIF_SCENARIO_MANUEL", declarationQuantite(envoye, base),
                              [&](const QByteArray& n, const QByteArray& t) {
                                  nom = n;
                                  texte = t;
                              });
        EXPECT_EQ(nom, c.reponse) << c.quoi << ": " << texte.toStdString();
        EXPECT_EQ(quantite(), avant + c.cyclesEntre + c.attendu) << c.quoi;
        EXPECT_EQ(sup.lignePoste(101)->QteProduite, quantite()) << c.quoi;
        if (nom == "RESULT_SCEN_OK") {
            // Only a gain needs its sign added: a negative number already prints its minus.
            const QString signe = c.attendu > 0 ? QStringLiteral("+") : QString();
            EXPECT_EQ(QString::fromLatin1(texte), QStringLiteral("Pièces : %1%2 enregistrées sur %3 (total %4)")
                                                      .arg(signe)
                                                      .arg(c.attendu)
                                                      .arg(of)
                                                      .arg(quantite()))
                << c.quoi << ": " << QString::fromLatin1(texte).toStdString();
            ASSERT_EQ(journal.count(), journalAvant + 1) << c.quoi;
            // The journal marks a declaration without a base, because it replaces the total
            // instead of adding to it.
            EXPECT_EQ(journal.last().at(2).toString().endsWith(QStringLiteral(" (correction du total)")), c.baseVue < 0)
                << c.quoi;
        } else {
            EXPECT_EQ(journal.count(), journalAvant) << c.quoi;
        }
    }
}

TEST_F(Scenarios, AControllerFrameCannotDateItsEvent)
{
    // The procedure keeps the date it was given where the test can read it back.
    connexion.executeImmediat(
        "CREATE OR ALTER PROCEDURE T_DEBUT_OF (IPOSTE INTEGER, CH VARCHAR(10), CH2 VARCHAR(10), N INTEGER, "
        "DHFORCEE TIMESTAMP, S INTEGER) RETURNS (IRESULT INTEGER) AS BEGIN "
        "RDB$SET_CONTEXT('USER_SESSION', 'DATE_VUE', COALESCE(CAST(DHFORCEE AS VARCHAR(30)), 'aucune')); "
        "IRESULT = 100; SUSPEND; END");
    sup.Procedures["ProcDebutOF"] = "T_DEBUT_OF";
    const auto remise = qScopeGuard([&] { sup.Procedures.remove("ProcDebutOF"); });
    plc::TUnScenario debut;
    debut.charge(trame(28, 2, 8101));
    debut.setDebutOF_CodeOFCodeBarre("OF24002");
    // The frame does carry a date, but the procedure must receive null, which it records as
    // 'aucune'.
    debut.setDebutOF_DateHeureForcee(40000.5);  // 6 July 2009
    sup.injecte(debut.octets(), "127.0.0.2");
    // A USER_SESSION variable belongs to one connection, so it has to be read through the
    // connection that the layer used.
    EXPECT_EQ(
        test::litValeur(connexion, "SELECT RDB$GET_CONTEXT('USER_SESSION', 'DATE_VUE') FROM RDB$DATABASE").toString(),
        "aucune");
}

TEST_F(Scenarios, TwoOrdersOnOneLineAreCountedApart)
{
    // The line's second slot: its own counters, reported in turn with the first's.
    connexion.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 3, CADENCE_GPAO = 1000000 WHERE C_OF IN (1, 3)");
    const auto remise = qScopeGuard([this] {
        connexion.executeImmediat("UPDATE SP_OF SET CADENCE_GPAO = 1200 WHERE C_OF = 1");
        connexion.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 1, CADENCE_GPAO = 900 WHERE C_OF = 3");
    });
    const auto total = [&](int of) {
        return test::litValeur(connexion,
                               QStringLiteral("SELECT COALESCE(QTE_REEL, 0) FROM SP_OF WHERE C_OF = %1").arg(of))
            .toInt();
    };
    const int depart1 = compteurLigne(connexion, 101, 1, "QTE");
    const int cycles1 = compteurLigne(connexion, 101, 1, "NB_CYCLE");
    const int avant1 = total(1);
    const int avant3 = total(3);
    const auto rapport = [&](int of, int qte, int cycles) {
        // The procedure is called directly, without a frame, so the counting by order is tested in
        // the database alone.
        connexion.executeImmediat(QStringLiteral("EXECUTE PROCEDURE SP_SCENARIO_TOP_CYCLE 101, %1, %2, %3, 0, 0, 1")
                                      .arg(of)
                                      .arg(qte)
                                      .arg(cycles));
    };
    // Each report must be measured against the last one of the same order: order 1 goes up by 4
    // and 4, order 3 by 10, 4 and 6. With a single counter for the line, going from one order to
    // the other would look like a reset or a jump.
    rapport(3, avant3 + 10, 5);
    rapport(1, depart1 + 4, cycles1 + 2);
    rapport(3, avant3 + 14, 7);
    rapport(1, depart1 + 8, cycles1 + 4);
    rapport(3, avant3 + 20, 10);
    EXPECT_EQ(total(1), avant1 + 8);
    EXPECT_EQ(total(3), avant3 + 20);
    // The line's counter for order 3 ends on that order's own last report, untouched by those of
    // order 1 in between.
    EXPECT_EQ(compteurLigne(connexion, 101, 3, "QTE"), avant3 + 20);
}

}  // namespace
