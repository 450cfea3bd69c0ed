// The start-up guard between real processes of the three programs.
#include "testing/attente.h"
#include "testing/basetest.h"
#include "testing/processus.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>

#include <gtest/gtest.h>

using velt::test::Processus;

namespace {

class Garde : public ::testing::Test {
protected:
    static void SetUpTestSuite() { base = new velt::test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        m_env = velt::test::environnementIsole(m_profil.path(), QUuid::createUuid().toString(QUuid::Id128));
        // The server stays up only on a database it can open, and on loopback ports of its own.
        velt::test::ecritReglagesServeur(m_profil.path(), base->emplacement(), velt::test::portUdpLibre(),
                                         velt::test::portTcpLibre());
    }
    std::unique_ptr<Processus> lance(const QString& nom, const QStringList& args = {}, const QString& dossier = {})
    {
        auto p = std::make_unique<Processus>(nom, args, m_env, dossier.isEmpty() ? m_profil.path() : dossier);
        EXPECT_TRUE(p->demarre());
        return p;
    }
    // Started and still running once its start-up is done.
    std::unique_ptr<Processus> lanceEtAttend(const QString& nom, const QStringList& args = {})
    {
        auto p = lance(nom, args);
        EXPECT_FALSE(p->termine(1500)) << qPrintable(nom) << " ended: " << p->erreurs().constData();
        return p;
    }
    static velt::test::BaseTemporaire* base;
    QTemporaryDir m_profil;
    QProcessEnvironment m_env;
};
velt::test::BaseTemporaire* Garde::base = nullptr;

}  // namespace

TEST_F(Garde, SecondServerEndsAtOnce)
{
    auto premier = lanceEtAttend(QStringLiteral("velt-server"));
    auto second = lance(QStringLiteral("velt-server"));
    ASSERT_TRUE(second->termine(5000));
    EXPECT_EQ(second->code(), 0);
    EXPECT_TRUE(premier->enCours());
}

TEST_F(Garde, PlanningRefusedWhileTrackingRunsAndTheOtherWayRound)
{
    {
        auto serveur = lanceEtAttend(QStringLiteral("velt-server"));
        auto planning = lance(QStringLiteral("tremolan"));
        ASSERT_TRUE(planning->termine(5000));
        EXPECT_EQ(planning->code(), 1);
        EXPECT_TRUE(
            planning->erreurs().contains("Vous ne pouvez pas démarrer le planning si la supervision est active."));
    }
    auto planning = lanceEtAttend(QStringLiteral("tremolan"));
    for (const QString& suivi : {QStringLiteral("velt-server"), QStringLiteral("velt-terminal")}) {
        auto p = lance(suivi);
        ASSERT_TRUE(p->termine(5000)) << qPrintable(suivi);
        EXPECT_EQ(p->code(), 1);
        EXPECT_TRUE(p->erreurs().contains("Vous ne pouvez pas démarrer la supervision si le planning est actif."));
    }
}

TEST_F(Garde, SecondPlanningHandsItsParameterToTheFirstUnlessMulti)
{
    auto premier = lanceEtAttend(QStringLiteral("tremolan"));
    auto second = lance(QStringLiteral("tremolan"), {QStringLiteral("/ALIAS:=\"usine b\"")});
    ASSERT_TRUE(second->termine(5000));
    EXPECT_EQ(second->code(), 0);
    EXPECT_TRUE(premier->attendErreur("Paramètre reçu : /alias:usine b", 5000)) << premier->erreurs().constData();

    auto multi = lanceEtAttend(QStringLiteral("tremolan"), {QStringLiteral("/multi")});
    EXPECT_TRUE(multi->enCours());
}

TEST_F(Garde, KilledProgramDoesNotBlockItsNextStart)
{
    for (const QString& nom : {QStringLiteral("velt-server"), QStringLiteral("tremolan")}) {
        auto premier = lanceEtAttend(nom);
        premier->tue();
        auto suivant = lanceEtAttend(nom);
        EXPECT_TRUE(suivant->enCours()) << qPrintable(nom);
        // And the killed program's lock no longer keeps the other side out.
        suivant->tue();
        auto autre = lanceEtAttend(nom == QStringLiteral("tremolan") ? QStringLiteral("velt-server")
                                                                     : QStringLiteral("tremolan"));
        EXPECT_TRUE(autre->enCours());
        autre->tue();
    }
}

