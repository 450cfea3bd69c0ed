// The maintenance run on the demo database: the weekday's backup and the
// reports, the files of a week, a restore on its weekday, a restore that
// fails, and what the controllers sent meanwhile.
#include "serveurdemo.h"

#include "core/dates.h"
#include "db/schema.h"
#include "infoligne.h"
#include "passesperiodiques.h"
#include "sauverestaure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velt;

namespace {

using test::attend;

// Gives a moment of December 2026. The 14th is a Monday, and the file names and restore weekdays
// expected below all follow from that.
QDateTime Le(int jour, int heure, int minute = 0) { return {QDate(2026, 12, jour), QTime(heure, minute)}; }

// SetUp() only installs the clock and the hook; nothing runs until a test calls demarre(), which
// leaves room to write parameters first. A test then sets pendantEtape if it must act in the
// middle of a run, and calls run(), which returns the result code.
struct Sauvegarde : ::testing::Test {
    test::ServeurDemo demo;
    // Monday 14 December at 5:01, until a test moves it; a run at this time writes
    // Sauve-lundi.gbk.
    HorlogeManuelle horloge{1000, versDateTime(Le(14, 5, 1))};
    // Called with the step number each time the run signals a step; left empty, it does nothing.
    std::function<void(int)> pendantEtape;

