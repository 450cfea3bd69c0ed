// The server program against the demo database with simulated controllers.
#include "reseau.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "simulateur.h"
#include "testing/basetest.h"

#include "messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace velt;

namespace {

bool attend(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition()) {
        if (chrono.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

quint16 portLibre(const char* adresse)
{
    QUdpSocket sonde;
    sonde.bind(QHostAddress(QString::fromLatin1(adresse)), 0);
    return sonde.localPort();
}

quint16 portTcpLibre()
{
    QTcpServer sonde;
    sonde.listen(QHostAddress::LocalHost, 0);
    return sonde.serverPort();
}

QString contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Serveur, StartsRecordsAFrameAndSaysGoodbye)
{
    test::BaseTemporaire base;
    QTemporaryDir profil;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
    const quint16 portAutomates = portLibre("127.0.0.2");
    const quint16 portInterface = portTcpLibre();
    {
        TParametres p;
        p.OuvreParametres(QStringLiteral("VELTDemo"), false);
        p.EcritChaine({}, "Alias", base.emplacement());
        p.EcritChaine({}, "AdresseEcoute", "127.0.0.1");
        p.EcritEntier({}, "PortServeur", 0);
        p.EcritEntier({}, "PortAutomates", portAutomates);
        p.EcritEntier({}, "PortInterface", portInterface);
    }
    TParametres parametres;
    parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
    QTemporaryDir dossier;
    serveur::ServeurSuivi serveur(parametres, {}, dossier.filePath("Debug"));
    ASSERT_TRUE(serveur.demarre());
    ASSERT_TRUE(serveur.supervision().enCours());

    simulateur::Simulateur sim({});
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 5);
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setMsg(0);
    cycle.setNumeroOF(1);
    cycle.setTopCycle_Qte(40);
    cycle.setTopCycle_NbCycle(20);
    sim.ajouteScenario(0, 1, cycle);
    simulateur::SimulateurReseau reseau(sim, HorlogeSysteme(), portAutomates);
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur.supervision().portLie());
    ASSERT_EQ(reseau.ouvre(), QString());
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));

    const QString jour = dossier.filePath("Debug/Debug" + QDate::currentDate().toString("=yyyy-MM-dd") + ".zzz");
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        return sim.termine() && contenu(jour).contains("scénario TopCycle : ligne=1(101=Presse 250 T n°1), of=1, msg=1, "
                                                       "qté=40, nbcycle=20, cadence=0 (ok=0, ");
    })) << qPrintable(contenu(jour));
    // Every controller was told where the server listens.
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        return sim.automates()[0].image.registre(6) == serveur.supervision().portLie();
    }));
    EXPECT_TRUE(contenu(jour).contains("Connexion local : " + base.emplacement()));
    EXPECT_TRUE(contenu(jour).contains("Interface '127.0.0.1' : connexion"));

    QByteArray recu = terminal.readAll();
    serveur.arrete();
    EXPECT_TRUE(attend([&] {
        recu += terminal.readAll();
        return recu.contains("DECONNEXION");
    }));
    EXPECT_TRUE(contenu(jour).contains("Arrêt : "));
}

TEST(Serveur, TheProgramStopsCleanlyOnSigterm)
{
    const QString programme = qEnvironmentVariable("VELT_BUILD_DIR") + "/bin/velt-server";
    test::BaseTemporaire base;
    QTemporaryDir profil;
    const quint16 portInterface = portTcpLibre();
    {
        QSettings s(profil.filePath("ZAFO/VELTDemo.conf"), QSettings::IniFormat);
        s.setValue("Alias", base.emplacement());
        s.setValue("AdresseEcoute", "127.0.0.1");
        s.setValue("PortServeur", 0);
        s.setValue("PortAutomates", portLibre("127.0.0.2"));
        s.setValue("PortInterface", portInterface);
    }
    QProcess serveur;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", profil.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELT_GUARD_SCOPE", "test-sigterm");
    serveur.setProcessEnvironment(env);
    serveur.start(programme, {});
    ASSERT_TRUE(serveur.waitForStarted());
    QByteArray sortie;
    ASSERT_TRUE(attend([&] {
        sortie += serveur.readAllStandardOutput();
        return sortie.contains("Ecoute des évênements de la base");
    }, 30000)) << sortie.constData() << serveur.readAllStandardError().constData();
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, portInterface);
    ASSERT_TRUE(terminal.waitForConnected(3000));
    ASSERT_TRUE(attend([&] { return terminal.bytesAvailable() > 0; }));
    terminal.readAll();
    ::kill(static_cast<pid_t>(serveur.processId()), SIGTERM);
    QByteArray recu;
    ASSERT_TRUE(attend([&] {
        recu += terminal.readAll();
        return serveur.state() == QProcess::NotRunning;
    }, 15000));
    EXPECT_EQ(serveur.exitCode(), 0);
    recu += terminal.readAll();
    EXPECT_TRUE(recu.contains("DECONNEXION"));
    EXPECT_TRUE(QString::fromUtf8(serveur.readAllStandardOutput() + sortie).contains("Ecoute des évênements"));
}

}  // namespace
