/*
 * Checks how SQL scripts are cut into statements and applied to a database. DecoupeScript is
 * tested on text alone, then ApplicateurSchema on real databases: once on a base that is already
 * complete, once with a script that fails. The line number kept with a statement is what lets an
 * error point into its file.
 */
#include "db/firebird.h"
#include "db/schema.h"
#include "testing/basetest.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt::db;

TEST(DecoupeScript, TerminatorsCommentsAndQuotes)
{
    // Each literal is one script line, so the line numbers expected below can be counted here,
    // from 1.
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
    // The comment and both SET TERM lines yield no statement of their own, and the terminator is
    // cut from each text.
    ASSERT_EQ(instructions.size(), 3U);
    EXPECT_EQ(instructions[0].texte, QStringLiteral("CREATE TABLE A (X VARCHAR(10) DEFAULT ';')"));
    EXPECT_EQ(instructions[0].ligne, 2);
    EXPECT_TRUE(instructions[1].texte.startsWith(QStringLiteral("CREATE PROCEDURE P AS")));
    // While ^ is the terminator, the semicolons in the body, its comment and its string end
    // nothing.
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
    // Adds tables, procedures, triggers and SP_POSTE rows into one number. RDB$DATABASE holds a
    // single row, so the query returns one value.
    const QString compte = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM RDB$RELATIONS) + (SELECT COUNT(*) FROM RDB$PROCEDURES) + "
        "(SELECT COUNT(*) FROM RDB$TRIGGERS) + (SELECT COUNT(*) FROM SP_POSTE) FROM RDB$DATABASE");
    const int avant = nombre(c, compte);
    c.ferme();
    ApplicateurSchema applicateur;
    Connexion c2;
    // c2 is passed in unopened; applique connects it, and the queries below go on using it.
    ASSERT_TRUE(applicateur.applique(c2, base.emplacement(), QStringLiteral("SYSDBA"), QString(),
                                     ApplicateurSchema::scripts(velt::test::dossierScripts(), true)))
        << applicateur.erreur().toStdString();
    EXPECT_EQ(applicateur.appliques(), 0);
    EXPECT_EQ(nombre(c2, compte), avant);
    // An absolute count is needed too: the comparison above would also hold if the demo rows had
    // been missing from the start.
    EXPECT_EQ(nombre(c2, QStringLiteral("SELECT COUNT(*) FROM SP_POSTE")), 12);
    // Texts of the demo plant arrive with their accents.
    EXPECT_EQ(
        velt::test::litValeur(c2, QStringLiteral("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 2")).toString(),
        QStringLiteral("Décoration"));
}

TEST(Schema, FailingScriptNamesFileAndLineAndLeavesNoDatabase)
{
    QTemporaryDir scripts;
    QTemporaryDir cible;
    {
        // The block closes both files, so their text is on disk before the scripts are read.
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
    // The first script had succeeded, yet the new database file must be gone as a whole, not left
    // half built.
    EXPECT_FALSE(QFileInfo::exists(emplacement));
}
