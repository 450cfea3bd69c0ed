// The terminal against the tracking server on loopback, on the demo database,
// with the controller simulator.
#include "cadremachine.h"
#include "fenetreinfoof.h"
#include "fenetreinterface.h"
#include "reseau.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "simulateur.h"
#include "testing/basetest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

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
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Terminal : ::testing::Test {
    test::BaseTemporaire base;
    QTemporaryDir profil;
    QTemporaryDir dossier;
    quint16 portAutomates = 0;
    quint16 portInterface = 0;
    std::unique_ptr<TParametres> parametres;
    std::unique_ptr<serveur::ServeurSuivi> serveur;

    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        QUdpSocket u;
        u.bind(QHostAddress("127.0.0.2"), 0);
        portAutomates = u.localPort();
        u.close();
        QTcpServer t;
        t.listen(QHostAddress::LocalHost, 0);
        portInterface = t.serverPort();
        t.close();
        TParametres p;
        p.OuvreParametres(QStringLiteral("VELTDemo"), false);
        p.EcritChaine({}, "Alias", base.emplacement());
        p.EcritChaine({}, "AdresseEcoute", "127.0.0.1");
        p.EcritEntier({}, "PortServeur", 0);
        p.EcritEntier({}, "PortAutomates", portAutomates);
        p.EcritEntier({}, "PortInterface", portInterface);
        p.EcritChaine({}, "ScriptBatDemarrage", "");
        // The terminal's own settings: this server, the presses' workshop.
        p.EcritEntier({}, "PortVELT", portInterface);
        p.EcritChaine({}, "AdresseVELT", "127.0.0.1");
        p.EcritEntier({}, "Atelier", 1);
        p.EcritEntier({}, "Largeur", 1280);
        p.EcritEntier({}, "Hauteur", 800);
        parametres = std::make_unique<TParametres>();
        parametres->OuvreParametres(QStringLiteral("VELTDemo"), false);
        demarreServeur();
    }
    void demarreServeur()
    {
        serveur = std::make_unique<serveur::ServeurSuivi>(*parametres, QStringList{}, dossier.filePath("Debug"));
        serveur->setDossierScripts(dossier.path());
        ASSERT_TRUE(serveur->demarre());
    }
};

TEST_F(Terminal, ShowsTheWorkshopFollowsProductionAndReconnectsOnItsOwn)
{
    terminal::TFormInterface fenetre(*parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    fenetre.client().IntervalleTimer = 100;
    fenetre.show();
    ASSERT_TRUE(fenetre.demarre());
    EXPECT_EQ(fenetre.statut(), "Connecté");
    // The presses' workshop chosen at once: its five machines.
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 5; })) << fenetre.lignes().size();
    EXPECT_EQ(fenetre.atelierChoisi(), 1);
    terminal::TCadreMachine* presse = fenetre.ligne(101);
    ASSERT_NE(presse, nullptr);
    EXPECT_EQ(presse->texte(terminal::TCadreMachine::Poste), "Presse 250 T n°1");
    // The order the line runs is shown before its controller has said anything.
    EXPECT_TRUE(presse->texte(terminal::TCadreMachine::OF).startsWith(fenetre.client().ligne(101)->NumeroOF));
    EXPECT_FALSE(fenetre.client().ligne(101)->NumeroOF.isEmpty());
    EXPECT_EQ(fenetre.client().LibelleEtat(4000), "Production");

    // A cycle from the controller reaches the row within two seconds.
    simulateur::Simulateur sim({});
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 5);
    simulateur::SimulateurReseau reseau(sim, HorlogeSysteme(), portAutomates);
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur->supervision().portLie());
    ASSERT_EQ(reseau.ouvre(), QString());
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setMsg(0);
    cycle.setNumeroOF(1);
    cycle.setTopCycle_Qte(1234);
    cycle.setTopCycle_NbCycle(617);
    sim.ajouteScenario(0, 1, cycle);
    QElapsedTimer chrono;
    chrono.start();
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        const auto* l = fenetre.client().ligne(101);
        return l != nullptr && l->QteProduite == 1234;
    }));
    fenetre.rafraichitLignes(true);
    EXPECT_LT(chrono.elapsed(), 2000);
    EXPECT_EQ(presse->texte(terminal::TCadreMachine::QteBonne), terminal::FormatQuantite(fenetre.client().ligne(101)->QteBonne));

    // A click opens the OF information; its extra figures come through a query.
    fenetre.infoOF()->montre(101);
    EXPECT_EQ(fenetre.infoOF()->valeur("EditPoste"), "Presse 250 T n°1");
    EXPECT_EQ(fenetre.infoOF()->valeur("EditQuantiteProduite"), "1 234");
    fenetre.infoOF()->suivant();
    EXPECT_EQ(fenetre.infoOF()->poste(), 102);
    fenetre.infoOF()->close();

    // A picture of the window for a person to look at.
    fenetre.grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("terminal-capture.png"));

    // The server stops: the link is lost; it comes back: the terminal reconnects alone.
    serveur->arrete();
    serveur.reset();
    ASSERT_TRUE(attend([&] { return fenetre.statut() == "Déconnecté"; }));
    demarreServeur();
    ASSERT_TRUE(attend([&] { return fenetre.statut() == "Connecté"; }, 15000));
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 5; }));
    EXPECT_EQ(fenetre.atelierChoisi(), 1);
}

TEST_F(Terminal, WorkshopChoiceAndTheServersGoodbye)
{
    parametres->EcritEntier({}, "Atelier", -1);
    terminal::TFormInterface fenetre(*parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    fenetre.show();
    ASSERT_TRUE(fenetre.demarre());
    // Three workshops: the operator chooses.
    ASSERT_TRUE(attend([&] { return fenetre.boutonsAteliers().size() == 3; }))
        << fenetre.client().ateliers().size() << " " << fenetre.journal().join('|').toStdString() << " "
        << fenetre.client().infos().NbAteliers;
    EXPECT_EQ(fenetre.atelierChoisi(), -1);
    fenetre.boutonsAteliers()[1]->click();
    EXPECT_EQ(fenetre.atelierChoisi(), 2);
    EXPECT_EQ(parametres->LitEntier({}, "Atelier", 0), 2);
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 4; }));
    // The server's "DECONNEXION" ends the program.
    bool fin = false;
    QObject::connect(&fenetre.client(), &terminal::TCustomSocketInterface::OnCommandeDeconnexion, [&] { fin = true; });
    serveur->arrete();
    EXPECT_TRUE(attend([&] { return fin; }));
}

TEST_F(Terminal, ANoServerAtStartIsTold)
{
    parametres->EcritEntier({}, "PortVELT", 1);
    terminal::TFormInterface fenetre(*parametres);
    QString message;
    fenetre.erreurFatale = [&](const QString& texte) { message = texte; };
    EXPECT_FALSE(fenetre.demarre());
    EXPECT_TRUE(message.startsWith("Impossible de ce connecté au serveur.")) << message.toStdString();
    EXPECT_TRUE(message.contains("port=1"));
}

}  // namespace
