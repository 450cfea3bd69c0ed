/*
 * Plays terminals over the loopback interface against a listening link backed by a temporary
 * Firebird database. The Liaison fixture gives each test its own supervision, link and raccord,
 * but the database is shared by the suite, so rows written by one test stay for the next. Link and
 * terminals live in the same thread: nothing moves unless the event loop runs, which is why the
 * tests wait through attend or processEvents. Limits measured on the link's manual clock pass only
 * when a test advances it.
 */
#include "core/win1252.h"
#include "db/firebird.h"
#include "enregistrements.h"
#include "messages.h"
#include "raccord.h"
#include "supervisionktr.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace velt;
using namespace velt::liaison;

namespace {

bool attend(const std::function<bool()>& condition, int ms = 5000) { return test::attend(condition, ms); }

// A terminal as the tests play it: a socket and the messages received so far.
class Terminal {
public:
    explicit Terminal(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_tampon.ajoute(m_socket.readAll());
            Message m;
            // One read may bring several messages or only part of one: the loop takes out those
            // that are complete and m_tampon keeps the rest for the next read.
            while (m_tampon.suivant(m) == Statut::Complet) {
                recus.append(m);
            }
        });
        // This is the client's view of the connection. The server may not have accepted it yet, so
        // tests that count sessions first wait for "INFO" or for nbConnexions.
        attend([&] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }
    void envoie(const QByteArray& octets) { m_socket.write(octets); }
    void envoieTexte(const QByteArray& nom, const QByteArray& valeur = {}) { envoie(MessageTexte(nom, valeur)); }
    int compte(const QByteArray& nom) const
    {
        return static_cast<int>(
            std::count_if(recus.begin(), recus.end(), [&](const Message& m) { return m.nom == nom; }));
    }
    // Counts from the terminal's creation, not from this call: to wait for a second answer of the
    // same name, ask for 2, since 1 would be met at once by the old one.
    bool attendMessage(const QByteArray& nom, int nombre = 1)
    {
        return attend([&] { return compte(nom) >= nombre; });
    }
    // Null when no such message came, so callers wait with attendMessage first. The pointer looks
    // into recus and must not be kept while more messages can arrive.
    const Message* dernier(const QByteArray& nom) const
    {
        for (auto it = recus.rbegin(); it != recus.rend(); ++it) {
            if (it->nom == nom) {
                return &*it;
            }
        }
        return nullptr;
    }
    bool connecte() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void ferme() { m_socket.disconnectFromHost(); }

    QList<Message> recus;

private:
    QTcpSocket m_socket;
    Tampon m_tampon;
};

class Liaison : public ::testing::Test {
protected:
    // One database serves the whole suite; tests that count rows either compare with a value read
    // beforehand or rely on rows no other test writes.
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        connexion.ouvre(base->parametres());
        sup.setConnexion(&connexion);
        sup.chargeAutomates(true);
        liaison.setConnexion(&connexion);
        liaison.AdresseEcoute = QHostAddress::LocalHost;
        // Port 0 lets the system choose a free port, which portEcoute gives back to the terminals,
        // so no fixed port has to be available.
        liaison.PortInterface = 0;
        liaison.CodeSociete = sup.CodeSociete;
        liaison.NomSociete = sup.NomSociete;
        ASSERT_TRUE(liaison.Ecoute());
    }
    quint16 port() const { return liaison.portEcoute(); }

    static test::BaseTemporaire* base;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // raccord goes before the link and the supervision it refers to, and the connection goes after
    // them.
    db::Connexion connexion;
    scenarios::TDBSupervisionKTR sup;
    HorlogeManuelle horloge;
    TCustomLiaisonInterface liaison{nullptr, &horloge};
    RaccordInterface raccord{sup, liaison};
};
test::BaseTemporaire* Liaison::base = nullptr;

