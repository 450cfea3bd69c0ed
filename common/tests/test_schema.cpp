/*
 * Checks how SQL scripts are split into statements, how they are applied to a Firebird database,
 * and how the order table behaves under repeated reports. The splitter is tried on text alone; the
 * other tests open connections and mostly read single values back with SQL, so a result is judged
 * by what the engine holds. Inside a test the order of statements matters, as later checks start
 * from the rows that earlier ones left.
 */
#include "db/firebird.h"
#include "db/procedure.h"
#include "db/schema.h"
#include "testing/basetest.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt::db;

TEST(DecoupeScript, TerminatorsCommentsAndQuotes)
{
    // The text puts the terminator where it must not cut: in a line comment, a quoted default, a
    // procedure body and its block comment. SET TERM changes the terminator to ^ and back and
    // gives no statement of its own, so ten lines yield three statements.
    const QString script = QStringLiteral(
        "-- comment; with a semicolon\n"
        "CREATE TABLE A (X VARCHAR(10) DEFAULT ';');\n"
        "\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS\n"
        "BEGIN\n"
        "  /* body; comment */ POST_EVENT 'a;b';\n"
        "END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO A VALUES ('it''s');\n");
    const auto instructions = DecoupeScript(script);
    ASSERT_EQ(instructions.size(), 3U);
    EXPECT_EQ(instructions[0].texte, QStringLiteral("CREATE TABLE A (X VARCHAR(10) DEFAULT ';')"));
    // Lines count from 1 over the whole script and point at the statement's first word, so the
    // leading comment puts CREATE TABLE on 2.
    EXPECT_EQ(instructions[0].ligne, 2);
    EXPECT_TRUE(instructions[1].texte.startsWith(QStringLiteral("CREATE PROCEDURE P AS")));
    EXPECT_TRUE(instructions[1].texte.endsWith(QStringLiteral("POST_EVENT 'a;b';\nEND")));
    EXPECT_EQ(instructions[1].ligne, 5);
    EXPECT_EQ(instructions[2].texte, QStringLiteral("INSERT INTO A VALUES ('it''s')"));
    EXPECT_EQ(instructions[2].ligne, 10);
}

namespace {
int nombre(Connexion& c, const QString& sql) { return velt::test::litValeur(c, sql).toInt(); }
}  // namespace

TEST(Schema, SecondRunChangesNothing)
{
    velt::test::BaseTemporaire base(true);
    Connexion c;
    c.ouvre(base.parametres());
    const QString compte = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM RDB$RELATIONS) + (SELECT COUNT(*) FROM RDB$PROCEDURES) + "
        "(SELECT COUNT(*) FROM RDB$TRIGGERS) + (SELECT COUNT(*) FROM SP_POSTE) FROM RDB$DATABASE");
    const int avant = nombre(c, compte);
    c.ferme();
    ApplicateurSchema applicateur;
    Connexion c2;
    ASSERT_TRUE(applicateur.applique(c2, base.emplacement(), QStringLiteral("SYSDBA"), QString(),
                                     ApplicateurSchema::scripts(velt::test::dossierScripts(), true)))
        << applicateur.erreur().toStdString();
    // A second run over the same database must find nothing left to apply; the counts below
    // confirm it from the data.
    EXPECT_EQ(applicateur.appliques(), 0);
    EXPECT_EQ(nombre(c2, compte), avant);
    EXPECT_EQ(nombre(c2, QStringLiteral("SELECT COUNT(*) FROM SP_POSTE")), 12);
    // Texts of the demo plant arrive with their accents.
    EXPECT_EQ(
        velt::test::litValeur(c2, QStringLiteral("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 2")).toString(),
        QStringLiteral("Décoration"));
}

