/*
 * Tests the Firebird layer: translation of named parameters, typed values, transactions, error
 * codes, events and the schema tool. Most tests share one temporary demo database, opened by a new
 * connection each time, and what they commit stays there for later tests. Those needing a network
 * server create their own databases and are skipped when no server is available. Failures arrive
 * as exceptions carrying the engine's codes, so the usual pattern is a call in a try block
 * followed by FAIL, with the codes compared in the handler.
 */
#include "db/firebird.h"
#include "db/schema.h"
#include "db/sqlnoms.h"
#include "testing/basetest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velt::db;
using velt::test::BaseTemporaire;

TEST(ParametresNommes, TranslationTable)
{
    struct Cas {
        const char* sql;
        const char* attendu;
        QStringList noms;
    };
    // The engine knows only positional question marks, so the names are returned in order of
    // appearance and a repeated one is listed twice: two :V give {"V", "V"}. Colons inside
    // strings, quoted identifiers and both kinds of comment are left alone. A quoted parameter
    // name loses its quotes but keeps its case.
    const std::vector<Cas> cas = {
        {"SELECT * FROM T WHERE A = :a AND B = :B_2", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B_2"}},
        {"SELECT * FROM P(:\"IPOSTE\", :\"CHNom\");", "SELECT * FROM P(?, ?);", {"IPOSTE", "CHNom"}},
        {"SELECT ':X', \":Y\" FROM T WHERE C = :X", "SELECT ':X', \":Y\" FROM T WHERE C = ?", {"X"}},
        {"SELECT 'it''s :A' FROM T -- :B\nWHERE D = :D /* :E */",
         "SELECT 'it''s :A' FROM T -- :B\nWHERE D = ? /* :E */",
         {"D"}},
        {"UPDATE T SET A = :V, B = :V", "UPDATE T SET A = ?, B = ?", {"V", "V"}},
        {"SELECT CAST(X AS TIME) FROM T", "SELECT CAST(X AS TIME) FROM T", {}},
    };
    for (const Cas& c : cas) {
        QStringList noms;
        EXPECT_EQ(TraduitParametresNommes(QString::fromUtf8(c.sql), noms), QString::fromUtf8(c.attendu)) << c.sql;
        EXPECT_EQ(noms, c.noms) << c.sql;
    }
}

namespace {

// The database is created once and not reset between tests. A test that commits a change must
// therefore not disturb the rows another one relies on.
class Base : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_base = new BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete s_base;
        s_base = nullptr;
    }
    void SetUp() override { m_connexion.ouvre(s_base->parametres()); }
    static BaseTemporaire* s_base;
    Connexion m_connexion;
};
BaseTemporaire* Base::s_base = nullptr;

