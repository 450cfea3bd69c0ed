// The file-transfer service: its command reading as tables, then the service
// on loopback driven by curl as the terminals' firmware would.
#include "commandeftp.h"
#include "serveurftp.h"

#include "testing/attente.h"
#include "testing/curl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::services;

namespace {

TEST(LectureFtp, LinesVerbsAndWhatIsConsumed)
{
    struct Cas {
        QByteArray octets;
        StatutLecture statut;
        qsizetype consomme;
        QByteArray verbe;
        QString parametre;
    };
    const Cas cas[] = {
        {"USER terminal\r\n", StatutLecture::Complete, 15, "USER", "terminal"},
        {"retr  a b.txt\r\nNOOP\r\n", StatutLecture::Complete, 15, "RETR", "a b.txt"},
        {"PASV\n", StatutLecture::Complete, 5, "PASV", ""},
        {"USER termi", StatutLecture::Incomplete, 0, "", ""},
        {"", StatutLecture::Incomplete, 0, "", ""},
        {"RETR a\tb\r\n", StatutLecture::Mauvaise, 10, "", ""},
        {QByteArray("RETR a\0b\r\n", 10), StatutLecture::Mauvaise, 10, "", ""},
        {"R2D2 x\r\n", StatutLecture::Mauvaise, 8, "", ""},
        {"HELLO\r\n", StatutLecture::Mauvaise, 7, "", ""},
        {"\r\n", StatutLecture::Mauvaise, 2, "", ""},
        {QByteArray(2000, 'A'), StatutLecture::Mauvaise, 0, "", ""},  // never ends: the session ends
        {"NOOP " + QByteArray(1100, 'x') + "\r\n", StatutLecture::Mauvaise, 1107, "", ""},
    };
    for (const Cas& c : cas) {
        const LectureFtp l = LitCommandeFtp(c.octets);
        EXPECT_EQ(l.statut, c.statut) << c.octets.left(30).toStdString();
        EXPECT_EQ(l.consomme, c.consomme) << c.octets.left(30).toStdString();
        EXPECT_EQ(l.commande.verbe, c.verbe);
        EXPECT_EQ(l.commande.parametre, c.parametre);
    }
}

TEST(LectureFtp, FileNamesNeverLeaveTheWorkingFolder)
{
    const std::pair<QString, QString> cas[] = {
        {"recette.csv", "recette.csv"},
        {"../x", "x"},
        {"/etc/passwd", "passwd"},
        {"C:\\x", "x"},
        {"C:x", "x"},
        {"..", ""},
        {"a/..", ""},
        {"dir/", ""},
        {QString("a\x01"
                 "b"),
         ""},
        {"./a", "a"},
        {":x", ""},
        {"d/:y", ""},
    };
    for (const auto& [parametre, nom] : cas) {
        EXPECT_EQ(NomFichierFtp(parametre), nom) << parametre.toStdString();
    }
}

// A service on loopback, its folder, and curl.
struct Ftp : ::testing::Test {
    QTemporaryDir dossier;
    QTemporaryDir client;
    TServeurFtp serveur;
    QStringList traces;

    void SetUp() override
    {
        serveur.DossierTravail = dossier.path();
        serveur.DelaiTelechargementMs = 200;
        serveur.TailleMax = 100000;
        serveur.adresseAutorisee = [](const QHostAddress& a) { return a == QHostAddress("127.0.0.2"); };
        serveur.trace = [this](const QHostAddress& a, const QString& l) { traces << a.toString() + " " + l; };
        ASSERT_TRUE(serveur.demarre(QHostAddress("127.0.0.1"), 0)) << serveur.erreur().toStdString();
    }
    // curl from that local address; its exit code (the event loop runs meanwhile).
    int curl(const QString& depuis, QStringList arguments, QByteArray* sortie = nullptr)
    {
        return test::Curl(QStringList{"--interface", depuis} + arguments, sortie);
    }
    QString url(const QString& chemin = {}) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(serveur.port()).arg(chemin);
    }
    static void ecrit(const QString& chemin, const QByteArray& octets)
    {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
    }
    // A controller's session by hand: logged in, its answers read line by line.
    struct Session {
        QTcpSocket controle;
        QByteArray recu;
        bool attend(const QByteArray& code)
        {
            return test::attend([&] {
                recu += controle.readAll();
                return recu.contains("\r\n" + code) || recu.startsWith(code);
            });
        }
        void commande(const QByteArray& ligne)
        {
            recu.clear();
            controle.write(ligne + "\r\n");
        }
        // PASV, then the data connection to the port it gives.
        std::unique_ptr<QTcpSocket> donnees()
        {
            commande("PASV");
            if (!attend("227")) {
                return nullptr;
            }
            const QList<QByteArray> n = recu.mid(recu.indexOf('(') + 1).split(')').value(0).split(',');
            auto d = std::make_unique<QTcpSocket>();
            d->bind(QHostAddress("127.0.0.2"));
            d->connectToHost(QHostAddress("127.0.0.1"),
                             static_cast<quint16>(n.value(4).toInt() * 256 + n.value(5).toInt()));
            return d->waitForConnected(5000) ? std::move(d) : nullptr;
        }
    };
    std::unique_ptr<Session> session()
    {
        auto s = std::make_unique<Session>();
        s->controle.bind(QHostAddress("127.0.0.2"));
        s->controle.connectToHost(QHostAddress("127.0.0.1"), serveur.port());
        if (!s->controle.waitForConnected(5000) || !s->attend("220")) {
            return nullptr;
        }
        s->commande("USER terminal");
        s->attend("331");
        s->commande("PASS x");
        return s->attend("230") ? std::move(s) : nullptr;
    }
};