TEST_F(Liaison, AConnectionGetsTheStartUpInformationStatesAndWorkshops)
{
    Terminal t(port());
    ASSERT_TRUE(t.attendMessage("INFO"));
    // "REQ_CONST" has to be the very first message, ahead of "INFO", which is why the list's head
    // is checked and not just its presence.
    EXPECT_EQ(t.recus.first().nom, "REQ_CONST");
    const InfoDemarrage info = InfoDemarrage::decode(t.dernier("INFO")->charge);
    EXPECT_EQ(info.CodeSociete, 3);
    EXPECT_EQ(info.NbLignes, 12);
    EXPECT_EQ(info.NbAteliers, 3);
    EXPECT_EQ(info.NomSociete, "KTR");

    // The spies are attached once the greeting is over, so they record only what the commands
    // below cause.
    QSignalSpy traitees(&liaison, &TCustomLiaisonInterface::OnProcessCommande);
    QSignalSpy toutes(&liaison, &TCustomLiaisonInterface::OnCommandeInterface);
    t.envoieTexte("INIT_ETATS");
    t.envoieTexte("INIT_ATELIER");
    ASSERT_TRUE(t.attendMessage("LST_ATELIER", 3));
    ASSERT_TRUE(t.attendMessage("LST_ETAT", 14));
    EXPECT_EQ(AtelierLien::decode(t.dernier("LST_ATELIER")->charge).NbPoste, 5);  // ordered by label: "Injection" last
    EXPECT_EQ(liaison.LibelleEtat(4001), "Production dégradée");
    EXPECT_EQ(liaison.LibelleEtat(4999), "Etat inconnu(4999)");

    // Sent in lower case and answered as "VERSION": the case of this command's name does not
    // matter.
    t.envoieTexte("version");
    t.envoieTexte("COUCOU");
    t.envoieTexte("NIMPORTE", "QUOI");
    ASSERT_TRUE(t.attendMessage("VERSION"));
    EXPECT_EQ(t.dernier("VERSION")->charge, "3.0.0");
    ASSERT_TRUE(t.attendMessage("COUCOU"));
    ASSERT_TRUE(t.attendMessage("ERREUR"));
    EXPECT_EQ(t.dernier("ERREUR")->charge, ": commande inconnue");
    // Every command is reported to the console; only those recognised as processed.
    ASSERT_EQ(toutes.count(), 3);
    // With INIT_ATELIER second and last here, "version" and "COUCOU", sent after it, are shown to
    // be answered without being reported as processed.
    ASSERT_EQ(traitees.count(), 2);
    EXPECT_EQ(traitees.at(1).at(1).toByteArray(), "INIT_ATELIER");
    EXPECT_EQ(toutes.at(2).at(1).toByteArray(), "NIMPORTE");
}

TEST_F(Liaison, EachTerminalGetsItsWorkshopsLinesAndTheirChanges)
{
    Terminal presses(port());
    Terminal deco(port());
    Terminal tout(port());
    presses.envoieTexte("INIT", "1");
    deco.envoieTexte("INIT", "2");
    tout.envoieTexte("INIT");
    // Workshop 1 has 5 lines and workshop 2 has 4; a plain "INIT" brings all 12, the 3 of the
    // third workshop included.
    ASSERT_TRUE(presses.attendMessage("LST_POSTE", 5));
    ASSERT_TRUE(deco.attendMessage("LST_POSTE", 4));
    ASSERT_TRUE(tout.attendMessage("LST_POSTE", 12));
    // attendMessage is content with at least 5, so pending events are run once more before the
    // exact count is checked; a surplus line would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(presses.compte("LST_POSTE"), 5);
    EXPECT_EQ(presses.dernier("LST_POSTE")->charge.size(), 465);

    scenarios::TInfoLigne* p101 = sup.lignePoste(101);
    p101->QteProduite = 1234;
    sup.pousseLigne(*p101, 3);
    ASSERT_TRUE(presses.attendMessage("LST_POSTE", 6));
    ASSERT_TRUE(tout.attendMessage("LST_POSTE", 13));
    scenarios::TInfoLigneKTR relue;
    relue.deserialise(presses.dernier("LST_POSTE")->charge);
    EXPECT_EQ(relue.NPoste, 101);
    EXPECT_EQ(relue.QteProduite, 1234);
    // An absence cannot be waited for, so the loop is given up to 50 ms in which a line wrongly
    // sent to deco could still arrive.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(deco.compte("LST_POSTE"), 4);
}