// Waits by running the Qt event loop in slices of up to 50 ms, because queued signals are
// delivered only while events are processed; a plain sleep would never see them. The condition is
// tested before the time limit, so a success on the last slice still counts.
bool attend(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer limite(ms);
    while (!condition()) {
        if (limite.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace

TEST_F(Base, EveryTypeRoundTrips)
{
    // RECREATE drops an existing table of that name first, so the statement works whether or not
    // the table is there.
    m_connexion.executeImmediat(QStringLiteral(
        "RECREATE TABLE T_TYPES (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, G BIGINT, "
        "N2 NUMERIC(9,2), N4 NUMERIC(18,4), N6 NUMERIC(18,6), D DOUBLE PRECISION, F FLOAT, C CHAR(12), "
        "V VARCHAR(50), DT DATE, TM TIME, TS TIMESTAMP, BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY, B BOOLEAN)"));
    const QString texte = QStringLiteral("Été œuvre 5€ « ok »");
    QByteArray binaire;
    // 70000 bytes exceed the 65535 that one blob segment can hold, so writing and reading must
    // both work in pieces. As 7 is odd, the pattern runs through all 256 byte values, zero
    // included.
    for (int i = 0; i < 70000; ++i) {
        binaire.append(static_cast<char>(i * 7));
    }
    // The fraction 0.75 is 18:00, and 1.5 / 86400 adds one and a half seconds, to check that parts
    // of a second survive.
    const double instant = 46368.75 + 1.5 / 86400.0;  // 13/12/2026 18:00:01.5
    {
        Transaction t(m_connexion);
        Requete r(t, QStringLiteral("INSERT INTO T_TYPES VALUES (:ID, :S, :I, :G, :N2, :N4, :N6, :D, :F, :C, :V, "
                                    ":DT, :TM, :TS, :BT, :BB, :B)"));
        const QVariantList valeurs = {1,
                                      -12,
                                      2000000000,
                                      Q_INT64_C(9000000000000),
                                      12.34,
                                      -1234.5678,
                                      1.234567,
                                      3.25e10,
                                      0.5,
                                      QStringLiteral("abc"),
                                      texte,
                                      46368.0,
                                      0.75,
                                      instant,
                                      texte + texte,
                                      binaire,
                                      true};
        // Parameters are set by position here, so the list must stay in the order of the names in
        // the statement.
        for (int i = 0; i < valeurs.size(); ++i) {
            r.parametre(i, valeurs.at(i));
        }
        r.execute();
        Requete nuls(t, QStringLiteral("INSERT INTO T_TYPES (ID, S, V, TS, BT) VALUES (2, :S, :V, :TS, :BT)"));
        // An empty QVariant stands for NULL, the same result as not setting the parameter at all.
        nuls.parametre(QStringLiteral("S"), QVariant());
        nuls.execute();  // every other parameter was never set: NULL
        // Commits both rows, which the separate read transaction below has to see.
        t.valide();
    }
    Transaction t(m_connexion, Transaction::Acces::Lecture);
    Requete r(t, QStringLiteral("SELECT * FROM T_TYPES ORDER BY ID"));
    r.execute();
    ASSERT_TRUE(r.suivant());
    EXPECT_EQ(r.valeur(QStringLiteral("S")).toInt(), -12);
    EXPECT_EQ(r.valeur(QStringLiteral("I")).toInt(), 2000000000);
    EXPECT_EQ(r.valeur(QStringLiteral("G")).toLongLong(), Q_INT64_C(9000000000000));
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("N2")).toDouble(), 12.34);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("N4")).toDouble(), -1234.5678);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("N6")).toDouble(), 1.234567);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("D")).toDouble(), 3.25e10);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("F")).toDouble(), 0.5);
    EXPECT_EQ(r.valeur(QStringLiteral("C")).toString(), QStringLiteral("abc         "));  // CHAR keeps its padding
    EXPECT_EQ(r.valeur(QStringLiteral("V")).toString(), texte);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("DT")).toDouble(), 46368.0);
    EXPECT_DOUBLE_EQ(r.valeur(QStringLiteral("TM")).toDouble(), 0.75);
    // The tolerance of 1e-9 day is about 0.09 ms, just under the 0.1 ms step in which Firebird
    // stores times.
    EXPECT_NEAR(r.valeur(QStringLiteral("TS")).toDouble(), instant, 1e-9);
    EXPECT_EQ(r.valeur(QStringLiteral("BT")).toString(), texte + texte);
    EXPECT_EQ(r.valeur(QStringLiteral("BB")).toByteArray(), binaire);
    EXPECT_TRUE(r.valeur(QStringLiteral("B")).toBool());
    ASSERT_TRUE(r.suivant());
    for (const char* nom : {"S", "I", "N4", "V", "TS", "BT", "BB", "B"}) {
        EXPECT_TRUE(r.valeur(QString::fromLatin1(nom)).isNull()) << nom;
    }
    EXPECT_FALSE(r.suivant());

    // Metadata as the terminal's query protocol sends it.
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("N4"))).type, TypeSql::Int64);
    // A negative scale is a power of ten applied to a stored integer: -1234.5678 is held as
    // -12345678 with scale -4. The precision picks the integer: 9 digits fit 32 bits, 18 need 64.
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("N4"))).echelle, -4);
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("N2"))).type, TypeSql::Long);
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("V"))).type, TypeSql::Variable);
    // The length is the declared number of characters, not the bytes they may take in the
    // connection's character set.
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("V"))).longueur, 50U);
    EXPECT_EQ(r.champ(r.indexChamp(QStringLiteral("BT"))).sousType, 1);
    EXPECT_EQ(r.champ(0).relation, QStringLiteral("T_TYPES"));
    EXPECT_FALSE(r.champ(0).nullable);
}