    void SetUp() override
    {
        demo.serveur->setHorloge(&horloge);
        // The hook is handed the form that does the run: waits of zero keep the tests short, and
        // the form must follow the same manual clock as the server.
        demo.serveur->avantSauvegarde = [this](serveur::TFormSauveRestaure& r) {
            r.DelaiEtapeMs = 0;
            r.DelaiAvantRestaurationMs = 0;
            r.DelaiNouvelleTentativeMs = 0;
            r.DelaiDerniereTentativeMs = 0;
            r.setHorloge(&horloge);
            // The lambda looks at pendantEtape when the step fires, not when it connects, so a
            // test may set it at any time before run().
            QObject::connect(&r, &serveur::TFormSauveRestaure::etape, [this](int etape, const QString&) {
                if (pendantEtape) {
                    pendantEtape(etape);
                }
            });
        };
    }
    void demarre()
    {
        // ASSERT_TRUE can only be used in a function that returns void; run() returns a result and
        // therefore uses EXPECT_TRUE.
        ASSERT_TRUE(demo.demarreAvecAutomate());
        // With the periodic passes stopped, no timer starts work behind the test's back; a test
        // that needs a pass calls it itself.
        demo.serveur->passes().arrete();
    }
    // One run to its end; its result.
    int run()
    {
        demo.serveur->lanceSauvegarde();
        // The simulated network has to be stepped while waiting, so the controllers go on talking
        // to the server during the run. The limit is two minutes.
        EXPECT_TRUE(attend(
            [&] {
                demo.reseau->pas();
                return !demo.serveur->sauvegardeEnCours();
            },
            120000));
        QCoreApplication::processEvents();  // the end is handed over through the event loop
        return demo.serveur->resultatSauvegarde();
    }
    QString dossier() const { return demo.serveur->dossierScripts(); }
    QVariant lit(const QString& sql) { return test::litValeur(demo.serveur->connexion(), sql); }
    // The press counts a cycle; true once the server recorded it.
    bool cycle(quint32 quantite)
    {
        // The second figure is the number of cycles, at two pieces each with the remainder
        // dropped: cycle(24) reports 12 cycles, cycle(15) reports 7.
        demo.sim.ajouteScenario(0, 1, test::cycleLigne1(quantite, quantite / 2));
        return attend([&] {
            demo.reseau->pas();
            const auto* l = demo.serveur->supervision().lignePoste(101);
            // The quantity is a running total and not an increment: cycle(24) followed by
            // cycle(60) ends at 60, not 84. The line may not be known yet, hence the null check.
            return l != nullptr && l->QteProduite == static_cast<int>(quantite);
        });
    }
};

// The cycle is sent in the middle of the run, seen to be held back, then expected in the database
// once the run is over, which shows that blocking delays a frame without losing it.
TEST_F(Sauvegarde, ARunBacksUpIntoTheWeekdaysFileWritesItsReportsAndKeepsWhatTheControllersSent)
{
    demarre();
    // A cycle reported while the run holds processing back.
    bool envoye = false;
    pendantEtape = [&](int etape) {
        // The flag makes the step act once, and is checked after the run so that the expectations
        // inside cannot be skipped unnoticed.
        if (etape == 3 && !envoye) {
            envoye = true;
            // The marker file exists while the run lasts; its absence is checked again after the
            // end.
            EXPECT_TRUE(QFile::exists(QDir(dossier()).filePath(".backup")));
            EXPECT_TRUE(demo.serveur->supervision().BlocageTraitement());
            // Sent, and reaching a server that holds it back, not yet taken.
            const quint64 ignorees = demo.serveur->supervision().ignoreesBlocage();
            demo.sim.ajouteScenario(0, 1, test::cycleLigne1(40, 20));
            // Waiting for the counter to rise proves that a frame arrived and was held back;
            // without it the run could finish before the frame was even sent.
            EXPECT_TRUE(attend([&] {
                demo.reseau->pas();
                return demo.serveur->supervision().ignoreesBlocage() > ignorees;
            }));
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(envoye);
    // The name comes from the weekday of the manual clock, not from the machine's date.
    const QString fichier = QDir(dossier()).filePath("Sauve-lundi.gbk");
    // A floor on the size, so that an empty or barely started file does not pass for a backup.
    EXPECT_GT(QFileInfo(fichier).size(), 100000);
    // The copy and its report (the password digests are in it) for the service's user and group only.
    for (const QString& f : {fichier, QDir(dossier()).filePath("envoimail.xxx")}) {
        // Keeps only the read and write bits for others and expects none of them to be set.
        EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions())
            << f.toStdString();
    }
    // The short report, placed beside the backup. The detailed one, with the statistics, goes to
    // the Debug folder and is read further down.
    const QString resume = test::contenu(QDir(dossier()).filePath("envoimail.xxx"));
    EXPECT_TRUE(resume.startsWith("Dernier démarrage supervision : ")) << resume.toStdString();
    EXPECT_TRUE(resume.contains("DEBUT sauvegarde : 14/12/2026 05:01:00"));
    EXPECT_TRUE(resume.contains("Sauvegarde de la base terminée (durée="));
    // This test sets neither JourRestauration nor QueSauvegarde, so the run stops after the
    // backup.
    EXPECT_TRUE(resume.contains("Restauration désactivée"));
    EXPECT_TRUE(resume.contains("FIN sauvegarde : "));
    const QString complet = test::contenu(demo.dossier.filePath("Debug/backup_restaure.zzz"));
    EXPECT_TRUE(complet.contains("Base connectée : nombre de connexion="));
    EXPECT_TRUE(complet.contains("   * [stat] "));
    EXPECT_TRUE(complet.contains("Sweep inutile : oldest="));
    const QString jour = demo.jour();
    EXPECT_TRUE(jour.contains("** Sauvegarde de la base "));
    EXPECT_TRUE(jour.contains("** Fin sauvegarde/restauration (résultat=0)"));
    EXPECT_FALSE(QFile::exists(QDir(dossier()).filePath(".backup")));
    EXPECT_FALSE(demo.serveur->supervision().BlocageTraitement());
    // Released, the controller's repetition brings the cycle, counted once.
    EXPECT_TRUE(attend([&] {
        demo.reseau->pas();
        const auto* l = demo.serveur->supervision().lignePoste(101);
        return l != nullptr && l->QteProduite == 40;
    }));
    // Exactly 40: the repeated frame must not be added a second time.
    EXPECT_EQ(lit("SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), 40);
    // The pages show the result and the transactions.
    EXPECT_EQ(demo.serveur->resultatSauvegarde(), 0);
    EXPECT_FALSE(demo.serveur->transactionsSauvegarde().isEmpty());
}

// Eight runs in all: one for Monday 14 started by the schedule, then seven started directly from
// Tuesday 15 to Monday 21.
TEST_F(Sauvegarde, SevenFilesForAWeekTheEighthDayOverwritesTheFirst)
{
    demarre();
    // The first from the schedule: forced, it starts a minute later.
    demo.serveur->forceSauvegarde();
    // Moves the clock past the minute of waiting, so the next pass finds the forced run due.
    horloge.avance(120000);
    // Called by hand because demarre() stopped the passes.
    demo.serveur->passes().passeMinute(true);
    ASSERT_TRUE(demo.serveur->sauvegardeEnCours());
    ASSERT_TRUE(attend(
        [&] {
            demo.reseau->pas();
            return !demo.serveur->sauvegardeEnCours();
        },
        120000));
    // The 21st is a Monday again, so its run writes Sauve-lundi.gbk over the file of the 14th and
    // the count stays at seven.
    for (int jour = 15; jour <= 21; ++jour) {
        horloge.regle(versDateTime(Le(jour, 5, 1)));
        ASSERT_EQ(run(), 0) << jour;
    }
    const QStringList fichiers = QDir(dossier()).entryList({"Sauve-*.gbk"}, QDir::Files, QDir::Name);
    // Sorted by name, hence the alphabetical order of the days.
    EXPECT_EQ(fichiers, (QStringList{"Sauve-dimanche.gbk", "Sauve-jeudi.gbk", "Sauve-lundi.gbk", "Sauve-mardi.gbk",
                                     "Sauve-mercredi.gbk", "Sauve-samedi.gbk", "Sauve-vendredi.gbk"}));
}

TEST_F(Sauvegarde, ARestoreOnItsWeekdayGivesTheSameDataAndTheServerGoesOn)
{
    // Day 1 is Monday, the day the clock shows, so the restore is due; QueSauvegarde set to false
    // lets the run go on after the backup.
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    demarre();
    ASSERT_TRUE(cycle(24));
    // One string holding the number of orders and two sums, read before and after the restore. The
    // cycle of 24 just before makes sure that it includes fresh production.
    const QString avant =
        lit("SELECT COUNT(*) || '/' || SUM(QTE_LANCEE) || '/' || SUM(QTE_REEL) FROM SP_OF").toString();
    EXPECT_EQ(run(), 0);
    const QString jour = demo.jour();
    EXPECT_TRUE(jour.contains("** Test du jour de restauration : uniquement le lundi(1)"));
    EXPECT_TRUE(jour.contains("** Restauration de la base terminée"));
    EXPECT_TRUE(jour.contains("** Restauration réussie -> sweep désactivé"));
    // After the swap, the former database stays beside the new one under the .old suffix.
    EXPECT_TRUE(QFile::exists(demo.base.emplacement() + ".old"));
    EXPECT_EQ(lit("SELECT COUNT(*) || '/' || SUM(QTE_LANCEE) || '/' || SUM(QTE_REEL) FROM SP_OF").toString(), avant);
    // A new cycle can only be recorded if the server is connected to the restored database and
    // processing is released.
    EXPECT_TRUE(cycle(60));
    EXPECT_EQ(lit("SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), 60);
}

TEST_F(Sauvegarde, APlanningStationLeftOpenIsToldToCloseAndTheRestoreSwaps)
{
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    demarre();
    // A planning client left open for the night: it leaves the database on the
    // event the planning clients listen to, as tremolan does.
    db::Connexion planning;
    // A second connection to the same database, independent of the server's own.
    planning.ouvre(demo.base.parametres());
    db::EcouteurEvenements ecouteur;
    QStringList recus;
    QObject::connect(&ecouteur, &db::EcouteurEvenements::alerte, [&](const QString& nom, int) {
        recus << nom;
        // The listener is cancelled before its connection is closed, since it was registered on
        // that connection.
        ecouteur.annule();
        planning.ferme();
    });
    ecouteur.enregistre(planning, {QStringLiteral("SP_SAUVEGARDE")});
    // The run must not start before the listener is ready, or the event could be posted with
    // nobody to hear it.
    ASSERT_TRUE(attend([&] { return ecouteur.pret(); }));
    EXPECT_EQ(run(), 0) << qPrintable(demo.jour().right(3000));
    // The full list is compared, so a second alert would fail the test as well as none.
    EXPECT_EQ(recus, QStringList{QStringLiteral("SP_SAUVEGARDE")});
    EXPECT_FALSE(planning.estOuverte());
    EXPECT_TRUE(demo.jour().contains("** Restauration de la base terminée"));
    EXPECT_TRUE(QFile::exists(demo.base.emplacement() + ".old"));
}

// The last cumulated day is Thursday the 10th. The run must start again from the day after it and
// not take just the day before, otherwise the 11th and 12th would stay without a total.
TEST_F(Sauvegarde, TwoMissedNightsAreCumulatedWithYesterday)
{
    demarre();
    // Cumulated up to Thursday 10; production on Friday 11 and Saturday 12 that no
    // night cumulated; the run of Monday 14 at 5:01 also takes Sunday 13.
    demo.serveur->connexion().executeImmediat(
        "INSERT INTO SP_CUMUL_JOUR (N_POSTE, C_OF, D_JOUR, PIECES) VALUES (101, 1, '2026-12-10', 5)");
    // One production row for each day, 7 pieces in 3 cycles, so the total expected for either day
    // is 7.
    for (const char* jour : {"2026-12-11 10:00:00", "2026-12-12 10:00:00"}) {
        demo.serveur->connexion().executeImmediat(
            QStringLiteral("INSERT INTO SP_SUIVI_PRODUCTION (C_SUIVI, N_POSTE, C_OF, DH_EVT, QTE, NB_CYCLE, QTE_CUMUL, "
                           "NB_CYCLE_CUMUL) VALUES (GEN_ID(GEN_SP_SUIVI_PRODUCTION, 1), 101, 1, '%1', 7, 3, 7, 3)")
                .arg(QString::fromLatin1(jour)));
    }
    EXPECT_EQ(run(), 0) << qPrintable(demo.jour().right(3000));
    EXPECT_EQ(lit("SELECT PIECES FROM SP_CUMUL_JOUR WHERE N_POSTE = 101 AND D_JOUR = '2026-12-11'").toInt(), 7);
    EXPECT_EQ(lit("SELECT PIECES FROM SP_CUMUL_JOUR WHERE N_POSTE = 101 AND D_JOUR = '2026-12-12'").toInt(), 7);
}

TEST_F(Sauvegarde, WithTheDatabaseShutDownForTheRunTheRestoreWorksAndTheDatabaseComesBackOnline)
{
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    // The key is spelled this way in the settings; written otherwise, the option would not be
    // found.
    demo.parametres.EcritBooleen({}, "ShutwdownOnline", true);
    demarre();
    EXPECT_EQ(run(), 0) << qPrintable(demo.jour().right(3000));
    const QString jour = demo.jour();
    EXPECT_TRUE(jour.contains("** Déconnexion réussi"));
    EXPECT_TRUE(jour.contains("** Restauration de la base terminée"));
    // The cycle is recorded through the server's connection, which shows that the database accepts
    // connections and writes again.
    EXPECT_TRUE(cycle(15));
    EXPECT_EQ(lit("SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), 15);
}

// The weekday changes between the backup and the restore. The run must keep the name
// Sauve-lundi.gbk that it wrote instead of working it out again from the clock.
TEST_F(Sauvegarde, ABackupThatRunsPastMidnightRestoresFromTheFileItWrote)
{
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    horloge.regle(versDateTime(Le(14, 23, 59)));
    demarre();
    // Tuesday's file of last week, unreadable: restoring from it would fail.
    QFile mardi(QDir(dossier()).filePath("Sauve-mardi.gbk"));
    ASSERT_TRUE(mardi.open(QIODevice::WriteOnly));
    mardi.write(QByteArray(5000, 'x'));
    mardi.close();
    pendantEtape = [&](int etape) {
        // At step 4 the backup is written and the restore has not begun; the clock goes from
        // Monday 23:59 to Tuesday 0:01.
        if (etape == 4) {
            horloge.regle(versDateTime(Le(15, 0, 1)));
        }
    };
    EXPECT_EQ(run(), 0) << qPrintable(demo.jour().right(3000));
    EXPECT_TRUE(demo.jour().contains("** Restauration de la base terminée"));
}

TEST_F(Sauvegarde, ARestoreThatFailsLeavesTheDatabaseInPlaceAndTheServerWorking)
{
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    demarre();
    // The size before the run, used below to check that the database in place was not cut or
    // replaced by a partial one.
    const qint64 taille = QFileInfo(demo.base.emplacement()).size();
    // The backup file is cut short between the backup and the restore.
    pendantEtape = [&](int etape) {
        if (etape == 4) {
            QFile f(QDir(dossier()).filePath("Sauve-lundi.gbk"));
            ASSERT_TRUE(f.resize(4096));
        }
    };
    // The result is the code of the step that failed, not 0.
    EXPECT_EQ(run(), serveur::TFormSauveRestaure::Restauration);
    EXPECT_TRUE(demo.jour().contains("** ERREUR DANS RestaurationBase : "));
    // No .old means that the swap did not take place, and no .restauration that the partly
    // restored copy was removed.
    EXPECT_FALSE(QFile::exists(demo.base.emplacement() + ".old"));
    EXPECT_FALSE(QFile::exists(demo.base.emplacement() + ".restauration"));
    EXPECT_GE(QFileInfo(demo.base.emplacement()).size(), taille);
    EXPECT_TRUE(cycle(33));
    EXPECT_EQ(lit("SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt(), 33);
}

// The same restore, but reached through a server address instead of a local file path.
TEST(SauvegardeServeur, OnTheTestsFirebirdServerARestoreOnItsWeekdayKeepsTheData)
{
    // Without a test server, the test is skipped and not failed.
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    QTemporaryDir dossierBase;
    const QString emplacement = test::serveurTest() + u':' + dossierBase.filePath("usine.fdb");
    {
        // The block ends the creating connection before the demo server opens the database.
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        ASSERT_TRUE(applicateur.applique(creation, emplacement, "SYSDBA", test::motDePasseServeurTest(),
                                         db::ApplicateurSchema::scripts(test::dossierScripts(), true)))
            << qPrintable(applicateur.erreur());
    }
    // The Firebird client takes the password from this variable, so it has to be set before the
    // server connects.
    qputenv("ISC_PASSWORD", test::motDePasseServeurTest().toUtf8());
    test::ServeurDemo demo(emplacement);
    HorlogeManuelle horloge{1000, versDateTime(Le(14, 5, 1))};
    demo.serveur->setHorloge(&horloge);
    demo.parametres.EcritEntier({}, "JourRestauration", 1);
    demo.parametres.EcritBooleen({}, "QueSauvegarde", false);
    demo.serveur->avantSauvegarde = [&horloge](serveur::TFormSauveRestaure& r) {
        r.DelaiEtapeMs = 0;
        r.DelaiAvantRestaurationMs = 0;
        r.setHorloge(&horloge);
    };
    ASSERT_TRUE(demo.demarreAvecAutomate());
    demo.serveur->passes().arrete();
    const QString compte = QStringLiteral("SELECT COUNT(*) || '/' || SUM(QTE_LANCEE) FROM SP_OF");
    const QString avant = test::litValeur(demo.serveur->connexion(), compte).toString();
    demo.serveur->lanceSauvegarde();
    ASSERT_TRUE(attend(
        [&] {
            demo.reseau->pas();
            return !demo.serveur->sauvegardeEnCours();
        },
        120000));
    QCoreApplication::processEvents();
    // Removed once the run is over, so that later tests of the same process do not inherit it.
    qunsetenv("ISC_PASSWORD");
    EXPECT_EQ(demo.serveur->resultatSauvegarde(), 0) << qPrintable(demo.jour().right(3000));
    // The file can be checked directly because the database server runs on this machine and uses
    // the same folder.
    EXPECT_TRUE(QFile::exists(dossierBase.filePath("usine.fdb.old")));
    EXPECT_EQ(test::litValeur(demo.serveur->connexion(), compte).toString(), avant);
}

TEST(SauvegardeResultat, ARestoreThatCouldNotSwapIsNoSuccess)
{
    using serveur::TFormSauveRestaure;
    struct Cas {
        const char* emplacement;
        bool locale;
    };
    // What counts is the host: a plain path, a drive letter or a loopback name or address, with or
    // without a port, is local. In the second case the colon follows a drive letter, not a host
    // name.
    for (const Cas& c : {Cas{"/srv/base/usine.fdb", true}, Cas{"C:\\Base\\usine.fdb", true},
                         Cas{"localhost:/srv/usine.fdb", true}, Cas{"127.0.0.1/3051:/srv/usine.fdb", true},
                         Cas{"serveur-usine:/srv/usine.fdb", false}, Cas{"10.1.2.3/3050:D:\\usine.fdb", false}}) {
        EXPECT_EQ(TFormSauveRestaure::BaseLocale(QString::fromLatin1(c.emplacement)), c.locale) << c.emplacement;
    }
    EXPECT_EQ(TFormSauveRestaure::TexteResultat(0), "0 (réussi)");
    EXPECT_EQ(TFormSauveRestaure::TexteResultat(TFormSauveRestaure::RestaurationDistante),
              "13 (restauration impossible : la base n'est pas sur ce poste)");
    // A restore refused because the database is elsewhere has its own code, so it cannot be
    // reported as a success.
    EXPECT_NE(TFormSauveRestaure::RestaurationDistante, TFormSauveRestaure::Ok);
}

TEST(SauvegardeJours, DayNames)
{
    EXPECT_EQ(serveur::TFormSauveRestaure::NomJour(1), "lundi(1)");
    EXPECT_EQ(serveur::TFormSauveRestaure::NomJour(7), "dimanche(7)");
    // A number outside 1 to 7 gives question marks and the number. The expected text is built in
    // two parts because two question marks followed by a parenthesis form a trigraph in older C++
    // standards.
    EXPECT_EQ(serveur::TFormSauveRestaure::NomJour(9), QString(4, QLatin1Char('?')) + "(9)");
}

}  // namespace
