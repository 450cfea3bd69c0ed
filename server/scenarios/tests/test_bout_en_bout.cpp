// The tracking path end to end: the controller simulator plays the demo plant's
// three controllers on loopback, the link engine and the scenario layer record
// everything in a real database, and the database's totals are compared with
// what the simulator saw acknowledged.
#include "db/erreur.h"
#include "db/schema.h"
#include "db/session.h"
#include "inscription.h"
#include "reseau.h"
#include "simulateur.h"
#include "supervisionktr.h"
#include "testing/basetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <optional>

using namespace velt;
using namespace velt::scenarios;
using simulateur::Simulateur;
using simulateur::SimulateurReseau;

namespace {

class SansInterface : public db::InterfaceSession {
public:
    QStringList messages;
    void message(const QString& texte) override { messages.append(texte); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
};

struct Ligne {
    const char* adresse;
    int numero;
    int poste;
};
const Ligne kLignes[] = {{"127.0.0.2", 1, 101}, {"127.0.0.2", 2, 102}, {"127.0.0.2", 3, 103}, {"127.0.0.2", 4, 104},
                         {"127.0.0.2", 5, 105}, {"127.0.0.3", 1, 201}, {"127.0.0.3", 2, 202}, {"127.0.0.3", 3, 203},
                         {"127.0.0.3", 4, 204}, {"127.0.0.4", 1, 301}, {"127.0.0.4", 2, 302}, {"127.0.0.4", 3, 303}};

// Two orders per line, planned on it: codes poste*10+1 and +2, numbers "T<poste>A" and "B".
void prepareOrdres(db::Connexion& connexion)
{
    for (const Ligne& l : kLignes) {
        for (int k = 1; k <= 2; ++k) {
            connexion.executeImmediat(
                QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, N_POSTE, QTE_LANCEE) "
                               "VALUES (%1, 'T%2%3', 1, 1, %2, 100000)")
                    .arg(l.poste * 10 + k)
                    .arg(l.poste)
                    .arg(k == 1 ? "A" : "B"));
        }
    }
}

class Usine {
public:
    Usine(const db::ParametresConnexion& parametres, const simulateur::Defauts& defauts)
        : m_session(m_connexion, m_interface)
    {
        m_session.setParametres(parametres);
        if (!m_session.Connecte(false, {}, true)) {
            throw std::runtime_error(m_interface.messages.join('\n').toStdString());
        }
        prepareOrdres(m_connexion);

        QUdpSocket sonde;
        sonde.bind(QHostAddress("127.0.0.2"), 0);
        m_port = sonde.localPort();
        sonde.close();

        simulateur::Configuration config;
        config.repetitionMs = 1000;
        config.defauts = defauts;
        config.production.active = true;
        config.production.cycleMs = 10000;
        config.production.empreintes = 2;
        config.production.rebutTous = 20;
        config.production.piecesParCarton = 50;
        config.production.arretTous = 60;
        config.production.etatArret = 6000;
        config.production.etatMarche = 4000;
        config.production.cyclesParOF = 180;
        for (const Ligne& l : kLignes) {
            config.production.ofsParLigne.insert(
                QStringLiteral("%1/%2").arg(l.adresse).arg(l.numero),
                {{static_cast<quint32>(l.poste * 10 + 1), QStringLiteral("T%1A").arg(l.poste)},
                 {static_cast<quint32>(l.poste * 10 + 2), QStringLiteral("T%1B").arg(l.poste)}});
        }
        m_simulateur.emplace(config);
        m_simulateur->ajouteAutomate(QHostAddress("127.0.0.2"), 5);
        m_simulateur->ajouteAutomate(QHostAddress("127.0.0.3"), 4);
        m_simulateur->ajouteAutomate(QHostAddress("127.0.0.4"), 3);

        m_inscription = std::make_unique<InscriptionBase>(m_connexion);
        m_serveur.setConnexion(&m_connexion);
        m_serveur.setSession(&m_session);
        m_serveur.setProcSupervisionPC(m_inscription.get());
        m_serveur.setAddrReception("127.0.0.1");
        m_serveur.setPortListen(0);
        m_serveur.setPortEmission(m_port);
        m_serveur.EnvoiInitDemarrage = false;
        m_serveur.DemarreAvecInscription();

        m_reseau = std::make_unique<SimulateurReseau>(*m_simulateur, m_horloge, m_port);
        m_reseau->setServeur(QHostAddress("127.0.0.1"), m_serveur.portLie());
        const QString erreur = m_reseau->ouvre();
        if (!erreur.isEmpty()) {
            throw std::runtime_error(erreur.toStdString());
        }
    }