TEST_F(Base, TextLongerThanItsColumnIsRefusedNotCut)
{
    Transaction t(m_connexion);
    Requete r(t, QStringLiteral("UPDATE SP_ATELIER SET CODE_GPAO = :C WHERE C_ATELIER = 1"));
    try {
        // Setting the value is inside the try as well, so the refusal may come from either call.
        // What counts is that the text is not shortened silently.
        r.parametre(QStringLiteral("C"), QStringLiteral("TROPLONG"));
        r.execute();
        FAIL() << "accepted";
    } catch (const ErreurBase& e) {
        EXPECT_EQ(e.code(), 335544321);
    }
}

TEST_F(Base, KeyViolationsCarryTheirCodes)
{
    m_connexion.executeImmediat(QStringLiteral("RECREATE TABLE T_UNIQUE (A INTEGER, B INTEGER)"));
    m_connexion.executeImmediat(QStringLiteral("CREATE UNIQUE INDEX UX_T_UNIQUE ON T_UNIQUE (A)"));
    struct Cas {
        const char* sql;
        long long code;
    };
    // A code of 0 marks the insertion that must succeed. It is committed, so the third case finds
    // the value 1 already in the index. A key constraint and a bare unique index give different
    // engine codes but the same SQL code, -803.
    for (const Cas& c :
         {Cas{"INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (1, 'Doublon')", codes::kViolationCleUnique},
          Cas{"INSERT INTO T_UNIQUE VALUES (1, 1)", 0},
          Cas{"INSERT INTO T_UNIQUE VALUES (1, 2)", codes::kViolationIndexUnique}}) {
        Transaction t(m_connexion);
        Requete r(t, QString::fromLatin1(c.sql));
        try {
            r.execute();
            t.valide();
            // Reached only when the insertion was accepted, so a case that expected a violation
            // fails here.
            EXPECT_EQ(c.code, 0) << c.sql;
        } catch (const ErreurBase& e) {
            EXPECT_EQ(e.code(), c.code) << c.sql << " " << e.what();
            EXPECT_EQ(e.codeSql(), -803) << c.sql;
        }
    }
}

TEST_F(Base, GeneratorsGiveIncreasingKeys)
{
    const qint64 a = m_connexion.generateur(QStringLiteral("GEN_SP_ARTICLE"));
    const qint64 b = m_connexion.generateur(QStringLiteral("GEN_SP_ARTICLE"));
    // Two consecutive calls differ by exactly one, which holds because nothing else draws from
    // this generator in between.
    EXPECT_EQ(b, a + 1);
    EXPECT_GE(a, 4);  // the demo plant holds articles 1 to 3
}

TEST_F(Base, NoWaitTransactionReportsTheConflict)
{
    Transaction t1(m_connexion);
    Requete r1(t1, QStringLiteral("UPDATE SP_ATELIER SET CODE_GPAO = 'X' WHERE C_ATELIER = 2"));
    // The update is left uncommitted, so the row stays locked while the second connection tries to
    // change it.
    r1.execute();
    Connexion autre;
    autre.ouvre(s_base->parametres());
    // Without waiting is essential: both transactions run in this one thread, so a waiting one
    // would block for a lock that could never be released.
    Transaction t2(autre, Transaction::Acces::Ecriture, Transaction::Verrou::SansAttente);
    Requete r2(t2, QStringLiteral("UPDATE SP_ATELIER SET CODE_GPAO = 'Y' WHERE C_ATELIER = 2"));
    try {
        r2.execute();
        FAIL() << "no conflict";
    } catch (const ErreurBase& e) {
        EXPECT_EQ(e.code(), codes::kInterblocage) << e.what();
        // The error holds several codes: code() gives the leading one, and contient also finds
        // those that follow it.
        EXPECT_TRUE(e.contient(codes::kConflitMiseAJour)) << e.what();
    }
    // Rolled back, so the workshop row keeps its value for other tests.
    t1.annule();
}