TEST_F(Liaison, QueriesAreSingleReadOnlySelects)
{
    Terminal t(port());
    t.envoieTexte("REQ", "SELECT N_POSTE, LIB_POSTE, SUR_CADENCE FROM SP_POSTE WHERE C_ATELIER = 2 ORDER BY N_POSTE");
    ASSERT_TRUE(t.attendMessage("REQ_FIN"));
    QVector<ChampRequete> champs;
    // The header must be decoded first: DecodeLigne needs the field types it gives to cut a row
    // into values.
    ASSERT_TRUE(DecodeEntete(t.dernier("REQ_ENTETE")->charge, champs));
    ASSERT_EQ(champs.size(), 3);
    EXPECT_EQ(champs[1].nom, "LIB_POSTE");
    EXPECT_EQ(champs[1].type, TypeChamp::Chaine);
    EXPECT_EQ(t.compte("REQ_VALEUR"), 4);
    QVariantList ligne;
    ASSERT_TRUE(DecodeLigne(t.dernier("REQ_VALEUR")->charge, champs, ligne));
    // The last row received, which the ORDER BY makes the highest number of the four lines of
    // workshop 2.
    EXPECT_EQ(ligne.value(0).toInt(), 204);
    EXPECT_EQ(ligne.value(1).toString(), "Marquage à chaud");
    // The end message opens with the number of rows, as 16 bits with the low byte first.
    EXPECT_EQ(qFromLittleEndian<quint16>(t.dernier("REQ_FIN")->charge.constData()), 4);

    t.envoieTexte("REQ", "UPDATE SP_POSTE SET LIB_POSTE = 'X'");
    ASSERT_TRUE(t.attendMessage("REQ_ERREUR"));
    t.envoieTexte("REQ", "SELECT * FROM TABLE_INCONNUE");
    ASSERT_TRUE(t.attendMessage("REQ_ERREUR", 2));
    EXPECT_TRUE(depuisWin1252(t.dernier("REQ_ERREUR")->charge).contains("TABLE_INCONNUE"));
    // A procedure that writes cannot either: the transaction is read-only.
    t.envoieTexte("REQ", "SELECT * FROM SP_SUPERVISON_PC('10.1.1.1')");
    ASSERT_TRUE(t.attendMessage("REQ_ERREUR", 3));
    // A valid query after three refusals shows that the session survived them; its "REQ_FIN" is
    // the second, the first dating from the opening query.
    t.envoieTexte("REQ", "SELECT COUNT(*) FROM SP_POSTE");
    ASSERT_TRUE(t.attendMessage("REQ_FIN", 2));
    // Read back on the fixture's own connection: neither the UPDATE nor the procedure may have
    // left a row behind.
    EXPECT_EQ(test::litValeur(connexion, "SELECT COUNT(*) FROM SP_POSTE WHERE LIB_POSTE = 'X'").toInt(), 0);
    EXPECT_EQ(test::litValeur(connexion, "SELECT COUNT(*) FROM SP_SUPERVISION").toInt(), 0);
}

