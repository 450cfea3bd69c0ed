// The server program against the demo database with simulated controllers.
#include "reseau.h"
#include "serveurdemo.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "simulateur.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include "core/dates.h"
#include "core/win1252.h"
#include "db/schema.h"
#include "infoligne.h"
#include "messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace velt;

namespace {

using test::attend;
using test::contenu;
using test::cycleLigne1;
using test::portLibre;
using test::portTcpLibre;
using test::ServeurDemo;

// The commands are fixed-width fields placed end to end without separators: 4 bytes for an
// integer, 8 for a real, in the machine's byte order. QByteArray copies the bytes, so returning it
// after the parameter is gone is sound.
QByteArray entier(qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray reel(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }

// Two kinds of abuse in turn, a query that would write and a flood of datagrams, after which a
// normal cycle must still be recorded.
TEST(Serveur, HostilePeersAreRefusedAndTheControllersKeepBeingServed)
{
    ServeurDemo demo;
    ASSERT_TRUE(demo.demarreAvecAutomate());
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, demo.portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));
    QByteArray recu;
    // The bytes pile up in recu because a TCP message may arrive in several pieces; the name is
    // searched in all that was received so far.
    const auto attendMessage = [&](const QByteArray& nom) {
        return attend([&] {
            recu += terminal.readAll();
            return recu.contains(nom);
        });
    };
    // A query that would move a generator: refused by the database itself.
    const qint64 generateur = demo.serveur->connexion().generateur("GEN_SP_SUIVI_PRODUCTION", 0);
    // It begins with SELECT yet would write: with the generator at 120 it adds -120 and takes it
    // back to 0, after which keys would be given out twice.
    terminal.write(liaison::MessageTexte(
        "REQ", "SELECT GEN_ID(GEN_SP_SUIVI_PRODUCTION, -GEN_ID(GEN_SP_SUIVI_PRODUCTION, 0)) FROM RDB$DATABASE"));
    ASSERT_TRUE(attendMessage("REQ_ERREUR"));
    // Firebird generators are outside transactions, so a rollback would not undo a move; only
    // comparing the value proves that nothing happened.
    EXPECT_EQ(demo.serveur->connexion().generateur("GEN_SP_SUIVI_PRODUCTION", 0), generateur);

    // A flood from an address that is no controller: one line in the journal.
    QUdpSocket intrus;
    ASSERT_TRUE(intrus.bind(QHostAddress("127.0.0.99"), 0));
    for (int i = 0; i < 3000; ++i) {
        intrus.writeDatagram(QByteArray("CD") + QByteArray(20, '\1'), QHostAddress("127.0.0.1"),
                             demo.serveur->supervision().portLie());
        // Events are run after every 300 datagrams, ten times in all, so that they can be read
        // while the flood goes on instead of piling up unread.
        if (i % 300 == 299) {
            QCoreApplication::processEvents();
        }
    }
    // The controller is still heard and answered meanwhile.
    const plc::TUnScenario cycle = cycleLigne1(40, 20);
    demo.sim.ajouteScenario(0, 1, cycle);
    EXPECT_TRUE(demo.attendJournal("scénario TopCycle : ligne=1(101=Presse 250 T n°1), of=1"))
        << qPrintable(demo.jour());
    // Exactly one line for 3000 datagrams: a repeated stranger must not fill the journal.
    EXPECT_EQ(demo.jour().count("Reception de trame d'un automate inconnu (adr=127.0.0.99"), 1);
}

