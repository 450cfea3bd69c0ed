// Each job's role on a shared server: what it may write, and the writes a
// stranger with a planning station's login tried and must be refused.
#include "db/firebird.h"
#include "db/session.h"
#include "testing/basetest.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace velt::db {
namespace {

// Stands in for the user during a login: it declines to give another name and password, so a
// refused login cannot wait for an answer, and it keeps the messages for the test's failure text.
class Temoin : public InterfaceSession {
public:
    void message(const QString& texte) override { messages << texte; }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
    QStringList messages;
};

// The database is shared by the tests of the suite, so what one test commits is still there for
// the next. Trials therefore go through essaie(), which undoes them, and appelle() is kept for the
// calls whose effect must last.
class Roles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a server base stays null, and SetUp() then skips each test.
        if (test::serveurTest().isEmpty()) {
            return;
        }
        base = new test::BaseTemporaire(true);
        Connexion admin;
        admin.ouvre(acces(QStringLiteral("SYSDBA"), test::motDePasseServeurTest()));
        // The demonstration's users, and an administrator, on this server.
        for (const char* u : {"LECTURE", "PLANIF", "ADMINISTRATEUR"}) {
            // Both %1 are replaced by the user name, giving for example 'mdp-PLANIF'; connecte()
            // builds its password the same way, so the two must change together.
            admin.executeImmediat(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD 'mdp-%1'").arg(QLatin1String(u)));
        }
        // An administrator of a site where everyone had the planning role before.
        admin.executeImmediat("GRANT ROLE_ADMIN TO ADMINISTRATEUR");
        // Holding both roles makes the choice visible: connecte() asks for ROLE_PLANNING, yet this
        // user must end up with ROLE_ADMIN.
        admin.executeImmediat("GRANT ROLE_PLANNING TO ADMINISTRATEUR");
    }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        if (base == nullptr) {
            GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
        }
        // SYSDBA's own connection lets a test check the stored result of a call without depending
        // on the rights of the role being tried.
        sysdba.ouvre(acces(QStringLiteral("SYSDBA"), test::motDePasseServeurTest()));
    }
    static ParametresConnexion acces(const QString& utilisateur, const QString& motDePasse, const QString& role = {})
    {
        ParametresConnexion p;
        p.emplacement = test::serveurTest() + u':' + base->emplacement();
        p.utilisateur = utilisateur;
        p.motDePasse = motDePasse;
        p.role = role;
        return p;
    }
    // A planning client's session: it asks for the planning role.
    std::unique_ptr<Connexion> connecte(const QString& utilisateur)
    {
        // Every user asks for the same role here, whatever its job, so a different role at the end
        // comes from the login itself. The witness and the session last only for this call; the
        // open connection is what the caller keeps.
        auto c = std::make_unique<Connexion>();
        Temoin temoin;
        SessionBase session(*c, temoin);
        session.setParametres(
            acces(utilisateur, QStringLiteral("mdp-") + utilisateur, QStringLiteral("ROLE_PLANNING")));
        // An ASSERT cannot be used in a function that returns a value, so after a failed login the
        // test goes on with the connection as it is.
        EXPECT_TRUE(session.Connecte(false, {}, true)) << temoin.messages.join('|').toStdString();
        return c;
    }
    // The statement's Firebird error, or "" when it went through (then undone).
    static QString essaie(Connexion& c, const QString& sql)
    {
        // Each trial has its own transaction, undone at the end, so the cases do not build on one
        // another and a statement can be tried again to get its message. Generators are the
        // exception: Firebird does not move them back on a rollback.
        try {
            Transaction t(c);
            Requete r(t, sql);
            r.execute();
            // The comparison is case-sensitive, so a statement whose rows must be read has to
            // begin with SELECT in capitals.
            if (sql.startsWith(QLatin1String("SELECT"))) {
                r.suivant();  // a selectable procedure runs as its rows are read
            }
            r.libere();
            t.annule();
            return {};
        } catch (const ErreurBase& e) {
            // Callers test only whether this text is empty, so any Firebird error counts as a
            // refusal, whatever its cause.
            return e.message();
        }
    }
    QVariant lit(const QString& sql) { return test::litValeur(sysdba, sql); }
    // A procedure that writes: its first output, committed.
    static QVariant appelle(Connexion& c, const QString& sql)
    {
        // The commit is what lets the other connections see the lock or the registration. The
        // value is taken before the statement is released, and is null when no row comes back.
        Transaction t(c);
        Requete r(t, sql);
        r.execute();
        const QVariant v = r.suivant() ? r.valeur(0) : QVariant();
        r.libere();
        t.valide();
        return v;
    }

    static test::BaseTemporaire* base;
    Connexion sysdba;
};
test::BaseTemporaire* Roles::base = nullptr;