TEST_F(Base, CommitRetainingKeepsTheTransactionOpen)
{
    Transaction t(m_connexion);
    Requete r(t, QStringLiteral("UPDATE SP_ATELIER SET CODE_GPAO = :C WHERE C_ATELIER = 3"));
    r.parametre(QStringLiteral("C"), QStringLiteral("R1"));
    r.execute();
    t.valideEtGarde();
    EXPECT_TRUE(t.active());
    Connexion autre;
    autre.ouvre(s_base->parametres());
    // A second connection sees only committed data, so reading R1 proves the commit while the
    // first transaction is still active.
    EXPECT_EQ(
        velt::test::litValeur(autre, QStringLiteral("SELECT CODE_GPAO FROM SP_ATELIER WHERE C_ATELIER = 3")).toString(),
        QStringLiteral("R1"));
}

TEST_F(Base, TriggerEventReachesListenersOnAnotherConnectionAndProcess)
{
    EcouteurEvenements ecouteur;
    QSignalSpy alertes(&ecouteur, &EcouteurEvenements::alerte);
    ecouteur.enregistre(m_connexion, {QStringLiteral("SP_ATELIER"), QStringLiteral("SP_POSTE")});
    // Firebird answers a new registration at once with the current counts. They are absorbed here
    // so that they cannot be taken for a change.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);  // the initial counts

    Connexion autre;
    autre.ouvre(s_base->parametres());
    autre.executeImmediat(QStringLiteral("UPDATE SP_ATELIER SET CODE_GPAO = 'EV' WHERE C_ATELIER = 1"));
    ASSERT_TRUE(attend([&] { return !alertes.isEmpty(); }, 10000));
    EXPECT_EQ(alertes.takeFirst().at(0).toString(), QStringLiteral("SP_ATELIER"));

    // The listener was re-armed: a change made by another process arrives too.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), qEnvironmentVariable("FIREBIRD"));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), qEnvironmentVariable("FIREBIRD_LOCK"));
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), s_base->emplacement()});
    ASSERT_TRUE(isql.waitForStarted());
    // Setting a column to itself changes no value but still fires the trigger. The COMMIT is
    // needed because Firebird delivers posted events only then.
    isql.write("UPDATE SP_POSTE SET ORDRE = ORDRE WHERE N_POSTE = 101; COMMIT; QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(20000));
    ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().constData();
    ASSERT_TRUE(attend([&] { return !alertes.isEmpty(); }, 10000));
    EXPECT_EQ(alertes.takeFirst().at(0).toString(), QStringLiteral("SP_POSTE"));
    ecouteur.annule();
    // Once cancelled, the listener must no longer report itself as registered.
    EXPECT_FALSE(ecouteur.enregistre());
}

TEST(Connexion, BadLocationGivesTheIoErrorClass)
{
    Connexion c;
    ParametresConnexion p;
    p.emplacement = QStringLiteral("/chemin/inexistant/base.fdb");
    try {
        c.ouvre(p);
        FAIL() << "opened";
    } catch (const ErreurBase& e) {
        EXPECT_TRUE(e.contient(codes::kErreurEntreeSortie)) << e.what();
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A failed opening must leave the object closed, not half open.
    EXPECT_FALSE(c.estOuverte());
}

namespace {
// Needs a running server, which local files do not. Skipping in SetUp keeps the test body from
// running at all.
class Serveur : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (velt::test::serveurTest().isEmpty()) {
            GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
        }
    }
    ParametresConnexion parametres(const QString& fichier) const
    {
        ParametresConnexion p;
        // The host:path form makes the client go through the server. The folder is local, which
        // works because the server runs on the same machine.
        p.emplacement = velt::test::serveurTest() + u':' + m_dossier.filePath(fichier);
        p.motDePasse = velt::test::motDePasseServeurTest();
        return p;
    }
    QTemporaryDir m_dossier;
};
}  // namespace

TEST_F(Serveur, WrongPasswordAndUnreachableServerAreTold)
{
    {
        // Creates the database in a scope of its own, so this connection object is gone before the
        // refused attempts begin.
        Connexion c;
        c.cree(parametres(QStringLiteral("srv.fdb")));
    }
    ParametresConnexion p = parametres(QStringLiteral("srv.fdb"));
    p.motDePasse = QStringLiteral("mauvais");
    Connexion c;
    try {
        c.ouvre(p);
        FAIL() << "opened";
    } catch (const ErreurBase& e) {
        EXPECT_EQ(e.code(), codes::kLoginRefuse) << e.what();
        EXPECT_EQ(e.classe(), 152);
    }
    p = parametres(QStringLiteral("srv.fdb"));
    // The number after the slash is the port. Port 1 is expected to have no listener, so the
    // failure comes from the network and not from the login.
    p.emplacement = QStringLiteral("127.0.0.1/1:") + m_dossier.filePath(QStringLiteral("srv.fdb"));
    try {
        c.ouvre(p);
        FAIL() << "opened";
    } catch (const ErreurBase& e) {
        EXPECT_EQ(e.code(), codes::kErreurReseau) << e.what();
        EXPECT_EQ(e.classe(), 145);
    }
}