// MODIF_QUANTITE adds a correction for a team and writes it to the line's registers, while
// MODIF_EQUIPE_MANUEL states what the team made. The row counts at each stage tell which commands
// reached the database.
TEST(Serveur, TeamCorrectionsAreRecordedAndWrittenToTheLine)
{
    ServeurDemo demo;
    ASSERT_TRUE(demo.demarreAvecAutomate());
    auto& s = demo.serveur->supervision();
    const double lundi = versDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    // The replies do not matter here; the journal, the registers and the table are checked
    // instead.
    const auto rien = [](const QByteArray&, const QByteArray&) {};
    // Station 101 is line 1 of the first controller, running order 1.
    ASSERT_TRUE(s.CommandeInterface(
        "MODIF_QUANTITE", entier(101) + entier(1) + entier(2) + entier(1) + entier(30) + reel(lundi) + entier(1),
        rien));
    EXPECT_TRUE(
        demo.attendJournal("Modification de l'équipe n° 1 du 14/12/2026 : poste=1, of=1, carton=2, interm=1, pièce=30, "
                           "modif de la base : result=1"))
        << qPrintable(demo.jour());
    // Registers 470 to 472 from the line's base receive the cartons, intermediates and pieces,
    // here 2, 1 and 30.
    const int b = scenarios::BaseLigneUsine(1, 0);
    // The registers are written over the simulated network, which moves only when it is stepped,
    // hence the loop.
    EXPECT_TRUE(attend([&] {
        demo.reseau->pas();
        const auto& image = demo.sim.automates()[0].image;
        return image.mot(b + 470) == 2 && image.mot(b + 471) == 1 && image.mot(b + 472) == 30;
    }));
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(),
                              "SELECT SUM(PIECES) FROM SP_CORRECTION_EQUIPE WHERE C_OF = 1 AND C_EQUIPE = 1")
                  .toInt(),
              30);

    // The current team (-1): registers only, no database call, result 0.
    ASSERT_TRUE(s.CommandeInterface(
        "MODIF_QUANTITE", entier(101) + entier(1) + entier(0) + entier(0) + entier(5) + reel(lundi) + entier(-1),
        rien));
    EXPECT_TRUE(demo.attendJournal(
        "Modification de l'équipe en cours : poste=1, of=1, carton=0, interm=0, pièce=5, modif de la base : result=0"));
    // Still one row, the one from the first command.
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(), "SELECT COUNT(*) FROM SP_CORRECTION_EQUIPE").toInt(), 1);

    // A team leader's record: team 1 made 500 pieces in 5 cartons.
    const QByteArray manuel = entier(101) + reel(lundi) + entier(1) + entier(1) + entier(500) + entier(5) + entier(2) +
                              entier(250) + reel(1.5) + reel(2.5);
    ASSERT_TRUE(s.CommandeInterface("MODIF_EQUIPE_MANUEL", manuel, rien));
    EXPECT_TRUE(
        demo.attendJournal("Modification de l'équipe n° 1 du 14/12/2026 : poste=101, of=1, qté fab=500, cycle=250, "
                           "carton=5, déchet=2, modif de la base : result=1"))
        << qPrintable(demo.jour());
    // 500 and not 530: the record sets the team's total, taking into account the 30 pieces already
    // corrected, even though it adds a row of its own.
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(),
                              "SELECT SUM(PIECES) FROM SP_CORRECTION_EQUIPE WHERE C_OF = 1 AND C_EQUIPE = 1")
                  .toInt(),
              500);
    // Team 0 calls nothing.
    ASSERT_TRUE(s.CommandeInterface(
        "MODIF_EQUIPE_MANUEL", entier(101) + reel(lundi) + entier(0) + entier(1) + entier(9) + QByteArray(28, '\0'),
        rien));
    EXPECT_TRUE(demo.attendJournal("Modification de l'équipe n° 0 du 14/12/2026 : poste=101, of=1, qté fab=9"));
    // Two rows, one for each of the earlier commands that had a numbered team.
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(), "SELECT COUNT(*) FROM SP_CORRECTION_EQUIPE").toInt(), 2);
}