TEST_F(Ftp, TheTerminalAccountFromAControllerUploadsListsDownloadsAndDeletes)
{
    ecrit(client.filePath("recette.csv"), "ref;qte\r\n0FL50;240\r\n");
    ASSERT_EQ(curl("127.0.0.2", {"--user", "TERMINAL:", "-T", client.filePath("recette.csv"), url()}), 0);
    EXPECT_TRUE(QFile::exists(dossier.filePath("recette.csv")));
    QByteArray liste;
    ASSERT_EQ(curl("127.0.0.2", {"--user", "terminal:x", url()}, &liste), 0);
    EXPECT_TRUE(liste.contains("recette.csv")) << liste.toStdString();
    EXPECT_TRUE(liste.contains("c:\\virtuel\\terminal"));
    // A name with a path reads the working folder's file of that name.
    QByteArray lu;
    ASSERT_EQ(curl("127.0.0.2", {"--user", "terminal:", url("autre/dossier/recette.csv")}, &lu), 9);  // CWD refused
    ASSERT_EQ(
        curl("127.0.0.2", {"--user", "terminal:", "--ftp-method", "nocwd", url("autre/dossier/recette.csv")}, &lu), 0);
    EXPECT_EQ(lu, "ref;qte\r\n0FL50;240\r\n");
    EXPECT_TRUE(traces.join('\n').contains("Attente ftp"));
    EXPECT_TRUE(traces.join('\n').contains("127.0.0.2 FTP < PASS ********"));
    EXPECT_FALSE(traces.join('\n').contains("PASS x"));
    ASSERT_EQ(curl("127.0.0.2", {"--user", "terminal:", url(), "-Q", "DELE recette.csv"}), 0);
    EXPECT_FALSE(QFile::exists(dossier.filePath("recette.csv")));
}

TEST_F(Ftp, OtherAddressesOtherAccountsTraversalsAndLargeFilesAreRefused)
{
    ecrit(dossier.filePath("passwd"), "le fichier du dossier");
    // The right account from an address that is no controller: refused at its
    // connection ("530" for greeting, which curl calls a weird reply).
    EXPECT_EQ(curl("127.0.0.1", {"--user", "terminal:", url()}), 8);
    // Another account from a controller.
    EXPECT_EQ(curl("127.0.0.2", {"--user", "anonymous:a@b", url()}), 67);
    // A traversal only ever reaches the working folder.
    QByteArray lu;
    ASSERT_EQ(curl("127.0.0.2", {"--user", "terminal:", "--ftp-method", "nocwd", url("../../../../etc/passwd")}, &lu),
              0);
    EXPECT_EQ(lu, "le fichier du dossier");
    ASSERT_EQ(curl("127.0.0.2", {"--user", "terminal:", "--ftp-method", "nocwd", url("%2E%2E")}, &lu), 78);
    // Too large: refused, and nothing of it kept.
    ecrit(client.filePath("gros.bin"), QByteArray(300000, 'x'));
    EXPECT_NE(curl("127.0.0.2", {"--user", "terminal:", "-T", client.filePath("gros.bin"), url()}), 0);
    EXPECT_FALSE(QFile::exists(dossier.filePath("gros.bin")));
    EXPECT_TRUE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").isEmpty());
    EXPECT_EQ(serveur.nbClients() >= 0, true);
}