namespace {
// The figure covers this connection alone and only grows, so callers subtract two readings.
// Firebird freezes the monitoring tables at a transaction's first look at them, so a reading
// repeated inside one transaction would show the old figure.
qint64 pagesEcrites(Connexion& c)
{
    return velt::test::litValeur(c,
                                 QStringLiteral("SELECT I.MON$PAGE_WRITES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I "
                                                "ON I.MON$STAT_ID = A.MON$STAT_ID "
                                                "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
        .toLongLong();
}
}  // namespace

// Orders created together fill their pages; the planning board then gives
// them their instants, their start clears one, and the first cycle report of
// each writes its counts. Written where the order stands, a pass of reports
// changes pages only in the cache until it commits: an order's record split
// over two pages would have the engine write pages out one by one in the
// middle of the pass.
TEST(Schema, AnOrdersRecordKeepsItsPageThroughItsLife)
{
    velt::test::BaseTemporaire base(true);
    ParametresConnexion parametres = base.parametres();
    // With too small a cache the engine would write changed pages out to make room, and the count
    // would no longer speak of split records.
    parametres.pagesCache = 2048;
    Connexion c;
    c.ouvre(parametres);
    constexpr int kOrdres = 300;
    constexpr int kPremier = 700000;
    const QString lesOrdres = QStringLiteral(" WHERE C_OF BETWEEN %1 AND %2").arg(kPremier).arg(kPremier + kOrdres);
    {
        Transaction t(c);
        for (int i = 0; i < kOrdres; ++i) {
            c.executeImmediat(t, QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, QTE_LANCEE) "
                                                "VALUES (%1, 'P%1', 0, 1, 100000)")
                                     .arg(kPremier + i));
        }
        t.valide();
    }
    c.executeImmediat(
        "UPDATE SP_OF SET C_ETAT_OF = 1, N_POSTE = 101, DHD_OF = CURRENT_TIMESTAMP + 1, "
        "DHD_PROD = CURRENT_TIMESTAMP + 1.1, DHF_PROD = CURRENT_TIMESTAMP + 3, "
        "DHF_OF = CURRENT_TIMESTAMP + 3.1" +
        lesOrdres);
    c.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 3, DHD_OF = CURRENT_TIMESTAMP, DHD_PROD = NULL" + lesOrdres);
    // Three passes over every order, as the reports come round again: the
    // later ones update records the first has grown.
    for (int passe = 1; passe <= 3; ++passe) {
        const qint64 avant = pagesEcrites(c);
        Transaction t(c);
        TIBStoredProc_ procedure(t);
        procedure.setStoredProcName(QStringLiteral("SP_SCENARIO_TOP_CYCLE"));
        for (int i = 0; i < kOrdres; ++i) {
            // The quantity and the cycle number are running totals, not additions: the passes send
            // 2 and 1, 4 and 2, then 6 and 3. Hence the final check wants QTE_REEL = 6 and
            // NB_CYCLE = 3, where adding up would give 12 and 6.
            const QVariantList entrees{101, kPremier + i, 2 * passe, passe, 60, 0, 1};
            for (int e = 0; e < entrees.size(); ++e) {
                procedure.entree(e).valeur = entrees[e];
            }
            procedure.ExecProc(false);
            ASSERT_EQ(procedure.sortie(0).valeur.toInt(), 0);
            procedure.fermeCurseur();
        }
        // Read before the commit, which writes the changed pages itself. The limit is 30 pages for
        // 300 orders.
        EXPECT_LT(pagesEcrites(c) - avant, kOrdres / 10) << "pages written before the commit of pass " << passe;
        t.valide();
    }
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM SP_OF" + lesOrdres + " AND QTE_REEL = 6 AND NB_CYCLE = 3"), kOrdres);

    // The room an order gives back and takes again as its columns fill and
    // empty, whoever writes them.
    struct Cas {
        int of;
        const char* sql;
        int reste;
    };
    // The lengths follow from 64: a filled date takes 10, a nonzero count or rate takes 5. Four
    // dates leave 24; clearing DHD_PROD gives 34; setting it again with four figures takes 10 + 20
    // and leaves 4; three counts back at 0 return 15, for 19. The last order has one date and one
    // count: 64 - 15 = 49. The rows on 690001 build on each other, so their order must stay.
    const Cas cas[] = {
        {690001, "INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE) VALUES (690001, 'Q1', 0, 1)", 64},
        {690001, "UPDATE SP_OF SET OBSERVATION = 'vu', QTE_LANCEE = 500 WHERE C_OF = 690001", 64},
        {690001,
         "UPDATE SP_OF SET DHD_OF = CURRENT_TIMESTAMP, DHD_PROD = CURRENT_TIMESTAMP, DHF_PROD = CURRENT_TIMESTAMP, "
         "DHF_OF = CURRENT_TIMESTAMP WHERE C_OF = 690001",
         24},
        {690001, "UPDATE SP_OF SET C_ETAT_OF = 3, DHD_PROD = NULL WHERE C_OF = 690001", 34},
        {690001,
         "UPDATE SP_OF SET QTE_REEL = 12, NB_CYCLE = 6, QTE_BONNE = 12, CADENCE_REEL = 600, "
         "DHD_PROD = CURRENT_TIMESTAMP WHERE C_OF = 690001",
         4},
        {690001, "UPDATE SP_OF SET QTE_REEL = 0, NB_CYCLE = 0, QTE_BONNE = 0 WHERE C_OF = 690001", 19},
        {690002,
         "INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, QTE_REEL, DHD_OF) "
         "VALUES (690002, 'Q2', 3, 1, 40, CURRENT_TIMESTAMP)",
         49},
    };
    for (const Cas& k : cas) {
        c.executeImmediat(QString::fromLatin1(k.sql));
        EXPECT_EQ(nombre(c, QStringLiteral("SELECT CHAR_LENGTH(PLACE_COMPTAGES) FROM SP_OF WHERE C_OF = %1").arg(k.of)),
                  k.reste)
            << k.sql;
    }
}

TEST(Schema, FailingScriptNamesFileAndLineAndLeavesNoDatabase)
{
    QTemporaryDir scripts;
    QTemporaryDir cible;
    {
        QFile f(scripts.filePath(QStringLiteral("010_ok.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CREATE TABLE A (X INTEGER);\n\nINSERT INTO A VALUES (1);\n");
        QFile g(scripts.filePath(QStringLiteral("020_faute.sql")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("-- line 1\nINSERT INTO A VALUES (2);\nINSERT INTO INCONNUE VALUES (3);\n");
    }
    const QString emplacement = cible.filePath(QStringLiteral("neuve.fdb"));
    ApplicateurSchema applicateur;
    Connexion c;
    EXPECT_FALSE(applicateur.applique(c, emplacement, QStringLiteral("SYSDBA"), QString(),
                                      ApplicateurSchema::scripts(scripts.path(), false)));
    EXPECT_TRUE(applicateur.erreur().contains(QStringLiteral("020_faute.sql:3:")))
        << applicateur.erreur().toStdString();
    EXPECT_TRUE(applicateur.erreur().contains(QStringLiteral("INCONNUE"))) << applicateur.erreur().toStdString();
    // The first file and one more insert have valid statements, so the runner must remove a
    // database it had begun to fill, not just stop.
    EXPECT_FALSE(QFileInfo::exists(emplacement));
}