// Declarations need no password: what they say is checked, and a declaration
// that names another line's order, takes a total below zero or goes beyond what
// a line can make is refused with its reason, journaled, and writes nothing.
TEST(Serveur, HostileDeclarationsAreRefusedAndWriteNothing)
{
    ServeurDemo demo;
    ASSERT_TRUE(demo.demarreAvecAutomate());
    // The commands are given straight to the supervision, without a terminal or its connection in
    // between.
    auto& s = demo.serveur->supervision();
    db::Connexion& c = demo.serveur->connexion();
    const double lundi = versDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    // All the orders' totals in one string, sorted by key so that two readings can be compared; a
    // change to any order shows, not just to the one that was named.
    const auto totaux = [&c] {
        return test::litValeur(c,
                               "SELECT LIST(C_OF || ':' || QTE_REEL || ':' || NB_CARTON_REEL || ':' || REBUT_REEL "
                               "|| ':' || REBUT_MANUEL, ',') FROM (SELECT * FROM SP_OF ORDER BY C_OF)")
            .toString();
    };
    // The reason is a part of the expected reply and not its full text; nom appears only in the
    // trace of a failure.
    struct Cas {
        const char* nom;
        QByteArray commande;
        QByteArray charge;
        const char* raison;
    };
    // Mostly valid declarations from station 101 with one value out of place. Order 5 belongs to
    // another station, and 2147483000 is 647 short of the largest 32-bit integer, so adding it to
    // an existing total could overflow.
    const Cas cas[] = {
        {"another line's finished order", "MODIF_QUANTITE",
         entier(101) + entier(5) + entier(0) + entier(0) + entier(-100000) + reel(lundi) + entier(1),
         "l'OF 5 n'est pas celui du poste 101"},
        {"more pieces than a line makes", "MODIF_QUANTITE",
         entier(101) + entier(1) + entier(0) + entier(0) + entier(2147483000) + reel(lundi) + entier(1),
         "quantités hors limites"},
        {"cartons below zero", "MODIF_QUANTITE",
         entier(101) + entier(1) + entier(-7) + entier(0) + entier(0) + reel(lundi) + entier(1),
         "le total de l'OF deviendrait négatif"},
        {"scrap below zero", "MODIF_REBUT", entier(101) + entier(-5), "le rebut de l'OF deviendrait négatif"},
        {"no cavity", "MODIF_EMPREINTE", entier(101) + entier(-1), "nombre d'empreintes hors limites (-1, de 1 à 4)"},
        {"more cavities than the mould", "MODIF_EMPREINTE", entier(101) + entier(5), "hors limites (5, de 1 à 4)"},
        {"another line's order started", "MODIF_CHANGEMENT_OF",
         entier(101) + entier(5) + QByteArray(2, '\0') + entier(0) + QByteArray(1, '\0'),
         "l'OF 5 n'est pas celui du poste 101"},
        {"a team record on another line's order", "MODIF_EQUIPE_MANUEL",
         entier(101) + reel(lundi) + entier(1) + entier(5) + entier(500) + entier(5) + entier(2) + entier(250) +
             reel(0) + reel(0),
         "l'OF 5 n'est pas celui du poste 101"},
    };
    const QString avant = totaux();
    const int corrections = test::litValeur(c, "SELECT COUNT(*) FROM SP_CORRECTION_EQUIPE").toInt();
    for (const Cas& k : cas) {
        // Puts the name of the case in any failure message of this turn of the loop.
        SCOPED_TRACE(k.nom);
        QByteArray reponse;
        // The call returns true even for a refused declaration: the command was recognised, and
        // the refusal comes through the callback.
        ASSERT_TRUE(s.CommandeInterface(
            k.commande, k.charge, [&reponse](const QByteArray& n, const QByteArray& v) { reponse = n + ' ' + v; }));
        // The word appears twice because the message is named REFUS and its text starts with REFUS
        // and the command.
        EXPECT_TRUE(QString::fromLatin1(reponse).startsWith("REFUS REFUS " + k.commande)) << reponse.toStdString();
        // The reply is in Windows-1252 and the expected reason in UTF-8; without the conversion
        // the accented letters would not match.
        EXPECT_TRUE(depuisWin1252(reponse).contains(QString::fromUtf8(k.raison))) << reponse.toStdString();
        EXPECT_TRUE(demo.attendJournal(QStringLiteral("REFUS ") + QString::fromLatin1(k.commande)));
    }
    EXPECT_EQ(totaux(), avant);
    EXPECT_EQ(test::litValeur(c, "SELECT COUNT(*) FROM SP_CORRECTION_EQUIPE").toInt(), corrections);
    // Within bounds, the same declarations go through.
    QByteArray reponse;
    // 4 is the upper bound of the 1 to 4 range, so it must be accepted where 5 was refused above.
    ASSERT_TRUE(s.CommandeInterface("MODIF_EMPREINTE", entier(101) + entier(4),
                                    [&reponse](const QByteArray& n, const QByteArray&) { reponse = n; }));
    // An accepted declaration gets no reply; an empty name means that no refusal was sent.
    EXPECT_TRUE(reponse.isEmpty());
    EXPECT_TRUE(demo.attendJournal("Modification des empreintes (nouv=4)"));
}

