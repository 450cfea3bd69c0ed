// The maintenance services on real databases: backup, restore into a new file,
// header statistics, sweep, shutdown and online, on the embedded engine and on
// the tests' Firebird server.
#include "db/firebird.h"
#include "db/services.h"
#include "testing/basetest.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::db;

namespace {

// Takes one database through the whole cycle, each step using the result of the one before: the
// backup feeds the restore, and the restored copy is compared with the original. The base must
// hold a table SP_OF with a QTE_LANCEE column. tailleMin is the size in bytes the backup must
// exceed, which depends on how much the caller's base contains.
void VerifieCycle(const QString& emplacementBase, const QString& dossier, const QString& motDePasse, qint64 tailleMin)
{
    ServicesBase services(emplacementBase, QStringLiteral("SYSDBA"), motDePasse);
    const QString sauvegarde = dossier + QStringLiteral("/Sauve-lundi.gbk");
    QStringList lignes;
    services.sauvegarde(sauvegarde, false, [&](const QString& l) { lignes << l; });
    EXPECT_GT(QFileInfo(sauvegarde).size(), tailleMin);
    EXPECT_FALSE(lignes.isEmpty());
    // The service's output must name the table it saved; on failure only the first 500 characters
    // are shown.
    EXPECT_TRUE(lignes.join('\n').contains("SP_OF", Qt::CaseInsensitive)) << lignes.join('\n').left(500).toStdString();

    const QStringList entete = services.statistiquesEntete();
    EXPECT_TRUE(entete.join('\n').contains("Oldest transaction")) << entete.join('\n').toStdString();
    EXPECT_TRUE(entete.join('\n').contains("Next transaction"));

    const QString nouveau = dossier + QStringLiteral("/nouveau.fdb");
    services.restaure(sauvegarde, nouveau, {});
    ParametresConnexion p;
    // The restore takes a plain file path, while a connection needs the full location, which has a
    // server prefix when the base is on a server.
    p.emplacement = services.emplacementDe(nouveau);
    p.motDePasse = motDePasse;
    Connexion restauree;
    restauree.ouvre(p);
    ParametresConnexion po;
    po.emplacement = emplacementBase;
    po.motDePasse = motDePasse;
    Connexion originale;
    originale.ouvre(po);
    // Row count and total are joined into one string, so one comparison covers both; the single
    // row of the server test gives "1/500".
    const QString compte = QStringLiteral("SELECT COUNT(*) || '/' || SUM(QTE_LANCEE) FROM SP_OF");
    EXPECT_EQ(test::litValeur(restauree, compte), test::litValeur(originale, compte));
    // Both connections are closed first, so that the shutdown below does not meet this test's own
    // sessions.
    originale.ferme();
    restauree.ferme();
    // A restore never replaces a file that exists.
    EXPECT_THROW(services.restaure(sauvegarde, nouveau, {}), ErreurBase);

    services.balaie({});
    // The shutdown must be followed by remetEnLigne before the base is opened again for the last
    // check.
    services.arrete(1, true);
    services.remetEnLigne();
    Connexion encore;
    encore.ouvre(po);
    EXPECT_TRUE(encore.estOuverte());
}

TEST(Services, BackupRestoreStatisticsAndSweepOnTheEmbeddedEngine)
{
    test::BaseTemporaire base;
    QTemporaryDir dossier;
    VerifieCycle(base.emplacement(), dossier.path(), {}, 100000);
}

TEST(Services, TheSameOnTheTestsServer)
{
    // Without a server address the test is skipped rather than failed, so the suite also runs
    // where only the embedded engine is present.
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    QTemporaryDir dossier;
    const QString emplacement = test::serveurTest() + u':' + dossier.filePath(QStringLiteral("base.fdb"));
    {
        // The block ends this connection before the cycle starts.
        ParametresConnexion p;
        p.emplacement = emplacement;
        p.motDePasse = test::motDePasseServeurTest();
        Connexion c;
        c.cree(p);
        // Table and column carry the names that VerifieCycle looks for in the backup output and in
        // its query.
        c.executeImmediat("CREATE TABLE SP_OF (C_OF INTEGER, QTE_LANCEE INTEGER)");
        c.executeImmediat("INSERT INTO SP_OF VALUES (1, 500)");
    }
    // The minimum is only 500 bytes here, as the base holds one small table with one row.
    VerifieCycle(emplacement, dossier.path(), test::motDePasseServeurTest(), 500);
}

}  // namespace
