#pragma once

// A tracking server on loopback on the demo database, and the settings of a
// terminal that talks to it and shows the presses' workshop at 1280x800.
#include "core/horloge.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velt::test {

struct Terminal : ::testing::Test {
    BaseTemporaire base;
    QTemporaryDir profil;
    QTemporaryDir dossier;
    quint16 portAutomates = 0;
    quint16 portInterface = 0;
    std::unique_ptr<TParametres> parametres;
    // The server's wall clock: a Wednesday at 10:00, the demo plant's lines at work
    // whatever day the tests run.
    HorlogeManuelle horloge{1000, versDateTime(QDateTime(QDate(2026, 12, 16), QTime(10, 0)))};
    std::unique_ptr<serveur::ServeurSuivi> serveur;

    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        portAutomates = portUdpLibre("127.0.0.2");
        portInterface = portTcpLibre();
        ecritReglagesServeur(profil.path(), base.emplacement(), portAutomates, portInterface);
        TParametres p;
        p.OuvreParametres(QStringLiteral("VELTDemo"), false);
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
        serveur->setHorloge(&horloge);
        ASSERT_TRUE(serveur->demarre());
    }
};

}  // namespace velt::test