// A split order's part, made an order of its own by the planning's validation,
// is started on its line from a terminal and its cycles are counted on it, not
// on the order it was split from.
TEST(Serveur, ThePartOfASplitOrderIsStartedFromATerminalAndCountedOnItsOwn)
{
    ServeurDemo demo;
    ASSERT_TRUE(demo.demarreAvecAutomate());
    db::Connexion& c = demo.serveur->connexion();
    // An order of the station in state 1, not yet started; the states further down go from 1 to 3
    // when an order starts.
    const int parent =
        test::litValeur(c, "SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 101 AND C_ETAT_OF = 1 ORDER BY DHD_OF")
            .toInt();
    // A query without a row reads as 0, so this stops the test before it works on an order that
    // does not exist.
    ASSERT_GT(parent, 0);
    const int total =
        test::litValeur(c, QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(parent)).toInt();
    // What the board's validation sends for an order split in two.
    const QString planifie = QStringLiteral(
        "EXECUTE PROCEDURE SP_PLANIFIER(%1, 101, '2026-12-21 06:00', '2026-12-21 06:00', '2026-12-21 10:00', "
        "'2026-12-21 10:00', 0, 0, 0, 0, 0, NULL, NULL, 100, 0, 0, %2, %3, %4, %5, %6, 0)");
    // The parent keeps half and the part gets the rest by subtraction, so an odd quantity loses
    // nothing: 101 gives 50 and 51.
    c.executeImmediat(planifie.arg(parent).arg(parent).arg(1).arg(0).arg(0).arg(total / 2));
    // A negative key stands for a part that has no row yet; the procedure gives it a real one,
    // which is looked up next.
    c.executeImmediat(planifie.arg(-7).arg(parent).arg(0).arg(1).arg(-1).arg(total - total / 2));
    // The part is found by its link to the parent and its tag, since its new key is not known
    // here.
    const int partie =
        test::litValeur(
            c, QStringLiteral("SELECT C_OF FROM SP_OF WHERE C_OF_REEL = %1 AND N_OPERATION_GPAO = 'A1'").arg(parent))
            .toInt();
    ASSERT_GT(partie, 0);
    // The operator chooses the part on the line's terminal.
    QByteArray changement = entier(101) + entier(partie) + QByteArray(2, '\0') + entier(partie) + QByteArray(1, '\0');
    QByteArray reponse;
    ASSERT_TRUE(demo.serveur->supervision().CommandeInterface(
        "MODIF_CHANGEMENT_OF", changement, [&reponse](const QByteArray& n, const QByteArray& v) { reponse = n + v; }));
    // An empty reply means that the change was accepted; a refusal would show its text here.
    EXPECT_TRUE(reponse.isEmpty()) << reponse.toStdString();
    // The controller is told which order comes, ends the one it ran and starts it.
    const int base = demo.sim.baseLigne(1);
    ASSERT_TRUE(attend([&] {
        demo.reseau->pas();
        // A register holds 16 bits, so only the low half of the key can be compared: 70000 would
        // be read as 4464.
        return demo.sim.automates().at(0).image.mot(base + 490) == (partie & 0xFFFF);
    })) << qPrintable(demo.jour());
    // The controller starts it, naming it by its number and operation as it knows them.
    plc::TUnScenario debut;
    // Scenario 28 is the start of an order as the controller reports it.
    debut.setScenario(28);
    debut.setLigne(1);
    debut.setMsg(0);
    // The number and the operation are both read from the parent's row, so the frame alone does
    // not tell the part from the parent. The start must still go to the part, which the operator
    // chose before.
    debut.setDebutOF_CodeOFCodeBarre(
        test::litValeur(c, QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(parent)).toString());
    debut.setDebutOF_NumeroOrdre(static_cast<plc::Mot>(
        test::litValeur(c, QStringLiteral("SELECT N_OPERATION FROM SP_OF WHERE C_OF = %1").arg(parent)).toInt()));
    demo.sim.ajouteScenario(0, 1, debut);
    // The state and the quantity made in one string: "3:40" is a started order with 40 pieces.
    const auto etat = [&](int of) {
        return test::litValeur(c,
                               QStringLiteral("SELECT C_ETAT_OF || ':' || QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of))
            .toString();
    };
    // The start must be recorded before the cycle is sent, so that the cycle finds a running
    // order.
    ASSERT_TRUE(attend([&] {
        demo.reseau->pas();
        return etat(partie) == "3:0";
    })) << qPrintable(demo.jour());
    plc::TUnScenario cycle = cycleLigne1(40, 20);
    // From here the frame carries the part's own key.
    cycle.setNumeroOF(static_cast<quint32>(partie));
    demo.sim.ajouteScenario(0, 1, cycle);
    EXPECT_TRUE(attend([&] {
        demo.reseau->pas();
        return etat(partie) == "3:40";
    })) << qPrintable(demo.jour());
    // The parent is neither started nor credited with the 40 pieces.
    EXPECT_EQ(etat(parent), "1:0");
    // The terminal's own start names a part by its key, its order's number being
    // the part's too; the line's list gives the tag.
    EXPECT_EQ(
        test::litValeur(c, QStringLiteral("SELECT CHPARTIE FROM SP_LISTE_OF_SUIVANT(101) WHERE IOF = %1").arg(parent))
            .toString(),
        "");
    // The third part has index 2, which gives the tag A2 as index 1 gave A1; one piece is enough.
    c.executeImmediat(planifie.arg(-8).arg(parent).arg(0).arg(2).arg(-1).arg(1));
    const int troisieme =
        test::litValeur(
            c, QStringLiteral("SELECT C_OF FROM SP_OF WHERE C_OF_REEL = %1 AND N_OPERATION_GPAO = 'A2'").arg(parent))
            .toInt();
    EXPECT_EQ(test::litValeur(
                  c, QStringLiteral("SELECT CHPARTIE FROM SP_LISTE_OF_SUIVANT(101) WHERE IOF = %1").arg(troisieme))
                  .toString(),
              "A2");
    // The # in front marks the text as an order's key and not its number, which the parent and its
    // parts share.
    c.executeImmediat(
        QStringLiteral("EXECUTE PROCEDURE SP_SCENARIO_DEBUT_OF(101, '#%1', '', 0, NULL, 0)").arg(troisieme));
    EXPECT_EQ(etat(troisieme), "3:0");
    EXPECT_EQ(etat(parent), "1:0");
}

// The password is tested first through the server's methods, then through a terminal's connection,
// and the journal is searched after each exchange for what was typed.
TEST(Serveur, TerminalPasswordCheckedAndChangedNeverJournaled)
{
    ServeurDemo demo;
    ASSERT_TRUE(demo.serveur->demarre());
    // The default password until one is stored, kept as a digest from the
    // start: the letters the old form confused with its digits do not pass.
    EXPECT_TRUE(demo.serveur->valideMotDePasse("12345"));
    EXPECT_FALSE(demo.serveur->valideMotDePasse("GHIJK"));
    EXPECT_FALSE(demo.serveur->valideMotDePasse("ghijk"));
    // The prefix P1$ marks the stored digest; it is already there before anyone has changed the
    // password.
    EXPECT_TRUE(test::litValeur(demo.serveur->connexion(), "SELECT MDP FROM SP_MDP WHERE MARQUE = 'VELTDemo'")
                    .toString()
                    .startsWith("P1$"));
    // The method returns the message to show, and an empty text when the change was made.
    EXPECT_EQ(demo.serveur->changeMotDePasse("faux", "Ab7"), "Mot de passe entré incorrect.");
    EXPECT_EQ(demo.serveur->changeMotDePasse("12345", "Ab7"), "");
    // Letter case does not count: the password was set as Ab7 and passes as ab7.
    EXPECT_TRUE(demo.serveur->valideMotDePasse("ab7"));
    EXPECT_FALSE(demo.serveur->valideMotDePasse("12345"));
    const QString stocke =
        test::litValeur(demo.serveur->connexion(), "SELECT MDP FROM SP_MDP WHERE MARQUE = 'VELTDemo'").toString();
    EXPECT_TRUE(stocke.startsWith("P1$"));
    // Searched in capitals, the form that a password made independent of case could have been
    // stored in.
    EXPECT_FALSE(stocke.contains("AB7"));

    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, demo.portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));
    // Sends a password and returns the last byte of the answer, 1 for accepted and 0 for refused.
    // If no answer comes in time the result is empty or something else, and the comparison fails.
    const auto demande = [&](const QByteArray& mdp) {
        // Drops what is still waiting, so that the answer to an earlier request is not taken for
        // this one.
        terminal.readAll();
        terminal.write(liaison::MessageTexte("GET_MDP", mdp));
        QByteArray recu;
        attend([&] {
            recu += terminal.readAll();
            return recu.contains("MDP");
        });
        return recu.right(1);
    };
    EXPECT_EQ(demande("AB7"), QByteArray(1, '\1'));
    EXPECT_EQ(demande("AB8"), QByteArray(1, '\0'));
    EXPECT_TRUE(demo.attendJournal("traitement réussi de la commande 'GET_MDP'"));
    // The refused password must be absent too: it may be a real one with a typing mistake.
    EXPECT_FALSE(demo.jour().contains("AB7"));
    EXPECT_FALSE(demo.jour().contains("AB8"));
    // A malformed request (another separator, a forged line after it): the
    // password stays out of the journal and the line stays one line.
    terminal.write(liaison::MessageTexte("GET_MDP:XY9\r\n01/01/2026 00:00:00 : faux"));
    // The journal keeps the command's name and puts an ellipsis for the rest, which holds both the
    // password and the line break.
    EXPECT_TRUE(demo.attendJournal("'GET_MDP…'"));
    EXPECT_FALSE(demo.jour().contains("XY9"));
    // Written as received, the line break would have started a second line that looks like a true
    // entry with its own date.
    EXPECT_FALSE(demo.jour().contains("\n01/01/2026 00:00:00 : faux"));
    // The journal is the service's own.
    const QFileInfo fichier(
        demo.dossier.filePath("Debug/Debug" + QDate::currentDate().toString("=yyyy-MM-dd") + ".zzz"));
    // The journal must be neither readable nor writable by other users of the machine.
    EXPECT_FALSE(fichier.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther));
}

