// The planning client's session module with real stations: two sessions on one
// database through the tests' Firebird server, a station killed while holding
// the planning lock, events reaching the right station.
#include "core/horloge.h"
#include "dm5.h"
#include "settings/parametres.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::planning;

namespace {

// Stands in for the session's user interface so that no test waits for a person: messages are kept
// in the order they arrive, beeps are counted, and the request for a login is answered false.
class InterfaceTest : public db::InterfaceSession {
public:
    void message(const QString& texte) override { messages.append(texte); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
    void bip() override { ++bips; }
    QStringList messages;
    int bips = 0;
};

// One station on its own: settings, interface and session module. The module is built with
// references to the first two, and members are built in declaration order and destroyed in
// reverse, so dm has to stay last.
struct Station {
    Station(const QString& nom, Horloge& horloge) : dm(parametres, interface, horloge)
    {
        // The user's name takes the last letter of the station's: POSTE-A gives utilisateur-A, the
        // pair that the refusal texts are compared with further down.
        dm.setIdentite(nom, QStringLiteral("utilisateur-") + nom.right(1));
    }
    TParametres parametres;
    InterfaceTest interface;
    Tdm5 dm;
};

// A demo database reached through the loopback server, shared by two stations.
class DeuxPostes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once with both stations still null, and gtest calls TearDown all
        // the same; that is why TearDown tests the two pointers.
        if (test::serveurTest().isEmpty()) {
            GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
        }
        // QSettings::setPath has no effect on settings objects that already exist, so the
        // redirection to the temporary profile comes before the stations are made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        base = std::make_unique<test::BaseTemporaire>(true);
        acces.emplacement = test::serveurTest() + u':' + base->emplacement();
        acces.motDePasse = test::motDePasseServeurTest();
        // The test's own connection, apart from the two sessions: it reads what they have
        // committed and makes changes as a third party would.
        admin.ouvre(acces);
        // A lock not confirmed for 2 seconds is free (its holder confirms it every 0.67 s).
        admin.executeImmediat("UPDATE SP_PARAMETRE_PLANNING SET DELAI_VERROU = 2");
        a = std::make_unique<Station>(QStringLiteral("POSTE-A"), horloge);
        b = std::make_unique<Station>(QStringLiteral("POSTE-B"), horloge);
        ASSERT_TRUE(a->dm.cree(&acces, {})) << a->interface.messages.join('|').toStdString();
        ASSERT_TRUE(b->dm.cree(&acces, {}));
    }
    void TearDown() override
    {
        if (a) {
            a->dm.ferme();
        }
        if (b) {
            b->dm.ferme();
        }
    }
    QVariant lit(const QString& sql) { return test::litValeur(admin, sql); }

    QTemporaryDir profil;
    // Declared before the stations and admin, therefore destroyed after them: the temporary
    // database outlives the connections opened on it.
    std::unique_ptr<test::BaseTemporaire> base;
    db::ParametresConnexion acces;
    // Both stations share this clock and no test of the fixture moves it. The lock delays seen
    // here pass in real time, which is why the waits are given in real milliseconds.
    HorlogeManuelle horloge;
    std::unique_ptr<Station> a;
    std::unique_ptr<Station> b;
    db::Connexion admin;
};

TEST_F(DeuxPostes, EachStationIsRegisteredWithItsOwnNumber)
{
    EXPECT_GT(a->dm.numeroPoste(), 0);
    EXPECT_NE(a->dm.numeroPoste(), b->dm.numeroPoste());
    EXPECT_EQ(lit("SELECT CONNECTE FROM SP_POSTE_LOGICIEL WHERE NOM_POSTE = 'POSTE-A'").toInt(), 1);
    EXPECT_EQ(a->dm.utilisateur(), QStringLiteral("SYSDBA"));
    EXPECT_DOUBLE_EQ(a->dm.coefficientCadence(), 85.0);
    EXPECT_TRUE(a->dm.nomsEvenements().contains(QStringLiteral("SP_FERMER_PLANNING_%1").arg(a->dm.numeroPoste())));
    EXPECT_TRUE(a->dm.nomsEvenements().contains(QStringLiteral("SP_PLANNIFICATION_11")));
    // The reference windows' tables (groups, tool states and operations among them) are heard too.
    for (const char* table : {"SP_GROUPE", "SP_ETAT_OUTIL", "SP_OPERATION", "SP_SOUS_TRAITANT", "SP_MATIERE"}) {
        EXPECT_TRUE(a->dm.nomsEvenements().contains(QString::fromLatin1(table))) << table;
    }
    // The total is checked as well as a few names, so an event added to or lost from the list
    // fails here even when the names above are still present.
    EXPECT_EQ(a->dm.nomsEvenements().size(), 18 + 1 + 11);
    // TearDown closes this station a second time, so ferme() has to accept a session that is
    // already closed.
    a->dm.ferme();
    EXPECT_EQ(lit("SELECT CONNECTE FROM SP_POSTE_LOGICIEL WHERE NOM_POSTE = 'POSTE-A'").toInt(), 0);
}