TEST_F(Liaison, DeclarationsFromATerminal)
{
    Terminal t(port());
    const int historique = test::litValeur(connexion, "SELECT COUNT(*) FROM SP_HISTO_ETAT").toInt();
    // Built by hand so that the byte layout itself is tested: three 32-bit integers, low byte
    // first, with the line at offset 0 and the wanted state at offset 8.
    QByteArray etat(12, '\0');
    qToLittleEndian<qint32>(101, etat.data());
    qToLittleEndian<qint32>(1, etat.data() + 4);
    qToLittleEndian<qint32>(6000, etat.data() + 8);
    t.envoie(MessageEnregistrement("MODIF_ETAT_POSTE", etat));
    ASSERT_TRUE(
        attend([&] { return !sup.chercheAutomate(QHostAddress("127.0.0.2"))->commandesEnAttente().isEmpty(); }));
    // A line with a controller has its state asked of that controller: 6000 appears in the waiting
    // command, while the history has not gained a row.
    EXPECT_EQ(sup.chercheAutomate(QHostAddress("127.0.0.2"))->commandesEnAttente(), "MMW2494=6000;MMW2493=4");
    EXPECT_EQ(test::litValeur(connexion, "SELECT COUNT(*) FROM SP_HISTO_ETAT").toInt(), historique);

    plc::TUnScenario trame;
    trame.setScenario(3);
    t.envoie(MessageEnregistrement("MODIF_SCENARIO_MANUEL", ScenarioManuel{101, trame.octets(), 0}.encode()));
    // Scenario 3 has no handling here, and the terminal must be told so by name rather than left
    // without an answer.
    ASSERT_TRUE(t.attendMessage("RESULT_SCEN_NOK"));
    EXPECT_EQ(depuisWin1252(t.dernier("RESULT_SCEN_NOK")->charge), "Scénario 3 non traité");

    plc::TUnScenario debut;
    debut.setScenario(28);
    debut.setDebutOF_CodeOFCodeBarre("OF24001");  // already running on 101
    t.envoie(MessageEnregistrement("MODIF_SCENARIO_MANUEL", ScenarioManuel{102, debut.octets(), 0}.encode()));
    ASSERT_TRUE(t.attendMessage("RESULT_SCEN_NOK", 2));
    EXPECT_EQ(depuisWin1252(t.dernier("RESULT_SCEN_NOK")->charge), "Erreur : pas le premier OF à produire");

    debut.setDebutOF_CodeOFCodeBarre("OF24002");
    debut.setDebutOF_EtatMachineSouhaite(3000);
    t.envoie(MessageEnregistrement("MODIF_SCENARIO_MANUEL", ScenarioManuel{102, debut.octets(), 0}.encode()));
    ASSERT_TRUE(t.attendMessage("RESULT_SCEN_OK"));
    EXPECT_EQ(depuisWin1252(t.dernier("RESULT_SCEN_OK")->charge), "Scénario 28 OK");
    EXPECT_EQ(test::litValeur(connexion, "SELECT C_ETAT_POSTE FROM SP_POSTE_SUIVI WHERE N_POSTE = 102").toInt(), 3000);
    EXPECT_EQ(test::litValeur(connexion, "SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = 2").toInt(), 2);
}

TEST_F(Liaison, GarbageClosesOnlyThatTerminal)
{
    Terminal sage(port());
    Terminal fou(port());
    ASSERT_TRUE(fou.attendMessage("INFO"));
    // The first two bytes of a message give its length, so this announces 65,535 bytes; 19 counts
    // the literal's closing zero. The manual clock stands still, so the cut cannot come from the
    // 30 s limit on incomplete messages.
    fou.envoie(QByteArray("\xff\xff garbage garbage", 19));
    ASSERT_TRUE(attend([&] { return !fou.connecte(); }));
    sage.envoieTexte("COUCOU");
    ASSERT_TRUE(sage.attendMessage("COUCOU"));
    // Checked on the server's side too: the session has to leave the list, not just lose its
    // socket.
    ASSERT_TRUE(attend([&] { return liaison.NbSessions() == 1; }));
}