// The demo database on a Firebird server of the test's own, which it may stop
// and start again; the programs find its password in the environment.
void baseSurServeurPrive(test::ServeurPrive& firebird, const QTemporaryDir& dossier, QString& emplacement)
{
    ASSERT_TRUE(firebird.demarre());
    emplacement = firebird.serveur() + u':' + dossier.filePath("usine.fdb");
    db::ApplicateurSchema applicateur;
    db::Connexion creation;
    ASSERT_TRUE(applicateur.applique(creation, emplacement, "SYSDBA", firebird.motDePasse(),
                                     db::ApplicateurSchema::scripts(test::dossierScripts(), true)))
        << qPrintable(applicateur.erreur());
    qputenv("ISC_PASSWORD", firebird.motDePasse().toUtf8());
}

// The database server is killed, a frame makes the supervision notice, the alarm script runs, and
// after the restart the same frame is finally recorded.
TEST(Serveur, ALostDatabaseIsJournaledAndRecovered)
{
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    // A private server, because stopping the shared one would break the other tests.
    test::ServeurPrive firebird;
    QTemporaryDir dossierBase;
    QString emplacement;
    ASSERT_NO_FATAL_FAILURE(baseSurServeurPrive(firebird, dossierBase, emplacement));
    ServeurDemo demo(emplacement);
    const QString trace = demo.dossier.filePath("alarme.txt");
    {
        // The script appends its arguments to the trace file, so the number of lines tells how
        // often it ran. The block closes the file, so the text is on disk before the server can
        // start it.
        QFile script(demo.dossier.filePath("alarme.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(trace).toUtf8());
        // Without the execute bit the script could not be started as a program.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    ASSERT_TRUE(demo.demarreAvecAutomate()) << qPrintable(demo.jour());
    // Waits until the start-up exchange with the controllers is over, so that the loss comes in
    // normal service.
    ASSERT_TRUE(demo.attendJournal("Adresse du PC envoyée"));

    firebird.tue();
    // The frame is what reveals the loss here: taking it needs the database.
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setNumeroOF(1);
    cycle.setTopCycle_Qte(10);
    cycle.setTopCycle_NbCycle(5);
    demo.sim.ajouteScenario(0, 1, cycle);
    // Result 1 is an attempt that failed, the database server being still down; the hourly test
    // below shows 2 once it is back.
    EXPECT_TRUE(demo.attendJournal("CONNECTION PERDUE => résultat reconnection : 1", 20000)) << qPrintable(demo.jour());
    EXPECT_TRUE(demo.attendJournal("Script exécuté."));
    ASSERT_TRUE(firebird.redemarre());
    // The controller repeats the frame until it is taken: recorded once the database is back.
    EXPECT_TRUE(demo.attendJournal("qté=10, nbcycle=5, cadence=0 (ok=", 30000)) << qPrintable(demo.jour());
    EXPECT_TRUE(attend([&] { return QFile::exists(trace); }));
    EXPECT_TRUE(contenu(trace).startsWith("CONNECTION_PERDUE 1"));
    // The script ran once however many failures the minute saw.
    EXPECT_EQ(contenu(trace).count("CONNECTION_PERDUE"), 1);
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(), "SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt() > 0,
              true);
    // The server is stopped first, as it may still need the password to reconnect.
    demo.serveur->arrete();
    qunsetenv("ISC_PASSWORD");
}

// A database server restarted on a quiet weekend: no frame comes to find out,
// the hourly pass does, and the connection is made again.
TEST(Serveur, TheHourlyPassFindsALostDatabaseWithoutAFrame)
{
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    test::ServeurPrive firebird;
    QTemporaryDir dossierBase;
    QString emplacement;
    ASSERT_NO_FATAL_FAILURE(baseSurServeurPrive(firebird, dossierBase, emplacement));
    // A guard and not a plain call at the end, because a failed ASSERT leaves the test early.
    // Declared before demo, it runs after demo is destroyed.
    const auto motDePasse = qScopeGuard([] { qunsetenv("ISC_PASSWORD"); });
    ServeurDemo demo(emplacement);
    // A Saturday at 10:30; no simulated controller is started, so no frame can reveal the loss.
    HorlogeManuelle horloge(0, versDateTime(QDateTime(QDate(2026, 12, 19), QTime(10, 30))));
    demo.serveur->setHorloge(&horloge);
    ASSERT_TRUE(demo.serveur->demarre()) << qPrintable(demo.jour());
    // A first pass at 10:30, while the database is still there, so that the next hour's work is
    // due at 11:00 and not before.
    demo.serveur->passes().passeMinute(true);

    firebird.tue();
    ASSERT_TRUE(firebird.redemarre());
    // The database server is back, but the connection opened before the kill does not survive it
    // and has to be made again.
    EXPECT_FALSE(demo.serveur->connexion().vivante());
    // The same hour: nothing is tried.
    horloge.regle(versDateTime(QDateTime(QDate(2026, 12, 19), QTime(10, 45))));
    demo.serveur->passes().passeMinute();
    EXPECT_FALSE(demo.jour().contains("CONNECTION PERDUE"));
    // The hour changes from 10 to 11, which makes the hourly work due and with it the check of the
    // connection.
    horloge.regle(versDateTime(QDateTime(QDate(2026, 12, 19), QTime(11, 0))));
    demo.serveur->passes().passeMinute();
    // Result 2 is a successful reconnection, since the connection is alive again just after.
    EXPECT_TRUE(demo.jour().contains("CONNECTION PERDUE => résultat reconnection : 2")) << qPrintable(demo.jour());
    EXPECT_TRUE(demo.serveur->connexion().vivante());
    EXPECT_TRUE(demo.jour().contains("Gestion calcul taux rendement : changement="));
    demo.serveur->arrete();
}

// Builds the server, its settings and the simulated controllers by hand instead of through
// ServeurDemo, and follows one frame from the start to the journal, then the farewell to the
// terminal.
TEST(Serveur, StartsRecordsAFrameAndSaysGoodbye)
{
    test::BaseTemporaire base;
    QTemporaryDir profil;
    // Sends the user's settings to a temporary folder. It has to come before the parameters are
    // opened, or the test would read those of the account it runs under.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
    // Ports found free at run time, so the test does not collide with a running server.
    const quint16 portAutomates = portLibre("127.0.0.2");
    const quint16 portInterface = portTcpLibre();
    test::ecritReglagesServeur(profil.path(), base.emplacement(), portAutomates, portInterface);
    TParametres parametres;
    parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
    QTemporaryDir dossier;
    serveur::ServeurSuivi serveur(parametres, {}, dossier.filePath("Debug"));
    ASSERT_TRUE(serveur.demarre());
    ASSERT_TRUE(serveur.supervision().enCours());
    // No start script written by the site: nothing to run, and no error said.
    const QString journal = dossier.filePath("Debug/Debug" + QDate::currentDate().toString("=yyyy-MM-dd") + ".zzz");
    EXPECT_TRUE(attend([&] { return contenu(journal).contains(QStringLiteral("Pas de sript de démarrage")); }));
    EXPECT_FALSE(contenu(journal).contains(QStringLiteral("non lancé")));

    simulateur::Simulateur sim({});
    // The demo plant's three controllers.
    for (const char* a : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        sim.ajouteAutomate(QHostAddress(a), 5);
    }
    const plc::TUnScenario cycle = cycleLigne1(40, 20);
    sim.ajouteScenario(0, 1, cycle);
    simulateur::SimulateurReseau reseau(sim, HorlogeSysteme(), portAutomates);
    // The server's port can only be asked for after demarre(), when it is bound.
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur.supervision().portLie());
    // ouvre() returns an error text, and an empty one means that it succeeded.
    ASSERT_EQ(reseau.ouvre(), QString());
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));

    const QString jour = dossier.filePath("Debug/Debug" + QDate::currentDate().toString("=yyyy-MM-dd") + ".zzz");
    // Two conditions together: the simulator has nothing left to send, and the journal shows what
    // the server understood of it.
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        return sim.termine() && contenu(jour).contains(
                                    "scénario TopCycle : ligne=1(101=Presse 250 T n°1), of=1, msg=1, "
                                    "qté=40, nbcycle=20, cadence=0 (ok=0, ");
    })) << qPrintable(contenu(jour));
    // Every controller was told where the server listens: on loopback, loopback.
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        return std::all_of(sim.automates().begin(), sim.automates().end(), [&](const auto& a) {
            return a.image.registre(6) == serveur.supervision().portLie() && a.image.registre(2) == 127 &&
                   a.image.registre(3) == 0 && a.image.registre(4) == 0 && a.image.registre(5) == 1;
        });
    }));
    EXPECT_TRUE(contenu(jour).contains("Connexion local : " + base.emplacement()));
    EXPECT_TRUE(contenu(jour).contains("Interface '127.0.0.1' : connexion"));

    // What the terminal already received is kept, and the farewell is added to it below.
    QByteArray recu = terminal.readAll();
    serveur.arrete();
    // The farewell is still on its way when arrete() returns, so the terminal goes on reading
    // until it arrives.
    EXPECT_TRUE(attend([&] {
        recu += terminal.readAll();
        return recu.contains("DECONNEXION");
    }));
    EXPECT_TRUE(contenu(jour).contains("Arrêt : "));
}