TEST_F(Ftp, NothingSentAfterQuitRuns)
{
    ecrit(dossier.filePath("garde.txt"), "x");
    QTcpSocket client;
    client.bind(QHostAddress("127.0.0.2"));
    client.connectToHost(QHostAddress("127.0.0.1"), serveur.port());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("USER terminal\r\nPASS x\r\nQUIT\r\nDELE garde.txt\r\n");
    QByteArray recu;
    ASSERT_TRUE(test::attend([&] {
        recu += client.readAll();
        return recu.contains("221");
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(dossier.filePath("garde.txt")));
    EXPECT_FALSE(recu.contains("250"));
}

// Addresses that may not log in take no session; a session that does not log
// in is closed after its time, NOOPs or not, and others from a controller still get in.
TEST_F(Ftp, StrangersTakeNoPlaceAndASessionHasAFixedTimeToLogIn)
{
    serveur.SessionsMax = 2;
    serveur.DelaiConnexionMs = 300;
    std::vector<std::unique_ptr<QTcpSocket>> etrangers;
    for (int i = 0; i < 5; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress("127.0.0.1"));
        s->connectToHost(QHostAddress("127.0.0.1"), serveur.port());
        ASSERT_TRUE(s->waitForConnected(5000));
        etrangers.push_back(std::move(s));
    }
    QByteArray refus;
    ASSERT_TRUE(test::attend([&] {
        refus += etrangers[0]->readAll();
        return refus.contains("530");
    }));
    EXPECT_EQ(serveur.nbClients(), 0);
    EXPECT_TRUE(traces.join('\n').contains("adresse non autorisée"));

    // A controller's session that only sends NOOP is closed after its time to log in.
    QTcpSocket lent;
    lent.bind(QHostAddress("127.0.0.2"));
    lent.connectToHost(QHostAddress("127.0.0.1"), serveur.port());
    ASSERT_TRUE(lent.waitForConnected(5000));
    QByteArray recu;
    QElapsedTimer chrono;
    chrono.start();
    ASSERT_TRUE(test::attend([&] {
        lent.write("NOOP\r\n");
        recu += lent.readAll();
        return recu.contains("421 Délai de connexion dépassé");
    }));
    EXPECT_GE(chrono.elapsed(), 250);
    // Meanwhile and afterwards, a controller logs in.
    EXPECT_EQ(curl("127.0.0.2", {"--user", "terminal:", url()}), 0);
}

// A link in the working folder reaches nothing outside it, either way.
TEST_F(Ftp, SymbolicLinksOutOfTheFolderAreNeitherReadNorWrittenThrough)
{
    QTemporaryDir dehors;
    ecrit(dehors.filePath("secret.txt"), "hors du dossier");
    ASSERT_TRUE(QFile::link(dehors.filePath("secret.txt"), dossier.filePath("lien.txt")));
    QByteArray lu;
    EXPECT_NE(curl("127.0.0.2", {"--user", "terminal:", "--ftp-method", "nocwd", url("lien.txt")}, &lu), 0);
    EXPECT_FALSE(lu.contains("hors du dossier"));
    auto s = session();
    ASSERT_NE(s, nullptr);
    s->commande("SIZE lien.txt");
    EXPECT_TRUE(s->attend("550"));
    ecrit(client.filePath("lien.txt"), "remplacé");
    EXPECT_NE(curl("127.0.0.2", {"--user", "terminal:", "-T", client.filePath("lien.txt"), url()}), 0);
    QFile secret(dehors.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "hors du dossier");
}

// Two terminals sending the same name at once: each writes its own temporary
// file, both are told the truth, and the name ends with one whole file.
TEST_F(Ftp, TwoUploadsOfOneNameKeepOneWholeFile)
{
    auto a = session();
    auto b = session();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto da = a->donnees();
    auto db = b->donnees();
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    a->commande("STOR recette.csv");
    ASSERT_TRUE(a->attend("150"));
    b->commande("STOR recette.csv");
    ASSERT_TRUE(b->attend("150"));
    const QByteArray contenuA = QByteArray(20000, 'a');
    const QByteArray contenuB = QByteArray(30000, 'b');
    da->write(contenuA.left(10000));
    db->write(contenuB);
    da->write(contenuA.mid(10000));
    ASSERT_TRUE(test::attend([&] { return da->bytesToWrite() == 0; }));
    da->disconnectFromHost();
    ASSERT_TRUE(a->attend("226"));
    ASSERT_TRUE(test::attend([&] { return db->bytesToWrite() == 0; }));
    db->disconnectFromHost();
    ASSERT_TRUE(b->attend("226"));
    QFile garde(dossier.filePath("recette.csv"));
    ASSERT_TRUE(garde.open(QIODevice::ReadOnly));
    EXPECT_EQ(garde.readAll(), contenuB);  // the last one finished
    EXPECT_TRUE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").isEmpty());
}

// A download nobody reads holds the session's one transfer: no second one
// starts beside it to pile up in the server.
TEST_F(Ftp, OneTransferAtATimePerSession)
{
    ecrit(dossier.filePath("gros.bin"), QByteArray(4 * 1024 * 1024, 'x'));
    serveur.DelaiTelechargementMs = 0;
    auto s = session();
    ASSERT_NE(s, nullptr);
    auto d = s->donnees();
    ASSERT_NE(d, nullptr);
    d->setReadBufferSize(1024);  // a client that does not read
    s->commande("RETR gros.bin");
    ASSERT_TRUE(s->attend("150"));
    s->commande("PASV");
    EXPECT_TRUE(s->attend("425"));
    s->commande("RETR gros.bin");
    EXPECT_TRUE(s->attend("425"));
    // Read at last, the file comes whole and the session is free again.
    d->setReadBufferSize(0);
    QByteArray lu;
    ASSERT_TRUE(test::attend(
        [&] {
            lu += d->readAll();
            return lu.size() >= 4 * 1024 * 1024 && s->attend("226");
        },
        20000));
    EXPECT_EQ(lu.size(), 4 * 1024 * 1024);
    EXPECT_NE(s->donnees(), nullptr);
}

}  // namespace
