// The tracking path end to end: the controller simulator plays the demo plant's
// three controllers on loopback, the link engine and the scenario layer record
// everything in a real database, and the database's totals are compared with
// what the simulator saw acknowledged.
#include "db/erreur.h"
#include "db/schema.h"
#include "db/session.h"
#include "inscription.h"
#include "reseau.h"
#include "simulateur.h"
#include "supervisionktr.h"
#include "testing/basetest.h"
#include "usine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <optional>

using namespace velt;
using namespace velt::scenarios;
using simulateur::Simulateur;
using simulateur::SimulateurReseau;
using velt::test::Usine;

namespace {

TEST(BoutEnBout, AnHourOfProductionWithLossesAndDuplicatesLeavesTheTruthInTheDatabase)
{
    test::BaseTemporaire base;
    Usine usine(base.parametres(), {0.10, 0.10, 0.10, 0, 300, 11});
    usine.tourne(3600 * 1000);
    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    EXPECT_GT(usine.m_simulateur->perdues(), 100U);
    EXPECT_GT(usine.m_simulateur->doublees(), 100U);
    usine.compare();
    // Both orders of a line were run: the first ended, the second is running.
    EXPECT_EQ(test::litValeur(usine.m_connexion, "SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = 1011").toInt(), 5);
    EXPECT_EQ(test::litValeur(usine.m_connexion, "SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = 1012").toInt(), 3);
    // Stops are periods of the line's history.
    EXPECT_GT(test::litValeur(usine.m_connexion,
                              "SELECT COUNT(*) FROM SP_HISTO_ETAT WHERE N_POSTE = 203 AND C_ETAT_POSTE = 6000")
                  .toInt(),
              3);
}

TEST(BoutEnBout, AControllerRestartedMidOrderAndAForgedReportLeaveTheTruth)
{
    test::BaseTemporaire base;
    Usine usine(base.parametres(), {0, 0, 0, 0, 300, 3});
    QStringList anomalies;
    QObject::connect(&usine.m_serveur, &TDBSupervision2::OnComptageAnormal,
                     [&](TDBAutomate*, int poste, const QString& texte) {
                         anomalies << QStringLiteral("%1 %2").arg(poste).arg(texte);
                     });
    usine.tourne(10 * 60 * 1000);
    // The presses' controller restarts with its counters at zero on line 1; a
    // frame with a quantity no press can make arrives on line 2.
    usine.m_simulateur->remetCompteurs(0, 1);
    usine.m_simulateur->ajouteCycleFalsifie(0, 2, 900000, 450000);
    usine.tourne(10 * 60 * 1000);
    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    usine.compare();
    ASSERT_EQ(anomalies.size(), 2) << qPrintable(anomalies.join('\n'));
    anomalies.sort();
    EXPECT_TRUE(anomalies.at(0).startsWith("101 Compteurs de l'automate revenus de ")) << qPrintable(anomalies.at(0));
    EXPECT_TRUE(anomalies.at(1).startsWith("102 Comptage suspect ignoré (OF 1021) : qté 900000 après "))
        << qPrintable(anomalies.at(1));
}

TEST(BoutEnBout, TheDatabaseServerStoppedMidRunLosesNothing)
{
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    // A server of this test's own: stopping the shared one would fail the others.
    test::ServeurPrive serveur;
    ASSERT_TRUE(serveur.demarre());
    QTemporaryDir dossier;
    db::ParametresConnexion parametres;
    parametres.emplacement = serveur.serveur() + u':' + dossier.filePath("usine.fdb");
    parametres.motDePasse = serveur.motDePasse();
    {
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        ASSERT_TRUE(applicateur.applique(creation, parametres.emplacement, parametres.utilisateur,
                                         parametres.motDePasse,
                                         db::ApplicateurSchema::scripts(test::dossierScripts(), true)))
            << qPrintable(applicateur.erreur());
    }
    Usine usine(parametres, {0.05, 0.05, 0.05, 0, 300, 5});
    usine.tourne(5 * 60 * 1000);

    serveur.tue();
    usine.tourne(30 * 1000);  // half a minute of production without database
    ASSERT_TRUE(serveur.redemarre());
    usine.tourne(5 * 60 * 1000);

    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    usine.compare();
    EXPECT_GT(usine.m_serveur.automateDb(0)->NbErreurScenario, 0);
}

}  // namespace