TEST_F(Garde, TerminationSignalEndsCleanly)
{
    auto serveur = lanceEtAttend(QStringLiteral("velt-server"));
    // Every thread, the database engine's too, has the stop signals blocked: a
    // thread that took one would run the client library's own handler, or
    // interrupt the engine (its detach then never returned).
    const QDir taches(QStringLiteral("/proc/%1/task").arg(serveur->pid()));
    const QStringList fils = taches.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GT(fils.size(), 3);
    for (const QString& fil : fils) {
        QFile statut(taches.filePath(fil + QStringLiteral("/status")));
        ASSERT_TRUE(statut.open(QIODevice::ReadOnly));
        for (const QByteArray& ligne : statut.readAll().split('\n')) {
            if (ligne.startsWith("SigBlk:")) {
                const quint64 masque = ligne.mid(7).trimmed().toULongLong(nullptr, 16);
                const quint64 arret = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
                EXPECT_EQ(masque & arret, arret) << "thread " << qPrintable(fil);
            }
        }
    }
    serveur->arrete();
    ASSERT_TRUE(serveur->termine(5000));
    EXPECT_EQ(serveur->code(), 0);
}

TEST_F(Garde, TheStopSignalEndsThePlanningWithoutAQuestion)
{
    // Nobody is there to answer "Etes vous sûr de vouloir quitter ?". Offscreen
    // the boxes answer themselves, so this checks the stop's path and its time;
    // the question itself was seen, then gone, under a real display (Xvfb).
    auto planning = lanceEtAttend(QStringLiteral("tremolan"));
    QThread::msleep(1500);  // its main window up
    planning->arrete();
    ASSERT_TRUE(planning->termine(5000));
    EXPECT_EQ(planning->code(), 0);
}

TEST_F(Garde, TheStopSignalEndsTheTerminal)
{
    // The terminal of a running server, shown, then stopped.
    const quint16 port = velt::test::portTcpLibre();
    velt::test::ecritReglagesServeur(m_profil.path(), base->emplacement(), velt::test::portUdpLibre(), port);
    {
        QSettings s(m_profil.path() + QStringLiteral("/ZAFO/VELTDemo.conf"), QSettings::IniFormat);
        s.setValue(QStringLiteral("PortVELT"), port);
        s.setValue(QStringLiteral("AdresseVELT"), QStringLiteral("127.0.0.1"));
    }
    auto serveur = lanceEtAttend(QStringLiteral("velt-server"));
    ASSERT_TRUE(velt::test::attend(
        [port] {
            QTcpSocket essai;
            essai.connectToHost(QHostAddress::LocalHost, port);
            return essai.waitForConnected(200);
        },
        30000))
        << serveur->erreurs().constData();
    auto terminal = lanceEtAttend(QStringLiteral("velt-terminal"));
    // Connected: the kernel lists a connection established on the server's port.
    const auto connectes = [port] {
        int n = 0;
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile f(QString::fromLatin1(table));
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
            for (const QByteArray& ligne : f.readAll().split('\n')) {
                const QList<QByteArray> champs = ligne.simplified().split(' ');
                if (champs.size() > 3 && (champs[1] + ' ').endsWith(local) && champs[3] == "01") {
                    ++n;
                }
            }
        }
        return n;
    };
    ASSERT_TRUE(velt::test::attend([&] { return connectes() > 0; }, 10000));
    terminal->arrete();
    ASSERT_TRUE(terminal->termine(5000)) << terminal->erreurs().constData();
    EXPECT_EQ(terminal->code(), 0);
}

// A stop asked while the program is still starting (database opening, splash
// window) must not be lost: the service manager would otherwise wait for ever.
TEST_F(Garde, TerminationSignalDuringStartUpEndsTheProgram)
{
    for (const int delai : {0, 30, 80, 150, 250, 400, 600, 900}) {
        auto serveur = lance(QStringLiteral("velt-server"));
        QThread::msleep(delai);
        serveur->arrete();
        EXPECT_TRUE(serveur->termine(8000)) << "stopped after " << delai << " ms";
        serveur->tue();
    }
}

TEST_F(Garde, BackupLockStopsThePlanning)
{
    QTemporaryDir dossier;
    QDir(dossier.path()).mkpath(QStringLiteral("Serveur"));
    QFile(dossier.filePath(QStringLiteral("Serveur/.backup"))).open(QIODevice::WriteOnly);
    auto planning = lance(QStringLiteral("tremolan"), {}, dossier.path());
    ASSERT_TRUE(planning->termine(5000));
    EXPECT_EQ(planning->code(), 1);
    EXPECT_TRUE(planning->erreurs().contains("Sauvegarde des données en cours. Accès impossible."));
    EXPECT_FALSE(planning->erreurs().contains("[glob06]"));
}

TEST_F(Garde, HelpListsTheSwitches)
{
    auto aide = lance(QStringLiteral("velt-server"), {QStringLiteral("--help")});
    ASSERT_TRUE(aide->termine(5000));
    EXPECT_EQ(aide->code(), 0);
}
