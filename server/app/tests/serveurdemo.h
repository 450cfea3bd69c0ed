#pragma once

// The tracking server on a demo database with settings of its own, and one
// simulated controller (the demo plant's first, 127.0.0.2).
#include "reseau.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "simulateur.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace velt::test {

inline quint16 portLibre(const char* adresse) { return portUdpLibre(QString::fromLatin1(adresse)); }

inline QString contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The server on a demo database with settings of its own, and one simulated
// controller (the demo plant's first, 127.0.0.2).
struct ServeurDemo {
    explicit ServeurDemo(const QString& alias = {})
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        portAutomates = portLibre("127.0.0.2");
        portInterface = portTcpLibre();
        ecritReglagesServeur(profil.path(), alias.isEmpty() ? base.emplacement() : alias, portAutomates, portInterface);
        {
            TParametres p;
            p.OuvreParametres(QStringLiteral("VELTDemo"), false);
            p.EcritChaine({}, "ScriptBat", "alarme.sh");
        }
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
        recreeServeur();
    }
    // A new server program on the same database and settings (the previous one stopped).
    void recreeServeur()
    {
        serveur.reset();
        serveur = std::make_unique<serveur::ServeurSuivi>(parametres, QStringList{}, dossier.filePath("Debug"));
        serveur->setDossierScripts(dossier.path());
    }
    bool demarreAvecAutomate()
    {
        if (!serveur->demarre()) {
            return false;
        }
        sim.ajouteAutomate(QHostAddress("127.0.0.2"), 5);
        reseau = std::make_unique<simulateur::SimulateurReseau>(sim, HorlogeSysteme(), portAutomates);
        reseau->setServeur(QHostAddress("127.0.0.1"), serveur->supervision().portLie());
        return reseau->ouvre().isEmpty();
    }
    // The day file as the server has it: its lines still kept for the pass's end written first.
    QString jour()
    {
        if (serveur) {
            serveur->fichiers().vide();
        }
        return contenu(dossier.filePath("Debug/Debug" + QDate::currentDate().toString("=yyyy-MM-dd") + ".zzz"));
    }
    bool attendJournal(const QString& texte, int ms = 10000)
    {
        return attend(
            [&] {
                if (reseau) {
                    reseau->pas();
                }
                return jour().contains(texte);
            },
            ms);
    }

    BaseTemporaire base;
    QTemporaryDir profil;
    QTemporaryDir dossier;
    quint16 portAutomates = 0;
    quint16 portInterface = 0;
    TParametres parametres;
    std::unique_ptr<serveur::ServeurSuivi> serveur;
    simulateur::Simulateur sim{{}};
    std::unique_ptr<simulateur::SimulateurReseau> reseau;
};

// A cycle of order 1 on line 1 of the first controller (station 101).
inline plc::TUnScenario cycleLigne1(quint32 quantite, quint32 cycles)
{
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setMsg(0);
    cycle.setNumeroOF(1);
    cycle.setTopCycle_Qte(quantite);
    cycle.setTopCycle_NbCycle(cycles);
    return cycle;
}

}  // namespace velt::test