// A failure of the database in the middle of the start must end up in the journal with its cause,
// and leave a server that runs but has no link to the controllers.
TEST(Serveur, ARegistrationThatFailsIsJournaledAndTheServerKeepsRunningWithoutLink)
{
    ServeurDemo demo;
    {
        db::Connexion connexion;
        connexion.ouvre(demo.base.parametres());
        // The replacement keeps the parameters and the results, so the call itself stays valid and
        // fails only when executed, on the division by zero. The block ends this connection before
        // the server starts.
        connexion.executeImmediat(
            "ALTER PROCEDURE SP_SUPERVISON_PC (CHADDR VARCHAR(15)) RETURNS (IPORT INTEGER, IETAT INTEGER, "
            "ISUPERVISION INTEGER, CHADDRMAITRE VARCHAR(15)) AS BEGIN IPORT = 1 / 0; SUSPEND; END");
    }
    // Starting still succeeds; it is enCours() that tells that the link is not up.
    ASSERT_TRUE(demo.serveur->demarre());
    EXPECT_FALSE(demo.serveur->supervision().enCours());
    const QString jour = demo.jour();
    EXPECT_TRUE(jour.contains("Erreur dans InitPC : ")) << qPrintable(jour);
    EXPECT_TRUE(jour.contains("divide by zero")) << qPrintable(jour);
    // The connection to the controllers must not even be attempted after the failed registration.
    EXPECT_FALSE(jour.contains("Debut connexion ..."));
}