    // Simulated time moves by steps of 250 ms, each given a millisecond of real
    // time for the datagrams to cross the loopback.
    void tourne(qint64 millisecondes)
    {
        for (qint64 t = 0; t < millisecondes; t += kPas) {
            m_horloge.avance(kPas);
            m_reseau->pas();
            m_serveur.surTimer();
            QElapsedTimer reel;
            reel.start();
            while (reel.nsecsElapsed() < 1000000) {
                QCoreApplication::processEvents();
            }
        }
    }
    bool termine(int secondesReelles)
    {
        m_simulateur->setProductionActive(false);
        QElapsedTimer chrono;
        chrono.start();
        while (!m_simulateur->termine() && chrono.elapsed() < secondesReelles * 1000) {
            tourne(kPas);
        }
        return m_simulateur->termine();
    }

    // Every order of every line: the database holds the simulator's truth.
    void compare()
    {
        int ordres = 0;
        for (const auto& automate : m_simulateur->automates()) {
            for (const auto& ligne : automate.lignes) {
                for (const auto& [of, verite] : ligne.verite) {
                    // clang 14 cannot capture a structured binding in a lambda: a copy of it.
                    const quint32 code = of;
                    const auto valeur = [&](const char* sql) {
                        return test::litValeur(m_connexion, QString::fromLatin1(sql).arg(code)).toLongLong();
                    };
                    const QString ou =
                        QStringLiteral("%1 ligne %2 OF %3").arg(automate.adresse.toString()).arg(ligne.numero).arg(of);
                    EXPECT_EQ(valeur("SELECT NB_CYCLE FROM SP_OF WHERE C_OF = %1"), static_cast<qint64>(verite.cycles))
                        << qPrintable(ou);
                    EXPECT_EQ(valeur("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1"),
                              static_cast<qint64>(verite.quantite))
                        << qPrintable(ou);
                    EXPECT_EQ(valeur("SELECT COALESCE(SUM(QTE), 0) FROM SP_SUIVI_PRODUCTION WHERE C_OF = %1"),
                              static_cast<qint64>(verite.quantite))
                        << qPrintable(ou);
                    EXPECT_EQ(valeur("SELECT COALESCE(SUM(QTE), 0) FROM SP_SUIVI_REBUT WHERE C_OF = %1"),
                              static_cast<qint64>(verite.rebut))
                        << qPrintable(ou);
                    EXPECT_EQ(valeur("SELECT REBUT_REEL FROM SP_OF WHERE C_OF = %1"), static_cast<qint64>(verite.rebut))
                        << qPrintable(ou);
                    EXPECT_EQ(valeur("SELECT COUNT(*) FROM SP_SUIVI_CARTON WHERE C_OF = %1"),
                              static_cast<qint64>(verite.cartons))
                        << qPrintable(ou);
                    ++ordres;
                }
            }
        }
        EXPECT_GE(ordres, 12);
    }

    static constexpr qint64 kPas = 250;
    HorlogeManuelle m_horloge;
    SansInterface m_interface;
    db::Connexion m_connexion;
    db::SessionBase m_session;
    std::optional<Simulateur> m_simulateur;
    std::unique_ptr<SimulateurReseau> m_reseau;
    std::unique_ptr<InscriptionBase> m_inscription;
    TDBSupervisionKTR m_serveur{nullptr, &m_horloge};
    quint16 m_port = 0;
};