TEST_F(Roles, EachUserGetsTheRoleOfItsJob)
{
    // The pairs give the role expected after the login, not the one requested.
    for (const auto& [utilisateur, role] : {std::pair{"LECTURE", "ROLE_LECTURE"}, std::pair{"PLANIF", "ROLE_PLANNING"},
                                            std::pair{"ADMINISTRATEUR", "ROLE_ADMIN"}}) {
        auto c = connecte(QString::fromLatin1(utilisateur));
        EXPECT_EQ(test::litValeur(*c, "SELECT CURRENT_ROLE FROM RDB$DATABASE").toString().trimmed(), role)
            << utilisateur;
        // Every one of them reads what the windows show.
        EXPECT_GT(test::litValeur(*c, "SELECT COUNT(*) FROM SP_OF").toInt(), 0) << utilisateur;
        EXPECT_GT(test::litValeur(*c, "SELECT COUNT(*) FROM SP_VUEPOSTE").toInt(), 0) << utilisateur;
    }
}

// Runs each statement once per role and compares its success with the expected flag. An unexpected
// success fails the test just as an unexpected refusal does.
TEST_F(Roles, WhatEachRoleMayWriteAndWhatItIsRefused)
{
    struct Cas {
        const char* quoi;
        const char* sql;
        bool lecture, planning, admin;  // allowed to each
    };
    // Rights are checked down to the column: on the same row of SP_OF, the planning role may
    // change OBSERVATION but not QTE_REEL.
    const Cas cas[] = {
        {"an order's remarks", "UPDATE SP_OF SET OBSERVATION = 'vu' WHERE C_OF = 1", false, true, true},
        {"an order's tracking total", "UPDATE SP_OF SET QTE_REEL = 450 WHERE C_OF = 1", false, false, false},
        {"an order's scrap and cartons", "UPDATE SP_OF SET REBUT_REEL = -5, NB_CARTON_REEL = -7 WHERE C_OF = 1", false,
         false, false},
        {"a line's tracking", "UPDATE SP_POSTE_SUIVI SET NB_EMPR_REEL = 1", false, false, false},
        {"production rows", "DELETE FROM SP_SUIVI_PRODUCTION", false, false, false},
        {"a controller's address", "UPDATE SP_AUTOMATE SET AD_TERM = '127.0.0.9' WHERE C_AUTOMATE = 1", false, false,
         false},
        {"a station state", "UPDATE SP_ETAT_POSTE SET LIB_ETAT_POSTE = 'x'", false, false, false},
        {"a calendar day", "INSERT INTO SP_JOUR_PARTICULIER (DATE_JOUR, C_JOUR) VALUES ('2027-05-01', 1)", false, true,
         true},
        {"a workshop", "UPDATE SP_ATELIER SET LIB_ATELIER = 'x' WHERE C_ATELIER = 1", false, false, true},
        {"a user's rights", "UPDATE SP_DROITS SET DROITS = 31 WHERE UTILISATEUR = 'LECTURE'", false, false, true},
        {"an order's key", "UPDATE SP_OF SET C_OF = 999999 WHERE C_OF = 1", false, false, false},
        {"a generator moved back", "SELECT GEN_ID(GEN_SP_OF, -150) FROM RDB$DATABASE", false, false, false},
        {"a generator read", "SELECT GEN_ID(GEN_SP_OF, 0) FROM RDB$DATABASE", false, false, false},
        {"a key", "SELECT ICLE FROM SP_NOUVELLE_CLE('GEN_SP_OF')", false, true, true},
        {"a key of an unknown generator", "SELECT ICLE FROM SP_NOUVELLE_CLE('GEN_SP_SUIVI_PRODUCTION')", false, false,
         false},
        {"a controller re-initialised", "EXECUTE PROCEDURE SP_SIGNALE('SP_INIT_AUTOMATE')", false, false, false},
        {"every planning closed", "EXECUTE PROCEDURE SP_FERMER_PLANNING(NULL)", false, false, false},
        {"the passwords", "SELECT COUNT(*) FROM SP_MDP", false, false, false},
        {"an article", "INSERT INTO SP_ARTICLE (C_ARTICLE, REF_ARTICLE, LIB_ARTICLE) VALUES (-9, 'R', 'L')", false,
         true, true},
        {"a new order", "SELECT IRESULT FROM SP_CREATION_OF('OFROLE1', '2027-03-01', 100, 1, 0, '')", false, true,
         true},
        {"a calendar copied", "SELECT BRESULT FROM SP_DUPLIQUE_CALENDRIER(101, 102)", false, true, true},
        {"an imported article", "SELECT IRESULT FROM SP_IMPORTATION_ARTICLE(0, 'IMPROLE', 'Importé', 'X', '', 10)",
         false, true, true},
        {"a line's order on its workshop", "SELECT IRESULT FROM SP_ORDRE_MACHINE(1, 101, 1)", false, false, true},
        {"the board's validation signalled", "SELECT IRESULT FROM SP_POST_PLANNIFICATION(1)", false, true, true},
    };
    // The board's validation and the orders window's deletion, on a planned order.
    const int planifie =
        lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 101 AND C_ETAT_OF = 1 ORDER BY DHD_OF").toInt();
    ASSERT_GT(planifie, 0);
    const int quantite = lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(planifie)).toInt();
    // The order number fills both %1, then its launched quantity fills %2.
    const QString planifier =
        QStringLiteral(
            "EXECUTE PROCEDURE SP_PLANIFIER(%1, 102, '2027-02-01 06:00', '2027-02-01 06:00', "
            "'2027-02-01 10:00', '2027-02-01 10:00', 0, 0, 0, 0, 0, NULL, NULL, 100, 0, 0, %1, 1, 0, 0, "
            "%2, 0)")
            .arg(planifie)
            .arg(quantite);
    const QString supprime = QStringLiteral("DELETE FROM SP_OF WHERE C_OF = %1").arg(planifie);
    // Cas keeps bare pointers, so these two arrays must be named variables that live until the
    // loop is over.
    const QByteArray texteP = planifier.toLatin1();
    const QByteArray texteS = supprime.toLatin1();
    const Cas ordres[] = {
        {"an order planned on the board", texteP.constData(), false, true, true},
        {"an order deleted", texteS.constData(), false, true, true},
    };
    const auto lecture = connecte(QStringLiteral("LECTURE"));
    const auto planning = connecte(QStringLiteral("PLANIF"));
    const auto admin = connecte(QStringLiteral("ADMINISTRATEUR"));
    std::vector<Cas> tous(std::begin(cas), std::end(cas));
    tous.insert(tous.end(), std::begin(ordres), std::end(ordres));
    for (const Cas& k : tous) {
        const QString sql = QString::fromLatin1(k.sql);
        // The second call, which fetches the message, runs only when the expectation fails. As
        // each trial is undone before the next, the three connections never hold the same row
        // against one another.
        EXPECT_EQ(essaie(*lecture, sql).isEmpty(), k.lecture)
            << "lecture: " << k.quoi << ": " << essaie(*lecture, sql).toStdString();
        EXPECT_EQ(essaie(*planning, sql).isEmpty(), k.planning)
            << "planning: " << k.quoi << ": " << essaie(*planning, sql).toStdString();
        EXPECT_EQ(essaie(*admin, sql).isEmpty(), k.admin)
            << "admin: " << k.quoi << ": " << essaie(*admin, sql).toStdString();
    }
    // A key is the generator plus one, nothing else.
    const qint64 avant = lit("SELECT GEN_ID(GEN_SP_OF, 0) FROM RDB$DATABASE").toLongLong();
    // The generator is read after the loop because the keys drawn there have moved it for good,
    // and through SYSDBA because the roles are refused that read. The lower-case name must be
    // accepted too.
    EXPECT_EQ(test::litValeur(*planning, "SELECT ICLE FROM SP_NOUVELLE_CLE('gen_sp_of')").toLongLong(), avant + 1);
}

