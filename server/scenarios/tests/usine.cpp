/*
 * Builds a whole simulated plant around a real database and checks that what gets recorded agrees
 * with what the simulator says it produced. The constructor connects, inserts the orders, starts
 * the server and then the simulator's network side. Afterwards tourne moves time forward, termine
 * lets production run out, and compare queries the database. The server and the network side share
 * m_horloge, which moves only in tourne. Call compare after termine has returned true, or the
 * counts may still be changing.
 */
#include "usine.h"

#include "testing/basetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

namespace velt::test {

using simulateur::Simulateur;
using simulateur::SimulateurReseau;

// Every order code and number is derived from the third column, so its values must stay distinct.
// The rows per address (5, 4 and 3) must agree with the ajouteAutomate calls in the constructor.
const LigneUsine kLignesUsine[12] = {{"127.0.0.2", 1, 101}, {"127.0.0.2", 2, 102}, {"127.0.0.2", 3, 103},
                                     {"127.0.0.2", 4, 104}, {"127.0.0.2", 5, 105}, {"127.0.0.3", 1, 201},
                                     {"127.0.0.3", 2, 202}, {"127.0.0.3", 3, 203}, {"127.0.0.3", 4, 204},
                                     {"127.0.0.4", 1, 301}, {"127.0.0.4", 2, 302}, {"127.0.0.4", 3, 303}};

namespace {

// For poste 101 this creates order 1011 numbered T101A and order 1012 numbered T101B. The
// constructor rebuilds the same codes and numbers for the simulator, so both places must change
// together.
void prepareOrdres(db::Connexion& connexion)
{
    for (const LigneUsine& l : kLignesUsine) {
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

}  // namespace

Usine::Usine(const db::ParametresConnexion& parametres, const simulateur::Defauts& defauts)
    : m_session(m_connexion, m_interface)
{
    m_session.setParametres(parametres);
    // A failed connection leaves its reasons in m_interface.messages, which become the text of the
    // exception.
    if (!m_session.Connecte(false, {}, true)) {
        throw std::runtime_error(m_interface.messages.join('\n').toStdString());
    }
    prepareOrdres(m_connexion);

    // Binding to port 0 makes the system pick a free port. The number has to be read before close,
    // which resets it, and the socket is closed so that the port can be opened again by the
    // simulator.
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
    for (const LigneUsine& l : kLignesUsine) {
        config.production.ofsParLigne.insert(
            QStringLiteral("%1/%2").arg(l.adresse).arg(l.numero),
            {{static_cast<quint32>(l.poste * 10 + 1), QStringLiteral("T%1A").arg(l.poste)},
             {static_cast<quint32>(l.poste * 10 + 2), QStringLiteral("T%1B").arg(l.poste)}});
    }
    m_simulateur.emplace(config);
    m_simulateur->ajouteAutomate(QHostAddress("127.0.0.2"), 5);
    m_simulateur->ajouteAutomate(QHostAddress("127.0.0.3"), 4);
    m_simulateur->ajouteAutomate(QHostAddress("127.0.0.4"), 3);

    // The server receives raw pointers to the connection, the session and this object. All three
    // are declared before m_serveur in the class, so they are destroyed after it.
    m_inscription = std::make_unique<scenarios::InscriptionBase>(m_connexion);
    m_serveur.setConnexion(&m_connexion);
    m_serveur.setSession(&m_session);
    m_serveur.setProcSupervisionPC(m_inscription.get());
    m_serveur.setAddrReception("127.0.0.1");
    m_serveur.setPortListen(0);
    m_serveur.setPortEmission(m_port);
    m_serveur.EnvoiInitDemarrage = false;
    m_serveur.DemarreAvecInscription();

    m_reseau = std::make_unique<SimulateurReseau>(*m_simulateur, m_horloge, m_port);
    // The server listens on port 0, so its real port is known only once DemarreAvecInscription has
    // run; that is why the network side is set up last.
    m_reseau->setServeur(QHostAddress("127.0.0.1"), m_serveur.portLie());
    const QString erreur = m_reseau->ouvre();
    if (!erreur.isEmpty()) {
        throw std::runtime_error(erreur.toStdString());
    }
}

void Usine::tourne(qint64 millisecondes)
{
    // Time moves in whole steps: 600 ms runs three of them and advances the clock by 750 ms, while
    // zero or less runs none.
    for (qint64 t = 0; t < millisecondes; t += kPas) {
        // The clock moves first, so the simulator and the server both work at the new time within
        // a step.
        m_horloge.avance(kPas);
        m_reseau->pas();
        m_serveur.surTimer();
        QElapsedTimer reel;
        reel.start();
        // One pass of the event loop could return before a datagram has arrived, so events are
        // processed repeatedly for a full real millisecond.
        while (reel.nsecsElapsed() < 1000000) {
            QCoreApplication::processEvents();
        }
    }
}

bool Usine::termine(int secondesReelles)
{
    // Without this, new cycles would keep starting and the loop below might never see the end.
    m_simulateur->setProductionActive(false);
    QElapsedTimer chrono;
    chrono.start();
    // The limit counts real time, unlike the simulated time that each turn adds.
    while (!m_simulateur->termine() && chrono.elapsed() < secondesReelles * 1000) {
        tourne(kPas);
    }
    return m_simulateur->termine();
}

void Usine::compare()
{
    int ordres = 0;
    for (const auto& automate : m_simulateur->automates()) {
        for (const auto& ligne : automate.lignes) {
            for (const auto& [of, verite] : ligne.verite) {
                // clang 14 cannot capture a structured binding in a lambda: a copy of it.
                const quint32 code = of;
                // The sums use COALESCE because SUM over no rows is NULL; an order without scrap
                // then reads as 0.
                const auto valeur = [&](const char* sql) {
                    return test::litValeur(m_connexion, QString::fromLatin1(sql).arg(code)).toLongLong();
                };
                const QString ou =
                    QStringLiteral("%1 ligne %2 OF %3").arg(automate.adresse.toString()).arg(ligne.numero).arg(of);
                EXPECT_EQ(valeur("SELECT NB_CYCLE FROM SP_OF WHERE C_OF = %1"), static_cast<qint64>(verite.cycles))
                    << qPrintable(ou);
                // The quantity is checked twice, on the order itself and as the sum of its
                // tracking rows, so a total that drifts from its details is caught. Scrap gets the
                // same double check below.
                EXPECT_EQ(valeur("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1"), static_cast<qint64>(verite.quantite))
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
    // Guards against an empty run: with no orders in the simulator's tallies, the loops above
    // would check nothing and pass.
    EXPECT_GE(ordres, 12);
}

}  // namespace velt::test