TEST(BoutEnBout, AnHourOfProductionWithLossesAndDuplicatesLeavesTheTruthInTheDatabase)
{
    test::BaseTemporaire base;
    Usine usine(base.parametres(), {0.10, 0.10, 0.10, 0, 300, 11});
    usine.tourne(3600 * 1000);
    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    EXPECT_GT(usine.m_simulateur->perdues(), 100U);
    EXPECT_GT(usine.m_simulateur->doublees(), 100U);
    usine.compare();
    // Both orders of a line were run: the first ended, the second is running.
    EXPECT_EQ(test::litValeur(usine.m_connexion, "SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = 1011").toInt(), 5);
    EXPECT_EQ(test::litValeur(usine.m_connexion, "SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = 1012").toInt(), 3);
    // Stops are periods of the line's history.
    EXPECT_GT(test::litValeur(usine.m_connexion,
                              "SELECT COUNT(*) FROM SP_HISTO_ETAT WHERE N_POSTE = 203 AND C_ETAT_POSTE = 6000")
                  .toInt(),
              3);
}

TEST(BoutEnBout, AControllerRestartedMidOrderAndAForgedReportLeaveTheTruth)
{
    test::BaseTemporaire base;
    Usine usine(base.parametres(), {0, 0, 0, 0, 300, 3});
    QStringList anomalies;
    QObject::connect(&usine.m_serveur, &TDBSupervision2::OnComptageAnormal,
                     [&](TDBAutomate*, int poste, const QString& texte) {
                         anomalies << QStringLiteral("%1 %2").arg(poste).arg(texte);
                     });
    usine.tourne(10 * 60 * 1000);
    // The presses' controller restarts with its counters at zero on line 1; a
    // frame with a quantity no press can make arrives on line 2.
    usine.m_simulateur->remetCompteurs(0, 1);
    usine.m_simulateur->ajouteCycleFalsifie(0, 2, 900000, 450000);
    usine.tourne(10 * 60 * 1000);
    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    usine.compare();
    ASSERT_EQ(anomalies.size(), 2) << qPrintable(anomalies.join('\n'));
    anomalies.sort();
    EXPECT_TRUE(anomalies.at(0).startsWith("101 Compteurs de l'automate revenus de ")) << qPrintable(anomalies.at(0));
    EXPECT_TRUE(anomalies.at(1).startsWith("102 Comptage suspect ignoré (OF 1021) : qté 900000 après "))
        << qPrintable(anomalies.at(1));
}

TEST(BoutEnBout, TheDatabaseServerStoppedMidRunLosesNothing)
{
    if (test::serveurTest().isEmpty()) {
        GTEST_SKIP() << "no loopback Firebird server (scripts/test.sh starts one)";
    }
    // A server of this test's own: stopping the shared one would fail the others.
    test::ServeurPrive serveur;
    ASSERT_TRUE(serveur.demarre());
    QTemporaryDir dossier;
    db::ParametresConnexion parametres;
    parametres.emplacement = serveur.serveur() + u':' + dossier.filePath("usine.fdb");
    parametres.motDePasse = serveur.motDePasse();
    {
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        ASSERT_TRUE(applicateur.applique(creation, parametres.emplacement, parametres.utilisateur,
                                         parametres.motDePasse,
                                         db::ApplicateurSchema::scripts(test::dossierScripts(), true)))
            << qPrintable(applicateur.erreur());
    }
    Usine usine(parametres, {0.05, 0.05, 0.05, 0, 300, 5});
    usine.tourne(5 * 60 * 1000);

    serveur.tue();
    usine.tourne(30 * 1000);  // half a minute of production without database
    ASSERT_TRUE(serveur.redemarre());
    usine.tourne(5 * 60 * 1000);

    ASSERT_TRUE(usine.termine(60)) << qPrintable(usine.m_simulateur->resume());
    usine.compare();
    EXPECT_GT(usine.m_serveur.automateDb(0)->NbErreurScenario, 0);
}

}  // namespace