TEST(Serveur, TheLastArchivingIsReadAsADate)
{
    test::BaseTemporaire base;
    db::Connexion connexion;
    connexion.ouvre(base.parametres());
    // An empty table gives an invalid date, which callers have to test before using it.
    EXPECT_FALSE(serveur::ServeurSuivi::LitDernierArchivage(connexion).isValid());  // never archived
    // The two dates differ on purpose: the result must be the day the archiving ran, 2 November,
    // and not the archived month, October.
    connexion.executeImmediat(
        "INSERT INTO SP_ARCHIVAGE (C_ARCHIVAGE, DH_ARCHIVAGE, MOIS) VALUES (1, '2026-11-02 00:01:00', '2026-10-01')");
    EXPECT_EQ(serveur::ServeurSuivi::LitDernierArchivage(connexion), QDate(2026, 11, 2));
}

// Runs the real program as a child process, because handling a signal and returning an exit code
// cannot be seen on a server object inside the test.
TEST(Serveur, TheProgramStopsCleanlyOnSigterm)
{
    // The variable must name the build folder; left unset, the path would start at /bin.
    const QString programme = qEnvironmentVariable("VELT_BUILD_DIR") + "/bin/velt-server";
    test::BaseTemporaire base;
    QTemporaryDir profil;
    const quint16 portInterface = portTcpLibre();
    test::ecritReglagesServeur(profil.path(), base.emplacement(), portLibre("127.0.0.2"), portInterface);
    QProcess serveur;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child reads its settings from this folder. QSettings::setPath, used in the test above,
    // acts only within its own process.
    env.insert("XDG_CONFIG_HOME", profil.path());
    // Qt's offscreen platform lets the program start on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELT_GUARD_SCOPE", "test-sigterm");
    serveur.setProcessEnvironment(env);
    serveur.start(programme, {});
    ASSERT_TRUE(serveur.waitForStarted());
    QByteArray sortie;
    // The message shows that the start has got as far as listening to the database; a signal sent
    // earlier would test an interrupted start.
    ASSERT_TRUE(attend(
        [&] {
            sortie += serveur.readAllStandardOutput();
            return sortie.contains("Ecoute des évênements de la base");
        },
        30000))
        << sortie.constData() << serveur.readAllStandardError().constData();
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));
    // The first bytes prove that the server has accepted this terminal; connected alone could mean
    // that it is still waiting in the system's queue.
    ASSERT_TRUE(attend([&] { return terminal.bytesAvailable() > 0; }));
    terminal.readAll();
    ::kill(static_cast<pid_t>(serveur.processId()), SIGTERM);
    QByteArray recu;
    // The terminal is read while waiting, so the farewell is collected even if the program ends
    // right after sending it.
    ASSERT_TRUE(attend(
        [&] {
            recu += terminal.readAll();
            return serveur.state() == QProcess::NotRunning;
        },
        15000));
    // Without a handler SIGTERM would kill the process; code 0 comes from a normal return.
    EXPECT_EQ(serveur.exitCode(), 0);
    // Takes the last bytes, which may have arrived between the final read in the loop and the end
    // of the process.
    recu += terminal.readAll();
    EXPECT_TRUE(recu.contains("DECONNEXION"));
    EXPECT_TRUE(QString::fromUtf8(serveur.readAllStandardOutput() + sortie).contains("Ecoute des évênements"));
}

}  // namespace