TEST_F(Liaison, BackupBlocksAndStoppingSaysGoodbye)
{
    Terminal present(port());
    ASSERT_TRUE(present.attendMessage("INFO"));
    // Those already connected are told and stay, but their queries are refused; a newcomer gets
    // "DECONNEXION" in place of "INFO".
    liaison.setBlocageTraitement(true);
    ASSERT_TRUE(present.attendMessage("SAUVE"));
    EXPECT_EQ(present.dernier("SAUVE")->charge, "OUI");
    present.envoieTexte("REQ", "SELECT 1 FROM RDB$DATABASE");
    ASSERT_TRUE(present.attendMessage("REQ_ERREUR"));
    EXPECT_EQ(present.dernier("REQ_ERREUR")->charge, "Sauvegarde en cours.");
    Terminal pendant(port());
    ASSERT_TRUE(pendant.attendMessage("DECONNEXION"));
    EXPECT_EQ(pendant.compte("INFO"), 0);
    liaison.setBlocageTraitement(false);

    // Session numbers grow and are never reused.
    EXPECT_EQ(liaison.session(0)->NumUnique, 1);
    // The terminal turned away during the backup still holds a session and used up number 2. Once
    // it leaves, the next arrival takes its place at index 1 but gets number 3.
    EXPECT_EQ(liaison.session(1)->NumUnique, 2);
    pendant.ferme();
    ASSERT_TRUE(attend([&] { return liaison.NbSessions() == 1; }));
    Terminal apres(port());
    ASSERT_TRUE(apres.attendMessage("INFO"));
    EXPECT_EQ(liaison.session(1)->NumUnique, 3);

    liaison.Arrete();
    ASSERT_TRUE(present.attendMessage("DECONNEXION"));
    ASSERT_TRUE(apres.attendMessage("DECONNEXION"));
}

TEST_F(Liaison, TheCommandLineClientTalksToTheServer)
{
    const QByteArray programme = qgetenv("VELT_LIAISON");
    if (programme.isEmpty()) {
        GTEST_SKIP() << "VELT_LIAISON not set";
    }
    QProcess outil;
    outil.start(QString::fromLocal8Bit(programme), {"--port", QString::number(port()), "--duree", "1", "INIT_ATELIER",
                                                    "REQ=SELECT COUNT(*) AS N FROM SP_POSTE", "INIT=3"});
    // The client is a separate process served by this thread, so the wait has to keep the event
    // loop running; blocking until the process ends would leave its requests unanswered. A program
    // that fails to start also ends the wait, and the empty output then fails the checks.
    ASSERT_TRUE(attend([&] { return outil.state() == QProcess::NotRunning; }, 15000));
    const QString texte = QString::fromUtf8(outil.readAllStandardOutput());
    EXPECT_TRUE(texte.contains("INFO société 3 KTR, 12 lignes, 3 ateliers")) << qPrintable(texte);
    EXPECT_TRUE(texte.contains("LST_ATELIER 1 Injection (5 postes)")) << qPrintable(texte);
    EXPECT_TRUE(texte.contains("REQ_FIN 1 lignes")) << qPrintable(texte);
    // "INIT=3" asks for the third workshop alone, hence 3 lines and not 12.
    EXPECT_EQ(texte.count("LST_POSTE"), 3) << qPrintable(texte);
}

// Last of the suite: it adds a station without controller to the shared database.
TEST_F(Liaison, AnOrderChangeOnALineWithoutControllerRecordsItsState)
{
    connexion.executeImmediat("INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, C_ATELIER) VALUES (401, 'Poste manuel', 3)");
    // The supervision works from lines held in memory, so the new station is unknown to it until
    // they are loaded again.
    sup.chargeAutomates(true);
    ASSERT_NE(sup.lignePoste(401), nullptr);
    // Only the line number is filled in; the other 11 bytes stay at zero.
    QByteArray changement(15, '\0');
    qToLittleEndian<qint32>(401, changement.data());
    QSignalSpy declarations(&sup, &scenarios::TDBSupervision2::OnModifChangementOF);
    Terminal t(port());
    t.envoie(MessageEnregistrement("MODIF_CHANGEMENT_OF", changement));
    ASSERT_TRUE(attend([&] { return declarations.count() == 1; }));
    EXPECT_EQ(test::litValeur(connexion, "SELECT C_ETAT_POSTE FROM SP_POSTE_SUIVI WHERE N_POSTE = 401").toInt(), 2000);
}