// Follows the lock from A to B: granted, refused to the other with a message and one beep, kept
// when its holder asks again, released, then taken by B, which makes A the refused one.
TEST_F(DeuxPostes, TheSecondStationIsRefusedUntilTheFirstReleases)
{
    a->dm.setAtelierCourant(1);
    b->dm.setAtelierCourant(1);
    ASSERT_TRUE(a->dm.VerrouPlanning(ModeVerrou::Demande, true, 12));
    EXPECT_TRUE(a->dm.texteVerrou(true).isEmpty());  // its own lock is not announced
    EXPECT_FALSE(b->dm.VerrouPlanning(ModeVerrou::Demande, true, 4));
    ASSERT_EQ(b->interface.messages.size(), 1);
    EXPECT_EQ(b->interface.messages[0],
              QStringLiteral("Impossible de planifier : un autre poste planifi déja (POSTE-A (utilisateur-A))"));
    EXPECT_EQ(b->interface.bips, 1);
    EXPECT_EQ(b->dm.texteVerrou(true), QStringLiteral("Planification sur le poste POSTE-A (utilisateur-A)"));
    EXPECT_TRUE(b->dm.texteVerrou(false).isEmpty());
    EXPECT_TRUE(a->dm.VerrouPlanning(ModeVerrou::Demande, false, 12));  // asking again keeps it
    // The number passed with the request is stored with the lock. It is still A's 12, so B's
    // refused request with 4 wrote nothing over it.
    EXPECT_EQ(lit("SELECT TRACE FROM SP_VERROU_PLANNING").toInt(), 12);

    EXPECT_FALSE(b->dm.VerrouPlanning(ModeVerrou::Interrogation, false, occasion::kInterrogationAlerte));
    a->dm.VerrouPlanning(ModeVerrou::Liberation, false, 12);
    EXPECT_TRUE(b->dm.VerrouPlanning(ModeVerrou::Interrogation, false, occasion::kInterrogationAlerte));
    EXPECT_TRUE(b->dm.VerrouPlanning(ModeVerrou::Demande, true, 4));
    EXPECT_EQ(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").toString(), "POSTE-B");
    EXPECT_FALSE(a->dm.VerrouPlanning(ModeVerrou::Demande, false, 1));
}

// The holder runs in a process of its own, because a killed process runs no destructor and sends
// no release: what frees the lock is the lack of confirmations, not a goodbye.
TEST_F(DeuxPostes, AKilledStationNeverKeepsTheLock)
{
    QProcess aide;
    aide.start(qEnvironmentVariable("VELT_BUILD_DIR") + "/bin/planning_verrou_aide",
               {acces.emplacement, acces.motDePasse, "POSTE-MORT"});
    ASSERT_TRUE(aide.waitForStarted());
    // The wait also ends when the helper exits early, so a failed start does not cost the whole 20
    // seconds. The state check that follows tells the two outcomes apart and shows the helper's
    // error output.
    ASSERT_TRUE(test::attend(
        [&] { return aide.readAllStandardOutput().contains("TENU") || aide.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(aide.state(), QProcess::Running) << aide.readAllStandardError().toStdString();
    // B works on workshop 2 while the helper took the lock for workshop 1, and B is refused all
    // the same: one lock covers the planning of both workshops.
    b->dm.setAtelierCourant(2);
    EXPECT_FALSE(b->dm.VerrouPlanning(ModeVerrou::Demande, false, 1));  // alive: refused
    EXPECT_EQ(b->dm.etatVerrou().posteTenant, QStringLiteral("POSTE-MORT"));

    // Alive, it keeps confirming its lock: still refused after twice the delay.
    test::attend([] { return false; }, 4000);
    EXPECT_FALSE(b->dm.VerrouPlanning(ModeVerrou::Demande, false, 1));

    aide.kill();  // SIGKILL: no release, no goodbye
    // The process must be gone before the stopwatch starts. With a 2 s delay and a confirmation
    // about every 0.67 s, the lock then frees between about 1.3 and 2 s later, well under the 5 s
    // limit.
    aide.waitForFinished();
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_TRUE(test::attend([&] { return b->dm.VerrouPlanning(ModeVerrou::Demande, false, 1); }, 20000));
    EXPECT_LT(chrono.elapsed(), 5000);  // within the delay (2 s) and a confirmation
    EXPECT_EQ(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").toString(), "POSTE-B");
}

TEST_F(DeuxPostes, ARequestMeetingAnotherInProgressIsRefusedNotKeptWaiting)
{
    // Another station's request holds the lock row in its transaction.
    db::Transaction autre(admin);
    db::Requete q(autre, "SELECT ID FROM SP_VERROU_PLANNING WHERE ID = 1 WITH LOCK");
    q.execute();
    // Firebird locks the row of a WITH LOCK query as it is fetched, so executing the query without
    // this fetch would not yet block the station.
    q.suivant();
    QElapsedTimer chrono;
    chrono.start();
    a->dm.setAtelierCourant(1);
    EXPECT_FALSE(a->dm.VerrouPlanning(ModeVerrou::Demande, true, 1));
    EXPECT_LT(chrono.elapsed(), 2000);
    EXPECT_EQ(a->interface.messages.value(0),
              QStringLiteral("Impossible de planifier : un autre poste planifi déja (un autre poste)"));
    // A question meanwhile is answered from what is committed.
    EXPECT_TRUE(b->dm.VerrouPlanning(ModeVerrou::Interrogation, false, occasion::kInterrogationAlerte));
    // The rollback frees the row, and the same request from A then succeeds: the refusal came from
    // the other transaction alone.
    autre.annule();
    EXPECT_TRUE(a->dm.VerrouPlanning(ModeVerrou::Demande, true, 1));
}

TEST_F(DeuxPostes, AForcedCloseEventEndsTheNamedStationOnly)
{
    a->dm.enregistreEvenements();
    b->dm.enregistreEvenements();
    QSignalSpy fermeA(&a->dm, &Tdm5::fermetureForcee);
    QSignalSpy fermeB(&b->dm, &Tdm5::fermetureForcee);
    QSignalSpy fenetresB(&b->dm, &Tdm5::evenementFenetres);
    // An event posted before a station listens would be missed, so both must be ready before the
    // first one is posted.
    ASSERT_TRUE(test::attend([&] { return a->dm.evenementsPrets() && b->dm.evenementsPrets(); }));
    admin.executeImmediat(QStringLiteral("EXECUTE PROCEDURE SP_FERMER_PLANNING(%1)").arg(a->dm.numeroPoste()));
    ASSERT_TRUE(test::attend([&] { return fermeA.count() == 1; }));
    // An event that was posted later reaches B, so B had its chance at the first.
    admin.executeImmediat("UPDATE SP_ATELIER SET LIB_ATELIER = LIB_ATELIER WHERE C_ATELIER = 1");
    ASSERT_TRUE(test::attend([&] { return fenetresB.count() >= 1; }));
    EXPECT_EQ(fermeB.count(), 0);
    EXPECT_EQ(fenetresB.at(0).at(0).toString(), QStringLiteral("SP_ATELIER"));

    // NULL in place of a station number addresses both stations: B receives its first forced close
    // and A, still listening, its second.
    admin.executeImmediat("EXECUTE PROCEDURE SP_FERMER_PLANNING(NULL)");
    EXPECT_TRUE(test::attend([&] { return fermeB.count() == 1 && fermeA.count() == 2; }));
}

TEST_F(DeuxPostes, RightsAndTheirChangesReachTheSession)
{
    a->dm.enregistreEvenements();
    QSignalSpy relus(&a->dm, &Tdm5::droitsRelus);
    ASSERT_TRUE(test::attend([&] { return a->dm.evenementsPrets(); }));
    EXPECT_EQ(a->dm.Droits("FormOFs"), 31);
    // Unknown keys are asked once, then answered from the list.
    EXPECT_EQ(a->dm.Droits("FormInconnue"), 31);  // the user's "*" row
    admin.executeImmediat("DELETE FROM SP_DROITS WHERE UTILISATEUR = 'SYSDBA' AND FENETRE = '*'");
    // The row is already gone from the database, but the answer still comes from the list in
    // memory; it changes once the event has made the session read its rights again.
    EXPECT_EQ(a->dm.Droits("FormInconnue"), 31);
    EXPECT_TRUE(test::attend([&] { return relus.count() >= 1; }));
    EXPECT_EQ(a->dm.Droits("FormAutreInconnue"), 0);  // nothing left to grant it
    admin.executeImmediat("INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('SYSDBA', 'FormAtelier', 33)");
    ASSERT_TRUE(test::attend([&] { return relus.count() >= 2; }));
    // The stored 33 (32 + 1) comes back as 37: the session adds the bit worth 4 to what the table
    // holds.
    EXPECT_EQ(a->dm.Droits("FormAtelier"), 33 | 4);
    EXPECT_TRUE(a->dm.peutUtiliser("FormAtelier"));
    EXPECT_TRUE(a->dm.peutModifier("FormAtelier"));
    EXPECT_FALSE(a->dm.peutImprimer("FormAtelier"));
}

// The echo of one's own validation, on the injected clock.
TEST(Dm5Evenements, OwnValidationEchoIsIgnoredForFiveSeconds)
{
    TParametres parametres;
    InterfaceTest interface;
    HorlogeManuelle horloge;
    Tdm5 dm(parametres, interface, horloge);
    QSignalSpy recharge(&dm, &Tdm5::rechargePlanning);
    dm.marqueValidation();
    // 4 seconds after the validation both alerts are taken for its echo; the 2 more seconds below
    // make 6, past the limit of five, and the same alerts then ask for a reload.
    horloge.avance(4000);
    dm.alerte("SP_PLANNIFICATION_3");
    dm.alerte("SP_PLANNIFICATION");
    EXPECT_EQ(recharge.count(), 0);
    horloge.avance(2000);
    dm.alerte("SP_PLANNIFICATION_3");
    dm.alerte("SP_PLANNIFICATION");
    dm.alerte("SP_PLANNIFICATION_X");
    ASSERT_EQ(recharge.count(), 3);
    // The number after the last underscore is passed on: 3 for _3, 0 when there is no suffix, and
    // -1 for a suffix such as X that is not a number.
    EXPECT_EQ(recharge.at(0).at(0).toInt(), 3);
    EXPECT_EQ(recharge.at(1).at(0).toInt(), 0);
    EXPECT_EQ(recharge.at(2).at(0).toInt(), -1);
    QSignalSpy fermeture(&dm, &Tdm5::fermetureForcee);
    // A backup alert forces the close too, while a close addressed to number 999 is ignored, so
    // the count stops at one.
    dm.alerte("SP_SAUVEGARDE");
    dm.alerte("SP_FERMER_PLANNING_999");  // another station's
    EXPECT_EQ(fermeture.count(), 1);
}

TEST(Dm5Connexion, AnUnreachableDatabaseEndsTheStartCleanly)
{
    QTemporaryDir dossier;
    TParametres parametres;
    InterfaceTest interface;
    HorlogeManuelle horloge;
    Tdm5 dm(parametres, interface, horloge);
    db::ParametresConnexion p;
    p.emplacement = dossier.filePath("absente/base.fdb");
    QStringList etats;
    EXPECT_FALSE(dm.cree(&p, [&](const QString& e) { etats.append(e); }));
    EXPECT_FALSE(dm.Connecte());
    EXPECT_FALSE(interface.messages.isEmpty());
    EXPECT_TRUE(interface.messages.first().startsWith("[bdd04]")) << interface.messages.first().toStdString();
    EXPECT_TRUE(etats.contains("Connection base de données ..."));
    EXPECT_FALSE(dm.VerrouPlanning(ModeVerrou::Demande, true, 1));
    // Closing after a failed start has to work as well: there is no connection to give back here.
    dm.ferme();
}

}  // namespace
