/*
 * Drives SessionBase through a recording interface that answers the login prompt and keeps each
 * text shown, so the tests can check return values and exact messages together. The plain tests
 * use a temporary database, a missing file or a temporary settings folder. The server tests skip
 * themselves when no loopback server is configured. A session is handed its Connexion and its
 * Temoin from outside, so both are declared before it and destroyed after it.
 */
#include "db/erreur.h"
#include "db/session.h"
#include "settings/parametres.h"
#include "testing/basetest.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::db;

namespace {

// Collects what a session shows; answers the login prompt as told.
class Temoin : public InterfaceSession {
public:
    QStringList messages;
    QStringList etats;
    // Counts the login prompts, refused ones included.
    int demandes = 0;
    bool accepter = true;
    QString motDePasse;
    // The trailing underscore keeps the field apart from the method termine().
    bool termine_ = false;

    void message(const QString& texte) override { messages.append(texte); }
    void etat(const QString& texte) override { etats.append(texte); }
    // The credentials are filled in even when the answer is a refusal; the return value alone
    // tells the session whether the prompt was accepted.
    bool demandeIdentifiant(QString& utilisateur, QString& mdp) override
    {
        ++demandes;
        utilisateur = QStringLiteral("SYSDBA");
        mdp = motDePasse;
        return accepter;
    }
    void termine() override { termine_ = true; }
};

TEST(Session, GeneratorNames)
{
    // The prefix must appear exactly once: a name that already carries it gives the same generator
    // as the bare name. The match ignores case and the result is in capitals, so "sp_of" gives
    // GEN_SP_OF and not GEN_SP_SP_OF.
    EXPECT_EQ(SessionBase::NomGenerateur("ARTICLE", "SP_"), "GEN_SP_ARTICLE");
    EXPECT_EQ(SessionBase::NomGenerateur("SP_ARTICLE", "SP_"), "GEN_SP_ARTICLE");
    EXPECT_EQ(SessionBase::NomGenerateur("sp_of", "SP_"), "GEN_SP_OF");
}

TEST(Session, NewKeysFromTheTablesGenerator)
{
    test::BaseTemporaire base;
    Connexion connexion;
    Temoin temoin;
    SessionBase session(connexion, temoin);
    session.setParametres(base.parametres());
    ASSERT_TRUE(session.Connecte(false, {}, true));

    // Asking for a key before InitNouvelleCle is a programming error: it must both throw and leave
    // a message, unlike a database failure, which returns -1.
    EXPECT_THROW(session.NouvelleCle("ARTICLE"), std::logic_error);
    EXPECT_EQ(temoin.messages.value(0), "Erreur dans NouvelleCle : SPCle non défini");

    session.InitNouvelleCle();
    // The first value depends on the state of the generator, so the later checks are relative to
    // it. If it is 101, the prefixed name must give 102 from the same generator.
    const qint64 premiere = session.NouvelleCle("ARTICLE");
    EXPECT_GT(premiere, 0);
    EXPECT_EQ(session.NouvelleCle("SP_ARTICLE"), premiere + 1);
    temoin.messages.clear();
    EXPECT_EQ(session.NouvelleCle("INCONNUE"), -1);
    EXPECT_EQ(temoin.messages.size(), 1);
    // A table name carrying SQL text must be turned down like an unknown one. The next valid key
    // is premiere + 2, which shows that neither refused call consumed a value.
    EXPECT_EQ(session.NouvelleCle("ARTICLE, 100) FROM RDB$DATABASE --"), -1);
    EXPECT_EQ(session.NouvelleCle("ARTICLE"), premiere + 2);
}

TEST(Session, AMissingDatabaseIsTriedThreeTimesWithTheLoginPromptFromTheSecond)
{
    QTemporaryDir dossier;
    Connexion connexion;
    Temoin temoin;
    SessionBase session(connexion, temoin);
    ParametresConnexion p;
    // The folder exists but the file is never created, so each attempt fails on the database
    // itself and not on its path.
    p.emplacement = dossier.filePath("absente.fdb");
    session.setParametres(p);
    QStringList utilisateurs;
    EXPECT_FALSE(session.Connecte(
        true, [&](const QString& u, const QString&) { utilisateurs.append(u); }, true));
    // Three attempts give three messages but only two prompts, because the first attempt uses the
    // parameters as they were set. The callback receives credentials only after a successful
    // connection, so its list stays empty.
    EXPECT_EQ(temoin.messages.size(), 3);
    EXPECT_EQ(temoin.messages.value(0), "[bdd04]Erreur : la base spécifiée semble incorrecte.");
    EXPECT_EQ(temoin.demandes, 2);
    EXPECT_EQ(temoin.etats.count("[bdd03]Tentative de connexion..."), 3);
    EXPECT_TRUE(utilisateurs.isEmpty());

    // Cancelling the prompt stops at once.
    Temoin annule;
    annule.accepter = false;
    // The same Connexion can be handed to a second session here because none of the attempts above
    // opened it.
    SessionBase autre(connexion, annule);
    autre.setParametres(p);
    EXPECT_FALSE(autre.Connecte(true, {}, true));
    // One failed attempt, then the refused prompt: the second message reports the cancellation and
    // no further attempt follows.
    EXPECT_EQ(annule.messages,
              (QStringList{"[bdd04]Erreur : la base spécifiée semble incorrecte.", "[bdd09]Connexion annulée."}));
}

TEST(Session, TheAliasSettingAndItsDefault)
{
    QTemporaryDir profil;
    // Sends the user settings to a temporary folder. QSettings::setPath has no effect on objects
    // that already exist, so it must come before the settings are opened, or the test would touch
    // the real profile.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
    TParametres parametres;
    parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
    Connexion connexion;
    Temoin temoin;
    SessionBase session(connexion, temoin);
    const QString defaut = CheminBaseDefaut("Supervision-Demo.gdb");
    EXPECT_TRUE(defaut.endsWith("/Supervision-Demo.gdb"));
    ASSERT_TRUE(session.PrepareConnexion(&parametres, defaut, QStringLiteral("ROLE_PLANNING")));
    EXPECT_EQ(session.parametres().emplacement, defaut);
    EXPECT_EQ(session.parametres().role, "ROLE_PLANNING");
    EXPECT_EQ(session.parametres().jeuCaracteres, "ISO8859_1");
    // The first PrepareConnexion has stored the default under "Alias"; otherwise the fallback "?"
    // would come back.
    EXPECT_EQ(parametres.LitChaine(QString(), "Alias", "?"), defaut);
    // Once "Alias" holds a value, that value wins over the default passed by the caller.
    parametres.EcritChaine(QString(), "Alias", "serveur:/data/prod.fdb");
    session.PrepareConnexion(&parametres, defaut, QString());
    EXPECT_EQ(session.parametres().emplacement, "serveur:/data/prod.fdb");
}

// Against the loopback server of the test script.
class SessionServeur : public ::testing::Test {
protected:
    // A skip raised in SetUp also skips the test body. Otherwise the database is created and
    // closed first, so that each test opens an existing file.
    void SetUp() override
    {
        if (test::serveurTest().isEmpty()) {
            GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
        }
        Connexion c;
        c.cree(parametres());
        c.ferme();
    }
    // The default argument is the right password; a test passes another one to make the first
    // login fail. The location takes the form server:path.
    ParametresConnexion parametres(const QString& motDePasse = test::motDePasseServeurTest()) const
    {
        ParametresConnexion p;
        p.emplacement = test::serveurTest() + u':' + m_dossier.filePath("session.fdb");
        p.motDePasse = motDePasse;
        return p;
    }
    // Each test has its own fixture object and so its own folder, which is why the fixed name
    // session.fdb never collides.
    QTemporaryDir m_dossier;
};

TEST_F(SessionServeur, AWrongPasswordAsksForTheRightOne)
{
    Connexion connexion;
    Temoin temoin;
    // The prompt answers with the right password while the session starts with a wrong one: the
    // first attempt fails, one prompt follows and the second attempt succeeds.
    temoin.motDePasse = test::motDePasseServeurTest();
    SessionBase session(connexion, temoin);
    session.setParametres(parametres("pas-le-bon"));
    QString utilisateur;
    ASSERT_TRUE(session.Connecte(
        true, [&](const QString& u, const QString&) { utilisateur = u; }, true));
    EXPECT_EQ(temoin.messages.size(), 1);
    EXPECT_TRUE(temoin.messages.value(0).startsWith("[bdd05]Erreur : utilisateur/mot de passe incorrect."));
    EXPECT_EQ(temoin.demandes, 1);
    // The callback must get the user typed in the prompt, not the one first set.
    EXPECT_EQ(utilisateur, "SYSDBA");
    EXPECT_EQ(temoin.etats.last(), "Connexion OK");
}

TEST_F(SessionServeur, AnUnreachableServerIsANetworkError)
{
    Connexion connexion;
    Temoin temoin;
    // Refusing the prompt ends the attempts, so the test does not go on retrying a dead address.
    temoin.accepter = false;
    SessionBase session(connexion, temoin);
    ParametresConnexion p = parametres();
    // The form host/port:path aims at port 1, where no database server is expected to listen.
    p.emplacement = QStringLiteral("127.0.0.1/1:") + m_dossier.filePath("session.fdb");
    session.setParametres(p);
    EXPECT_FALSE(session.Connecte(false, {}, true));
    EXPECT_EQ(temoin.messages.value(0), "[bdd06]Erreur : la base réseau spécifiée semble incorrecte.");
}

// Runs on a server of its own because it restarts and kills it, which would break the tests
// sharing the loopback server.
TEST(SessionServeurPrive, ReconnectsAfterTheServerRestarted)
{
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    test::ServeurPrive serveur;
    ASSERT_TRUE(serveur.demarre());
    QTemporaryDir dossier;
    ParametresConnexion p;
    p.emplacement = serveur.serveur() + u':' + dossier.filePath("session.fdb");
    p.motDePasse = serveur.motDePasse();
    {
        // The inner block ends the creating connection before the session opens the same database.
        Connexion c;
        c.cree(p);
    }
    Connexion connexion;
    Temoin temoin;
    SessionBase session(connexion, temoin);
    session.setParametres(p);
    ASSERT_TRUE(session.Connecte(false, {}, true));
    // The return value tells three cases apart: 0 when the connection still works, 2 when it was
    // lost and opened again, 1 when it could not be restored. The first case must stay silent.
    EXPECT_EQ(session.Reconnecte(true, true), 0);
    EXPECT_TRUE(temoin.messages.isEmpty());

    ASSERT_TRUE(serveur.redemarre());
    EXPECT_EQ(session.Reconnecte(true, true), 2);
    EXPECT_TRUE(temoin.messages.value(0).startsWith("Erreur : connection perdu\r\nTentative de reconnection"));
    // Runs a query on the Connexion handed to the session, to prove that this same object is
    // usable again after the restart.
    EXPECT_EQ(test::litValeur(connexion, "SELECT 1 FROM RDB$DATABASE").toInt(), 1);
    EXPECT_FALSE(temoin.termine_);

    // With the server gone for good, the program is told to end.
    serveur.tue();
    temoin.messages.clear();
    // This time the failure is final: the last message announces the stop and termine() is called,
    // which the recovery above must not do.
    EXPECT_EQ(session.Reconnecte(true, true), 1);
    EXPECT_TRUE(temoin.termine_);
    EXPECT_TRUE(temoin.messages.last().endsWith("\r\nLe programme va être arrêté"));
}

}  // namespace
