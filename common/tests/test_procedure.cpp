/*
 * Runs TIBStoredProc_ against a real temporary database to check the call text and parameter list
 * it builds from a procedure's name. The database and its P_CALCUL procedure are made once for the
 * suite, while each test opens its own connection and transaction. A test sets the name first,
 * since that loads the parameters, then fills the inputs, calls ExecProc and reads the outputs.
 */
#include "db/procedure.h"
#include "testing/basetest.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace velt::db;

namespace {
class Procedure : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_base = new velt::test::BaseTemporaire(false);
        Connexion c;
        c.ouvre(s_base->parametres());
        // Outputs declared in an order different from the alphabet, a scaled output.
        c.executeImmediat(QStringLiteral(
            "CREATE PROCEDURE P_CALCUL (IB INTEGER, IA INTEGER, CHTEXTE VARCHAR(20)) "
            "RETURNS (ISOMME INTEGER, DMOYENNE NUMERIC(9,2), CHECHO VARCHAR(30)) AS "
            "BEGIN ISOMME = IA + IB; DMOYENNE = (IA + IB) / 2.0; CHECHO = CHTEXTE || '!'; SUSPEND; END"));
    }
    static void TearDownTestSuite()
    {
        // Each fixture, with its m_connexion, is already destroyed when this runs, so no test
        // still uses the database.
        delete s_base;
        s_base = nullptr;
    }
    void SetUp() override { m_connexion.ouvre(s_base->parametres()); }
    static velt::test::BaseTemporaire* s_base;
    Connexion m_connexion;
};
velt::test::BaseTemporaire* Procedure::s_base = nullptr;
}  // namespace

TEST_F(Procedure, StatementFollowsTheCatalogue)
{
    Transaction t(m_connexion);
    TIBStoredProc_ p(t);
    struct Cas {
        const char* nom;
        const char* texte;
        int entrees;
        int sorties;
    };
    // In these cases a procedure with outputs is read by SELECT and the one without is run by
    // EXECUTE PROCEDURE.
    for (const Cas& c : {Cas{"SP_HEURE_SERVEUR", "SELECT * FROM SP_HEURE_SERVEUR;", 0, 1},
                         Cas{"SP_SIGNALE", "EXECUTE PROCEDURE SP_SIGNALE(:\"CHNOM\");", 1, 0},
                         Cas{"P_CALCUL", "SELECT * FROM P_CALCUL(:\"IB\", :\"IA\", :\"CHTEXTE\");", 3, 3}}) {
        // The same object is reused, so a new name must replace the former parameters; leftovers
        // would upset the counts below.
        p.setStoredProcName(QString::fromLatin1(c.nom));
        EXPECT_EQ(p.texteInstruction(), QString::fromLatin1(c.texte));
        int entrees = 0;
        int sorties = 0;
        for (const auto& param : p.Params()) {
            (param.direction == TIBStoredProc_::Direction::Entree ? entrees : sorties)++;
        }
        EXPECT_EQ(entrees, c.entrees) << c.nom;
        EXPECT_EQ(sorties, c.sorties) << c.nom;
    }
    // Outputs come first in the list, each kind in declaration order.
    ASSERT_EQ(p.Params().size(), 6U);
    // The last case leaves P_CALCUL in p: three outputs at 0 to 2, then the inputs from 3. IB
    // precedes IA, as declared.
    EXPECT_EQ(p.Params()[0].nom, QStringLiteral("ISOMME"));
    EXPECT_EQ(p.Params()[3].nom, QStringLiteral("IB"));
}

TEST_F(Procedure, InputsByNameOrPositionOutputsByNameAndPosition)
{
    Transaction t(m_connexion);
    TIBStoredProc_ p(t);
    p.setStoredProcName(QStringLiteral("P_CALCUL"));
    // Names are matched without regard to case. entree(0) counts among the inputs only, so it is
    // IB although Params()[0] is an output. The sum is 7 + 4 = 11 and the mean 5.5.
    p.setValeur(QStringLiteral("ia"), 4);
    p.entree(0).valeur = 7;  // IB
    p.setValeur(QStringLiteral("CHTEXTE"), QStringLiteral("Été"));
    p.ExecProc();
    EXPECT_EQ(p.valeur(QStringLiteral("ISOMME")).toInt(), 11);
    EXPECT_DOUBLE_EQ(p.sortie(1).valeur.toDouble(), 5.5);
    // NUMERIC(9,2) travels as a 32-bit integer with scale -2, so 5.5 is held as 550; valeur is
    // already scaled.
    EXPECT_EQ(p.sortie(1).type, TypeSql::Long);
    EXPECT_EQ(p.sortie(1).echelle, -2);
    EXPECT_EQ(p.sortie(2).valeur.toString(), QStringLiteral("Été!"));

    p.setStoredProcName(QStringLiteral("SP_HEURE_SERVEUR"));
    p.ExecProc();
    // The date is a count of days since 30 December 1899 with the time as a fraction, noon being
    // 0.5. The tolerance of 1/24 is one hour.
    const double maintenant = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate())) +
                              QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(p.valeur(QStringLiteral("DTHEURE")).toDouble(), maintenant, 1.0 / 24);

    p.setStoredProcName(QStringLiteral("SP_SIGNALE"));
    p.setValeur(QStringLiteral("CHNOM"), QStringLiteral("SP_TEST"));
    EXPECT_NO_THROW(p.ExecProc());
    t.valide();
}

TEST_F(Procedure, UnknownParameterAndProcedureAreErrors)
{
    Transaction t(m_connexion);
    TIBStoredProc_ p(t);
    p.setStoredProcName(QStringLiteral("P_CALCUL"));
    EXPECT_THROW(p.setValeur(QStringLiteral("INEXISTANT"), 1), ErreurBase);
    // A name is a value for the catalogue, never SQL text.
    p.setStoredProcName(QStringLiteral("X' OR '1'='1"));
    // Pasted into the catalogue query, this name would match every procedure and bring back
    // parameters. As a value it matches none, and the error comes only from ExecProc.
    EXPECT_TRUE(p.Params().empty());
    EXPECT_THROW(p.ExecProc(), ErreurBase);
}