TEST_F(Serveur, EventsTravelThroughTheServer)
{
    Connexion c;
    c.cree(parametres(QStringLiteral("ev.fdb")));
    c.executeImmediat(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    c.executeImmediat(QStringLiteral("CREATE TRIGGER TR_T FOR T AFTER INSERT AS BEGIN POST_EVENT 'SP_T'; END"));
    EcouteurEvenements ecouteur;
    QSignalSpy alertes(&ecouteur, &EcouteurEvenements::alerte);
    ecouteur.enregistre(c, {QStringLiteral("SP_T")});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    Connexion autre;
    autre.ouvre(parametres(QStringLiteral("ev.fdb")));
    autre.executeImmediat(QStringLiteral("INSERT INTO T VALUES (1)"));
    autre.executeImmediat(QStringLiteral("INSERT INTO T VALUES (2)"));
    int total = 0;
    ASSERT_TRUE(attend(
        [&] {
            // The engine may report two commits in one notification or in two, so the counts are
            // added up rather than the signals.
            while (!alertes.isEmpty()) {
                total += alertes.takeFirst().at(1).toInt();
            }
            return total >= 2;
        },
        10000));
    // The wait ends at two or more; this check also rejects a count that is too high, such as
    // initial counts passed on as changes.
    EXPECT_EQ(total, 2);
    ecouteur.annule();
    // The other attachment must be closed first, because Firebird does not drop a database that is
    // still in use.
    autre.ferme();
    c.supprime();
}

TEST_F(Serveur, SchemaToolBuildsTheDemoPlantOnAServer)
{
    velt::db::ApplicateurSchema applicateur;
    Connexion c;
    const ParametresConnexion p = parametres(QStringLiteral("usine.fdb"));
    // The connection is handed over unopened, with the location and login as separate arguments.
    // The tool leaves it open, since the count below reads through it.
    ASSERT_TRUE(applicateur.applique(c, p.emplacement, p.utilisateur, p.motDePasse,
                                     velt::db::ApplicateurSchema::scripts(velt::test::dossierScripts(), true)))
        << applicateur.erreur().toStdString();
    EXPECT_EQ(velt::test::litValeur(c, QStringLiteral("SELECT COUNT(*) FROM SP_POSTE")).toInt(), 12);
    c.supprime();
}

namespace {

TEST_F(Base, ALostConnectionIsAnErrorToHandleNeverACallThroughNull)
{
    Connexion perdue;
    perdue.ouvre(s_base->parametres());
    Transaction transaction(perdue);
    transaction.demarre();
    // Asks the connection for its own attachment number, so the other one can end exactly that
    // attachment.
    const int id = velt::test::litValeur(perdue, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toInt();
    // Deleting a row from this monitoring table makes Firebird shut down the attachment it
    // describes, which imitates a connection lost while a transaction is active.
    m_connexion.executeImmediat(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
    try {
        perdue.ferme();
    } catch (const ErreurBase&) {
        // a lost attachment cannot be detached: its handle is let go
    }
    // Whether closing threw or not, the connection must count as closed afterwards.
    ASSERT_FALSE(perdue.estOuverte());
    try {
        // The transaction object outlives its connection. Preparing through it must raise the
        // "closed connection" error rather than hand the client library a handle that no longer
        // exists.
        Requete requete(transaction, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        FAIL() << "prepared through a lost connection";
    } catch (const ErreurBase& e) {
        EXPECT_TRUE(e.contient(codes::kConnexionFermee)) << e.message().toStdString();
    }
    Transaction autre(perdue);
    // Building a transaction on a closed connection is allowed; the error comes when it is
    // started.
    EXPECT_THROW(autre.demarre(), ErreurBase);
}

}  // namespace