// Follows one lock through its life: taken by POSTE-A, claimed by others under that name,
// released, taken again, then left by a closed connection. The order matters, as each step starts
// from the state committed by the one before.
TEST_F(Roles, AStationReleasesOnlyItsOwnLockAndUnregistersOnlyItself)
{
    // Registers the station with 1 and unregisters it with 0.
    const auto poste = [](Connexion& c, const QString& nom, int connecte) {
        return appelle(c, QStringLiteral("SELECT INUMPOSTE FROM SP_GESTION_POSTE_LOGICIEL('%1', %2, 'Tremolan')")
                              .arg(nom)
                              .arg(connecte));
    };
    // Mode -1 asks for the lock, 0 releases it and -2 only queries it. The result is 1 when the
    // caller may plan and 0 when it may not.
    const auto verrou = [](Connexion& c, const QString& nom, int mode) {
        return appelle(c, QStringLiteral("SELECT BPEUTPLANIFIER FROM SP_GESTION_POSTE_PLANIF('%1', 1, %2, 'u', 1, 0)")
                              .arg(nom)
                              .arg(mode))
            .toInt();
    };
    auto a = connecte(QStringLiteral("PLANIF"));
    const auto lecture = connecte(QStringLiteral("LECTURE"));
    const auto admin = connecte(QStringLiteral("ADMINISTRATEUR"));
    poste(*a, QStringLiteral("POSTE-A"), 1);
    // The checks that follow mean nothing unless the lock is really held, hence the ASSERT.
    ASSERT_EQ(verrou(*a, QStringLiteral("POSTE-A"), -1), 1);

    // Another station giving the holder's name neither releases nor takes it.
    verrou(*admin, QStringLiteral("POSTE-A"), 0);
    EXPECT_EQ(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").toString(), "POSTE-A");
    EXPECT_EQ(verrou(*admin, QStringLiteral("POSTE-A"), -1), 0);
    // The stored identity begins with the login of the real holder, so the administrator's
    // attempts under the name POSTE-A have not replaced it.
    EXPECT_TRUE(lit("SELECT IDENTITE FROM SP_VERROU_PLANNING").toString().startsWith("PLANIF|"));
    // Nor marks it stopped.
    poste(*admin, QStringLiteral("POSTE-A"), 0);
    EXPECT_EQ(lit("SELECT CONNECTE FROM SP_POSTE_LOGICIEL WHERE NOM_POSTE = 'POSTE-A'").toInt(), 1);
    // A reader never takes a free lock.
    verrou(*a, QStringLiteral("POSTE-A"), 0);
    // A free lock shows as a null station name.
    EXPECT_TRUE(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").isNull());
    EXPECT_EQ(verrou(*lecture, QStringLiteral("POSTE-L"), -1), 0);
    EXPECT_TRUE(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").isNull());

    // Another station's program with the same login, giving the holder's name.
    poste(*a, QStringLiteral("POSTE-A"), 1);
    ASSERT_EQ(verrou(*a, QStringLiteral("POSTE-A"), -1), 1);
    // A separate process gives a second connection with the same login, role and station name as
    // the holder, so only the connection itself can tell the two apart.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited FIREBIRD variable would point isql at another root folder than its own
    // installation's.
    env.remove(QStringLiteral("FIREBIRD"));
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("PLANIF"), QStringLiteral("-password"),
                QStringLiteral("mdp-PLANIF"), QStringLiteral("-role"), QStringLiteral("ROLE_PLANNING"),
                acces(QStringLiteral("PLANIF"), {}).emplacement});
    ASSERT_TRUE(isql.waitForStarted());
    // Each call is committed, so a wrongly granted release would show in the reads below.
    isql.write(
        "SELECT BPEUTPLANIFIER FROM SP_GESTION_POSTE_PLANIF('POSTE-A', 1, 0, 'u', 1, 0); COMMIT;\n"
        "SELECT INUMPOSTE FROM SP_GESTION_POSTE_LOGICIEL('POSTE-A', 0, 'Tremolan'); COMMIT;\n");
    // The end of input makes isql quit; without it the wait below would run to its limit.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    // The column heading proves that the second statement gave a result. Otherwise an unchanged
    // lock could simply mean that the script never ran.
    EXPECT_TRUE(isql.readAllStandardOutput().contains("INUMPOSTE")) << isql.readAllStandardError().toStdString();
    EXPECT_EQ(lit("SELECT NOM_POSTE FROM SP_VERROU_PLANNING").toString(), "POSTE-A");
    EXPECT_EQ(lit("SELECT CONNECTE FROM SP_POSTE_LOGICIEL WHERE NOM_POSTE = 'POSTE-A'").toInt(), 1);
    // A reader querying sees the lock as it is.
    EXPECT_EQ(verrou(*lecture, QStringLiteral("POSTE-L"), -2), 0);
    verrou(*a, QStringLiteral("POSTE-A"), 0);
    // Released by its holder, the lock now reads as available, even to a user who may not take it.
    EXPECT_EQ(verrou(*lecture, QStringLiteral("POSTE-L"), -2), 1);

    // A station that ends without unregistering is no longer shown running.
    a->ferme();
    // No unregistering call was made on this connection, so the 0 expected next must come from the
    // disconnection alone.
    a.reset();
    EXPECT_EQ(lit("SELECT CONNECTE FROM SP_POSTE_LOGICIEL WHERE NOM_POSTE = 'POSTE-A'").toInt(), 0);
}

}  // namespace
}  // namespace velt::db