TEST_F(Liaison, ATerminalThatStopsReadingIsCutAndTheOthersAreServed)
{
    QStringList coupures;
    QObject::connect(&liaison, &TCustomLiaisonInterface::OnSessionCoupee,
                     [&](const QString& adresse, const QString& raison) { coupures << adresse + " " + raison; });
    // Lowered so that the limit is reached after a modest amount of unread data.
    liaison.TamponSortieMax = 256 * 1024;
    Terminal lecteur(port());
    // A terminal that reads nothing: Qt's own buffer stays small, then the
    // system's fill, then the server's.
    QTcpSocket muet;
    muet.setReadBufferSize(1024);
    muet.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(muet.waitForConnected(3000));
    ASSERT_TRUE(attend([&] { return liaison.nbConnexions() == 2; }));
    const QByteArray ligne(4000, 'x');
    // Stops at the first cut. The bound of 20,000 messages of 4,000 bytes, about 80 MB, ends the
    // loop even if no cut ever comes.
    for (int i = 0; i < 20000 && coupures.isEmpty(); ++i) {
        liaison.diffuseEnregistrement("PING", ligne);
        // Lets lecteur empty its socket between two messages; without this its own output would
        // pile up as well and it could be cut too.
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(coupures.size(), 1);
    EXPECT_EQ(coupures.first(), "127.0.0.1 le terminal ne lit plus ce qui lui est envoyé");
    ASSERT_TRUE(attend([&] { return liaison.nbConnexions() == 1; }));
    lecteur.envoieTexte("COUCOU");
    EXPECT_TRUE(lecteur.attendMessage("COUCOU"));
}

TEST_F(Liaison, AMessageLeftIncompleteEndsItsSession)
{
    QStringList coupures;
    QObject::connect(&liaison, &TCustomLiaisonInterface::OnSessionCoupee,
                     [&](const QString&, const QString& raison) { coupures << raison; });
    Terminal t(port());
    ASSERT_TRUE(attend([&] { return liaison.nbConnexions() == 1; }));
    // 4,000 bytes announced, 10 sent.
    QByteArray debut(2, '\0');
    // 4000 is 0x0FA0: 0xA0 goes first, then 0x0F.
    debut[0] = static_cast<char>(4000 & 0xFF);
    debut[1] = static_cast<char>(4000 >> 8);
    t.envoie(debut + "LST_POSTE=");
    QElapsedTimer chrono;
    chrono.start();
    // Real time for the ten bytes to reach the server. The manual clock does not move meanwhile,
    // so the age of the message starts from a known point.
    while (chrono.elapsed() < 200) {
        QCoreApplication::processEvents();
    }
    // 29 s is under the limit and the session stays; 2 s more make 31 s and it is cut. surveille
    // is called by hand to test each moment exactly.
    horloge.avance(29000);
    liaison.surveille();
    EXPECT_TRUE(t.connecte());
    horloge.avance(2000);
    liaison.surveille();
    ASSERT_TRUE(attend([&] { return !t.connecte(); }));
    EXPECT_EQ(coupures, QStringList{"message incomplet depuis plus de 30 s"});
}

TEST_F(Liaison, SessionsAreBoundedInAllAndPerAddress)
{
    QStringList coupures;
    QObject::connect(&liaison, &TCustomLiaisonInterface::OnSessionCoupee,
                     [&](const QString& adresse, const QString& raison) { coupures << adresse + " " + raison; });
    liaison.SessionsParAdresseMax = 2;
    liaison.SessionsMax = 3;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto ouvre = [&](const char* depuis) {
        auto s = std::make_unique<QTcpSocket>();
        // Each socket leaves from a chosen loopback address, so one machine can pass for several.
        // This needs the whole loopback range to be usable, as on Linux.
        s->bind(QHostAddress(QString::fromLatin1(depuis)), 0);
        s->connectToHost(QHostAddress::LocalHost, port());
        s->waitForConnected(3000);
        // Kept until the test ends: a destroyed socket would close its session and free a place,
        // which would falsify the counts.
        sockets.push_back(std::move(s));
        QElapsedTimer chrono;
        chrono.start();
        // The client can be connected before the server has looked at it, so the loop runs for 100
        // ms to let the session be accepted or cut.
        while (chrono.elapsed() < 100) {
            QCoreApplication::processEvents();
        }
    };
    ouvre("127.0.0.1");
    ouvre("127.0.0.1");
    ouvre("127.0.0.1");  // a third from the same address: refused
    EXPECT_EQ(liaison.nbConnexions(), 2);
    ouvre("127.0.0.5");  // another address still comes in
    EXPECT_EQ(liaison.nbConnexions(), 3);
    ouvre("127.0.0.6");  // but no more than three in all
    EXPECT_EQ(liaison.nbConnexions(), 3);
    // A refused connection takes no place: after the third attempt 2 are counted, so the other
    // address still fits under 3.
    ASSERT_EQ(coupures.size(), 2) << qPrintable(coupures.join('\n'));
    EXPECT_EQ(coupures.at(0), "127.0.0.1 trop de connexions depuis cette adresse (2)");
    EXPECT_EQ(coupures.at(1), "127.0.0.6 trop de terminaux connectés (3)");
}

TEST_F(Liaison, PasswordGuessesAreSlowedThenRefusedForAWhile)
{
    // The callback returns a checker, and it is the checker that receives the password offered.
    liaison.OnValideMDP = [] { return [](const QString& offert) { return offert == "ABC"; }; };
    QStringList acceptes;
    liaison.OnMDPAccepte = [&](const QString& offert) { acceptes << offert; };
    // One millisecond keeps the delay after each failure in play without slowing the test.
    liaison.DelaiEchecMDPMs = 1;
    liaison.EchecsMDPMax = 3;
    liaison.DureeRefusMDPMs = 60000;
    QSignalSpy refus(&liaison, &TCustomLiaisonInterface::OnMDPRefuse);
    Terminal t(port());
    int reponses = 0;
    const auto essaie = [&](const QByteArray& mdp) {
        t.envoieTexte("GET_MDP", mdp);
        ++reponses;
        // Waits for the total number of answers so far, so each try reads its own answer and not
        // an earlier one.
        EXPECT_TRUE(t.attendMessage("MDP", reponses));
        return t.dernier("MDP")->charge;
    };
    EXPECT_EQ(essaie("ABC"), QByteArray(1, '\1'));
    EXPECT_EQ(acceptes, QStringList{"ABC"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(essaie("XYZ"), QByteArray(1, '\0'));
    }
    // Three failures reach the maximum and give a single report, which carries the count of 3.
    ASSERT_EQ(refus.count(), 1);
    EXPECT_EQ(refus.at(0).at(1).toInt(), 3);
    // Refused for a minute, the right one included; then heard again.
    EXPECT_EQ(essaie("ABC"), QByteArray(1, '\0'));
    // One millisecond beyond the 60,000 of the refusal.
    horloge.avance(60001);
    EXPECT_EQ(essaie("ABC"), QByteArray(1, '\1'));
    EXPECT_EQ(refus.count(), 1);
}

TEST_F(Liaison, QueriesRunAsAUserThatCanOnlyReadWhatTerminalsShow)
{
    db::ParametresConnexion parametres = base->parametres();
    parametres.utilisateur = "VELT_TERMINAL";
    parametres.role = "ROLE_TERMINAL";
    parametres.motDePasse.clear();
    // No clock is passed, so the executor follows the system's: the one-second limit below is real
    // time, and the fixture's manual clock has no hold on it.
    ExecuteurRequetes requetes(parametres);
    requetes.SecondesMax = 1;
    requetes.OctetsMax = 2000;
    liaison.setRequetes(&requetes);
    Terminal t(port());
    Terminal autre(port());
    int fins = 0;
    const auto demande = [&](const QString& sql) {
        t.envoieTexte("REQ", versWin1252(sql));
        ++fins;
        // A query ends with either message, so both are counted together; the last one received is
        // then the ending of this query.
        EXPECT_TRUE(attend([&] { return t.compte("REQ_FIN") + t.compte("REQ_ERREUR") >= fins; }, 10000))
            << qPrintable(sql);
        return t.recus.last();
    };
    // Firebird generators live outside transactions, so no rollback would undo a GEN_ID. Comparing
    // the value before and after shows that the call had no effect.
    const qint64 generateur = connexion.generateur("GEN_SP_OF", 0);
    struct Cas {
        const char* sql;
        bool accepte;
    };
    const Cas cas[] = {
        {"SELECT DATE_LIMITE, OBSERVATION FROM SP_OF WHERE C_OF = 1", true},
        {"SELECT GEN_ID(GEN_SP_OF, -100) FROM RDB$DATABASE", false},  // no right on the generator
        {"SELECT * FROM SP_MDP", false},                              // nor on the passwords
        {"SELECT MON$SQL_TEXT FROM MON$STATEMENTS", false},           // other sessions' statements
        {"SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES", false},   // procedure sources
        {"SELECT * FROM SP_OF", false},                               // more than 2,000 bytes
        {"EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END", false},
        {"SELECT 1 FROM RDB$DATABASE; DELETE FROM SP_OF", false},
        {"/* a remark */ WITH T AS (SELECT C_OF FROM SP_OF) SELECT COUNT(*) FROM T", true},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(demande(QString::fromLatin1(c.sql)).nom, c.accepte ? "REQ_FIN" : "REQ_ERREUR") << c.sql;
    }
    EXPECT_EQ(connexion.generateur("GEN_SP_OF", 0), generateur);

    // A query that would run for minutes is cancelled at its time; meanwhile
    // the server answers everyone, and the same terminal's second query waits
    // for nothing: it is refused.
    QElapsedTimer chrono;
    chrono.start();
    t.envoieTexte("REQ", "SELECT COUNT(*) FROM SP_OF A, SP_OF B, SP_OF C, SP_OF D, SP_OF E, SP_OF F");
    t.envoieTexte("REQ", "SELECT 1 FROM RDB$DATABASE");
    // Both queries will end in an error, one refused and one cancelled; counting them here keeps
    // the total right for the last call to demande.
    fins += 2;
    ASSERT_TRUE(t.attendMessage("REQ_ERREUR", t.compte("REQ_ERREUR") + 1));
    EXPECT_EQ(depuisWin1252(t.dernier("REQ_ERREUR")->charge), "Une requête est déjà en cours.");
    autre.envoieTexte("COUCOU");
    EXPECT_TRUE(autre.attendMessage("COUCOU"));
    // Under the one-second limit, so the refusal and the other terminal's answer came while the
    // long query was still running.
    EXPECT_LT(chrono.elapsed(), 900);
    const int erreurs = t.compte("REQ_ERREUR");
    ASSERT_TRUE(attend([&] { return t.compte("REQ_ERREUR") > erreurs; }, 10000));
    EXPECT_LT(chrono.elapsed(), 5000);
    EXPECT_TRUE(t.dernier("REQ_ERREUR")->charge.contains("cancel")) << t.dernier("REQ_ERREUR")->charge.constData();
    // The worker must still serve after a cancel, which this query shows.
    EXPECT_EQ(demande("SELECT 1 FROM RDB$DATABASE").nom, "REQ_FIN");
    // requetes is local and disappears before the fixture's link, so it is detached first.
    liaison.setRequetes(nullptr);
}

}  // namespace
