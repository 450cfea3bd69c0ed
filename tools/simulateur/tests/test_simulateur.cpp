/*
 * Checks the controller simulator layer by layer. Pure parsing comes first, for server writes and
 * for scripts; then a Simulateur is driven by hand with explicit millisecond times, avance
 * returning the datagrams due and recoit feeding it the server's writes. Last come real UDP
 * exchanges on loopback addresses, first in this process and then with the simulator run as a
 * separate program. ServeurAcquittant plays the server in both network tests. What ties the layers
 * together is the acknowledgement: a line's frame is repeated until its counter and scenario are
 * written in that line's own words.
 */
#include "commandesautomate.h"
#include "reseau.h"
#include "script.h"
#include "simulateur.h"
#include "supervision.h"
#include "trame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <map>

using namespace velt::simulateur;
using velt::plc::TUnScenario;

namespace {

// Pins down how far the parser gets in a datagram as well as what it extracts. A bad write does
// not discard the valid ones before it, and an empty datagram is Incomplet rather than Mauvais.
TEST(CommandesServeur, ParserTable)
{
    struct Cas {
        const char* datagramme;
        Statut statut;
        qsizetype consomme;
        std::size_t ecritures;
    };
    // The consumed count includes separators: "MMW3497=17" is 10 characters, ";" is 1 and
    // "MMW3498=3" is 9, hence 20. On a bad datagram it stops after the last separator that follows
    // a good write, so "MMW1=2;XYZ3=4" gives 7, while "MMW1=2x" gives 0 because its only write is
    // not properly ended.
    const Cas cas[] = {
        {"MMW3497=17;MMW3498=3", Statut::Complet, 20, 2},
        {"MR2=10;MR3=0;MR4=0;MR5=5;MR6=2001;MR7=1", Statut::Complet, 39, 6},
        {"KEW2401=1", Statut::Complet, 9, 1},
        {"!3m1=ARRET MOTEUR 2", Statut::Complet, 19, 1},
        {"!3m450=", Statut::Complet, 7, 1},
        {"", Statut::Incomplet, 0, 0},
        {"MMW1=2;", Statut::Mauvais, 7, 1},        // nothing after the separator
        {"MMW1=2;XYZ3=4", Statut::Mauvais, 7, 1},  // unknown prefix: the first write kept
        {"MMW1=65536", Statut::Mauvais, 0, 0},     // not a 16-bit value
        {"MMW=1", Statut::Mauvais, 0, 0},
        {"MMW1=2x", Statut::Mauvais, 0, 0},
        {"!3m=text", Statut::Mauvais, 0, 0},
        {"!3mx", Statut::Mauvais, 0, 0},
    };
    for (const Cas& c : cas) {
        const auto r = AnalyseDatagrammeServeur(QByteArray(c.datagramme));
        EXPECT_EQ(r.statut, c.statut) << c.datagramme;
        EXPECT_EQ(r.consomme, c.consomme) << c.datagramme;
        EXPECT_EQ(r.ecritures.size(), c.ecritures) << c.datagramme;
    }
    ImageAutomate image;
    // The image accumulates: the second applique adds a text and must leave the words of the first
    // in place. Each prefix has its own space, so MMW, MR, KEW and !3m are read back through four
    // different accessors.
    image.applique(AnalyseDatagrammeServeur(QByteArray("MMW2401=1;MMW2400=4464;MR7=1;KEW3=9")).ecritures);
    image.applique(AnalyseDatagrammeServeur(QByteArray("!3m0=BONJOUR")).ecritures);
    // A 32-bit value is split over two words with the high one at the upper address: 1 * 65536 +
    // 4464 = 70000.
    EXPECT_EQ(image.mot(2401) * 65536 + image.mot(2400), 70000);
    EXPECT_EQ(image.registre(7), 1);
    EXPECT_EQ(image.motTerminal(3), 9);
    EXPECT_EQ(image.texte(0), "BONJOUR");
}

TEST(Script, EventsAndErrorsWithTheirLine)
{
    // Comment and blank lines yield no event, so six lines give four. The controller is named
    // either by its number or by its address, "CX" takes the rest as free text, and quotes let a
    // value contain a space.
    const auto r = AnalyseScript(
        "# essai\n"
        "0 1 2 TopCycle OF=1234 Qte=500 NbCycle=250 CadenceReel=60 CoeffCadence=0\n"
        "\n"
        "1500 127.0.0.3 1 Rebut Quantite=3 Rebut_Defaut=1 Cause=2\n"
        "2000 1 CX 0 OF123456\n"
        "2500 1 1 DebutOF CodeOFCodeBarre=\"OF 42\"\n");
    ASSERT_TRUE(r.ok) << qPrintable(r.erreur);
    ASSERT_EQ(r.evenements.size(), 4U);
    // The first one is the frame of the controller table's example, counter aside.
    TUnScenario attendu;
    // Adjacent literals are joined before fromHex sees them, so the split in the middle of a byte
    // is harmless; the digits must only be even in number once joined.
    attendu.charge(
        QByteArray::fromHex("434403000200000"
                            "0D2040000F4010000FA0000003C000000"));
    EXPECT_EQ(r.evenements[0].trame.octets(), attendu.octets());
    EXPECT_EQ(r.evenements[1].adresse, "127.0.0.3");
    EXPECT_EQ(r.evenements[1].trame.Rebut_Quantite(), 3U);
    EXPECT_TRUE(r.evenements[2].texteLibre);
    EXPECT_EQ(r.evenements[2].trame.TexteLibre(), "OF123456");
    // The order code fills a fixed field of ten characters: "OF 42" is five, so five spaces
    // follow. Tests that compare such codes without the padding call trimmed first.
    EXPECT_EQ(r.evenements[3].trame.DebutOF_CodeOFCodeBarre(), "OF 42     ");

    struct Cas {
        const char* texte;
        int ligne;
    };
    // Error lines count from 1 and include comments, as the last case shows. Among the refusals, a
    // negative quantity, 70000 where 16 bits hold at most 65535, and controller 0, since numbering
    // starts at 1.
    const Cas erreurs[] = {
        {"0 1 1 TopCycle\nx 1 1 TopCycle", 2},
        {"0 1 1 Inconnu", 1},
        {"0 1 1 TopCycle Qte=-1", 1},
        {"0 1 1 EvtPoste Evt=70000", 1},
        {"0 1 1 TopCycle Rien=1", 1},
        {"0 0 1 TopCycle", 1},
        {"0 1 CX", 1},
        {"# ok\n0 1", 2},
    };
    for (const Cas& c : erreurs) {
        const auto e = AnalyseScript(c.texte);
        EXPECT_FALSE(e.ok) << c.texte;
        EXPECT_EQ(e.ligneErreur, c.ligne) << c.texte;
    }
}

// Builds a cycle frame with its counter left at 0, because the simulator stamps its own when it
// sends. The quantity and the number of cycles are running totals of the order, not the increment
// of one cycle.
TUnScenario topCycle(int ligne, quint32 of, quint32 qte, quint32 cycles)
{
    TUnScenario t;
    t.setScenario(3);
    t.setLigne(static_cast<velt::plc::Mot>(ligne));
    t.setMsg(0);
    t.setNumeroOF(of);
    t.setTopCycle_Qte(qte);
    t.setTopCycle_NbCycle(cycles);
    return t;
}

TEST(Simulation, AScenarioIsRepeatedUntilItsAcknowledgementIsRead)
{
    Configuration config;
    config.repetitionMs = 500;
    Simulateur sim(config);
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 2);
    sim.ajouteScenario(0, 2, topCycle(2, 77, 10, 5));
    sim.ajouteScenario(0, 2, topCycle(2, 77, 20, 10));

    auto sortie = sim.avance(0);
    // Both scenarios are queued but only one goes out: a line has one frame awaiting its
    // acknowledgement at a time, which is what lets a single counter word identify it.
    ASSERT_EQ(sortie.size(), 1U);
    TUnScenario premiere;
    premiere.charge(sortie[0].donnees);
    EXPECT_EQ(premiere.Msg(), 1);
    EXPECT_TRUE(sim.avance(499).empty());
    EXPECT_EQ(sim.avance(500).size(), 1U);  // repeated, same counter

    // The acknowledgement of another line or another counter does not count.
    sim.recoit(0, "MMW2497=1;MMW2498=3", 600);
    EXPECT_EQ(sim.automates()[0].lignes[1].acquittees, 0U);
    sim.recoit(0, "MMW3497=1;MMW3498=3", 700);
    EXPECT_EQ(sim.automates()[0].lignes[1].acquittees, 1U);
    sortie = sim.avance(700);
    // Both echoes, then the next scenario of the line with the next counter.
    ASSERT_EQ(sortie.size(), 3U);
    // Echoes leave in the order the writes came in, and a write that acknowledged nothing is
    // echoed too. They precede the new scenario, which is why the next frame is at index 2.
    EXPECT_EQ(sortie[0].donnees, "MMW2497=1;MMW2498=3");
    TUnScenario suivante;
    suivante.charge(sortie[2].donnees);
    EXPECT_EQ(suivante.Msg(), 2);
    sim.recoit(0, "MMW3497=2;MMW3498=3", 800);
    // The last acknowledgement is enough to finish; no further call to avance is needed.
    EXPECT_TRUE(sim.termine());
    const VeriteOF v = sim.automates()[0].lignes[1].verite.at(77);
    // 20 and not 30: the truth keeps the latest running total of the order, whereas scenarios
    // counts the two frames.
    EXPECT_EQ(v.quantite, 20U);
    EXPECT_EQ(v.cycles, 10U);
    EXPECT_EQ(v.scenarios, 2U);
}

// Faults must be reproducible so that a failing run can be replayed. The lambda builds a new
// Simulateur for each run, leaving the seed, last value of defauts, as the only difference between
// traces.
TEST(Simulation, TheSameSeedPlaysTheSameFaults)
{
    const auto joue = [](quint32 graine) {
        Configuration config;
        config.defauts = {0.2, 0.2, 0.1, 0.1, 300, graine};
        config.production.active = true;
        config.production.cycleMs = 100;
        config.production.rebutTous = 3;
        Simulateur sim(config);
        sim.ajouteAutomate(QHostAddress("127.0.0.2"), 3);
        QList<QByteArray> trace;
        for (qint64 t = 0; t < 3000; t += 50) {
            for (const Datagramme& d : sim.avance(t)) {
                trace.append(d.donnees);
                // This write touches no acknowledgement word, so the lines never get past their
                // first frame; the trace compares repeats and echoes under faults, byte for byte
                // and in order.
                sim.recoit(d.automate, "MMW1=1", t);
            }
        }
        return trace;
    };
    EXPECT_EQ(joue(7), joue(7));
    EXPECT_NE(joue(7), joue(8));
}

// Plays one line through stops and a change of order, and checks the order of frames as text. The
// joined string makes adjacency testable: "fin 11 | etat 3001 | debut OFB" matches only if none of
// the recorded kinds came in between.
TEST(Simulation, StopsLastWithTheirCauseAndOrdersChangeOver)
{
    Configuration config;
    Production& p = config.production;
    p.active = true;
    p.cycleMs = 100;
    p.arretTous = 5;
    p.cyclesArret = 3;
    p.causesArret = {6001, 6002};
    p.etatArret = 6000;
    p.etatMarche = 4000;
    p.cyclesParOF = 8;
    p.etatChangement = 3001;
    p.cyclesChangement = 2;
    // Orders are keyed by "address/line"; a key that differs in either part would leave this line
    // without them.
    p.ofsParLigne.insert("127.0.0.2/1", {{11, "OFA"}, {12, "OFB"}});
    Simulateur sim(config);
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 1);
    // Every frame acknowledged at once, as a server would: what the line sent, in order.
    QStringList suite;
    for (qint64 t = 0; t < 8000; t += 10) {
        for (const Datagramme& d : sim.avance(t)) {
            TUnScenario f;
            f.charge(d.donnees);
            switch (f.Scenario()) {
                case 3:
                    suite << "cycle";
                    break;
                case 4:
                    suite << QStringLiteral("etat %1").arg(f.EvtPoste_Evt());
                    break;
                case 5:
                    suite << QStringLiteral("cause %1").arg(f.CauseIncident_Incident());
                    break;
                case 28:
                    suite << QStringLiteral("debut %1").arg(f.DebutOF_CodeOFCodeBarre().trimmed());
                    break;
                case 29:
                    suite << QStringLiteral("fin %1").arg(f.NumeroOF());
                    break;
                // Other scenarios are left out of the text but still acknowledged below; otherwise
                // the line would stay blocked on them and send nothing more.
                default:
                    break;
            }
            sim.recoit(d.automate, QStringLiteral("MMW2497=%1;MMW2498=%2").arg(f.Msg()).arg(f.Scenario()).toLatin1(),
                       t);
        }
    }
    const QString texte = suite.join(" | ");
    // A stop: its cause, nothing produced for three cycle times, then running again.
    EXPECT_TRUE(texte.contains("etat 6000 | cause 6001 | etat 4000")) << qPrintable(texte);
    EXPECT_TRUE(texte.contains("etat 6000 | cause 6002 | etat 4000")) << qPrintable(texte);
    // An order ends, the line changes over, the next order starts.
    EXPECT_TRUE(texte.contains("fin 11 | etat 3001 | debut OFB")) << qPrintable(texte);
    EXPECT_TRUE(texte.startsWith("debut OFA | cycle")) << qPrintable(texte);
}

// First checks how an order's description is read, then that its figures replace the general ones
// during production. The fields are code, number, cavities, pieces per carton, quantity and cycle
// in ms, all but the code optional.
TEST(Simulation, AnOrdersOwnCavitiesCartonsQuantityAndPaceDriveItsProduction)
{
    struct Cas {
        const char* texte;
        bool ok;
        int empreintes, carton;
        quint32 quantite;
        int cycle;
    };
    // An absent carton size reads as -1 while a written 0 stays 0, so the two can be told apart;
    // the other figures are 0 when absent or empty. A zero code, a negative or non-numeric figure
    // and a seventh field are refused.
    for (const Cas& c : {Cas{"11:OFA:4:240:5000:12000", true, 4, 240, 5000, 12000}, Cas{"11:OFA", true, 0, -1, 0, 0},
                         Cas{"11", true, 0, -1, 0, 0}, Cas{"11:OFA::0", true, 0, 0, 0, 0},
                         Cas{"0:OFA", false, 0, 0, 0, 0}, Cas{"11:OFA:x", false, 0, 0, 0, 0},
                         Cas{"11:OFA:-2", false, 0, 0, 0, 0}, Cas{"11:OFA:1:2:3:4:5", false, 0, 0, 0, 0}}) {
        const auto of = LitOfSimule(QString::fromLatin1(c.texte));
        ASSERT_EQ(of.has_value(), c.ok) << c.texte;
        if (of) {
            EXPECT_EQ(of->code, 11U);
            EXPECT_EQ(of->empreintes, c.empreintes) << c.texte;
            EXPECT_EQ(of->piecesParCarton, c.carton) << c.texte;
            EXPECT_EQ(of->quantite, c.quantite) << c.texte;
            EXPECT_EQ(of->cycleMs, c.cycle) << c.texte;
        }
    }

    Configuration config;
    Production& p = config.production;
    p.active = true;
    p.cycleMs = 100;
    // The first order's tool has 4 cavities, its article 8 pieces a carton, 20
    // pieces are left to make at a cycle of 200 ms; the second has no figures.
    p.ofsParLigne.insert("127.0.0.2/1", {*LitOfSimule("11:OFA:4:8:20:200"), *LitOfSimule("12:OFB")});
    // The same on a second line, the first order already running and the last
    // with a quantity: no DebutOF for the first, nothing after the last.
    p.ofsParLigne.insert("127.0.0.2/2", {*LitOfSimule("+21:OFC:2:0:4"), *LitOfSimule("22:OFD:1:0:2")});
    Simulateur sim(config);
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 2);
    QStringList suite;
    QStringList deuxieme;
    // The bound fixes the number of cycles expected: order 11 needs 20 / 4 = 5 cycles of 200 ms,
    // or 1000 ms, and the rest, just under 700 ms, holds six cycles of 100 ms for order 12.
    // Changing the bound or the cycles changes the expected text.
    for (qint64 t = 0; t < 1700; t += 10) {
        for (const Datagramme& d : sim.avance(t)) {
            TUnScenario f;
            f.charge(d.donnees);
            const int base = f.Ligne() == 2 ? 3000 : 2000;
            sim.recoit(d.automate,
                       QStringLiteral("MMW%1=%2;MMW%3=%4")
                           .arg(base + 497)
                           .arg(f.Msg())
                           .arg(base + 498)
                           .arg(f.Scenario())
                           .toLatin1(),
                       t);
            if (f.Ligne() == 2) {
                deuxieme << QStringLiteral("%1:%2").arg(f.Scenario()).arg(f.NumeroOF());
                continue;
            }
            if (f.Scenario() == 3) {
                suite
                    << QStringLiteral("%1:%2@%3").arg(f.NumeroOF()).arg(f.TopCycle_Qte()).arg(f.TopCycle_CadenceReel());
            } else if (f.Scenario() == 12) {
                suite << QStringLiteral("carton %1").arg(f.Carton_NbCartonReel());
            } else if (f.Scenario() == 29) {
                suite << QStringLiteral("fin %1:%2").arg(f.NumeroOF()).arg(f.FinOF_QteReel());
            } else if (f.Scenario() == 28) {
                suite << QStringLiteral("debut %1").arg(f.DebutOF_CodeOFCodeBarre().trimmed());
            }
        }
    }
    // Order 21 makes 4 pieces with 2 cavities, so two cycles; order 22 makes 2 pieces with one
    // cavity, two cycles as well. Its carton size of 0 yields no carton frame.
    EXPECT_EQ(deuxieme.join(" "), "3:21 3:21 29:21 28:22 3:22 3:22 29:22");
    // Being finished means that nothing awaits an acknowledgement, not that the orders are done:
    // order 12 has no quantity and could go on.
    EXPECT_TRUE(sim.termine());
    // Cycles per hour of each order's own pace: 18,000 then 36,000.
    EXPECT_EQ(suite.join(" | "),
              "debut OFA | 11:4@18000 | 11:8@18000 | carton 1 | 11:12@18000 | 11:16@18000 | "
              "carton 2 | 11:20@18000 | fin 11:20 | debut OFB | 12:1@36000 | 12:2@36000 | "
              "12:3@36000 | 12:4@36000 | 12:5@36000 | 12:6@36000");
}

// The server's side as the scenario layer will see it: each new counter of a
// line processed once, every frame acknowledged in the line's registers.
class ServeurAcquittant : public velt::plc::TCustomSupervision2 {
public:
    using TCustomSupervision2::TCustomSupervision2;
    // Keyed by controller address and line, because each line counts its own frames. A new key
    // starts at 0 and the simulator's first counter is 1, so a first frame is seen as new.
    std::map<std::pair<QString, int>, int> dernierMsg;
    std::map<std::pair<QString, int>, std::map<quint32, quint64>> quantites;
    int traites = 0;

protected:
    void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, velt::plc::TMemoTrameRecue& trame,
                       quint32 /*tick*/) override
    {
        velt::plc::TCustomAutomate* automate = chercheAutomate(trame.expediteur);
        if (automate == nullptr) {
            return;
        }
        const auto cle = std::make_pair(automate->Adresse(), ligne);
        if (dernierMsg[cle] != msg) {
            dernierMsg[cle] = msg;
            ++traites;
            if (scenario == 3) {
                TUnScenario t;
                t.charge(trame.donnees);
                // Overwritten rather than added, since the frame carries the order's running
                // total; a lost and later repeated frame therefore cannot distort it.
                quantites[cle][numeroOF] = t.TopCycle_Qte();
            }
        }
        automate->ajouteCommande(velt::plc::Acquittement(ligne * 1000 + 1000, msg, scenario));
    }
};

// Runs simulator and server over real sockets but on a manual clock, so that timeouts depend on
// simulated time alone. The equalities at the end catch a frame processed twice as well as one
// lost.
TEST(Boucle, EveryScenarioReachesTheServerOnceDespiteLossesAndDuplicates)
{
    velt::HorlogeManuelle horloge;
    Configuration config;
    config.repetitionMs = 300;
    // Losses and duplicates; a late copy of an older frame would be processed
    // again by a server that only compares with the last counter, so no delays here.
    config.defauts = {0.15, 0.15, 0.1, 0, 250, 42};
    config.production.active = true;
    config.production.cycleMs = 200;
    config.production.empreintes = 2;
    Simulateur sim(config);
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 3);
    sim.ajouteAutomate(QHostAddress("127.0.0.3"), 2);

    QUdpSocket sonde;  // finds a free port for the controllers on their addresses
    ASSERT_TRUE(sonde.bind(QHostAddress("127.0.0.2"), 0));
    const quint16 port = sonde.localPort();
    sonde.close();

    ServeurAcquittant serveur(nullptr, &horloge);
    serveur.setAddrReception("127.0.0.1");
    serveur.setPortListen(0);
    serveur.setPortEmission(port);
    serveur.chercheAutomate(QHostAddress("127.0.0.2"), true);
    serveur.chercheAutomate(QHostAddress("127.0.0.3"), true);
    serveur.Demarre();

    SimulateurReseau reseau(sim, horloge, port);
    // The server listens on a port picked by the system, known only once Demarre has bound it, so
    // this has to come after.
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur.portLie());
    ASSERT_EQ(reseau.ouvre(), QString());

    const auto tourne = [&](int pas) {
        for (int i = 0; i < pas; ++i) {
            horloge.avance(50);
            reseau.pas();
            serveur.surTimer();
            // A millisecond of real time per 50 simulated: enough for the
            // datagrams and echoes of a step to cross the loopback.
            QElapsedTimer pasReel;
            pasReel.start();
            while (pasReel.nsecsElapsed() < 1000000) {
                QCoreApplication::processEvents();
            }
        }
    };
    // 5000 ms at 200 ms a cycle leaves room for about 25 cycles a line, well above the 10 asked
    // for below even with frames lost.
    tourne(100);  // 5 s of production
    sim.setProductionActive(false);
    QElapsedTimer chrono;
    chrono.start();
    // With production off no new cycle is added, so the frames still pending drain until all are
    // acknowledged. The limit is in real time, to end the test if they never are.
    while (!sim.termine() && chrono.elapsed() < 30000) {
        tourne(1);
    }
    ASSERT_TRUE(sim.termine()) << qPrintable(sim.resume());
    // Without at least one loss and one duplicate the equalities below would hold trivially and
    // show nothing about recovery.
    EXPECT_GT(sim.perdues(), 0U);
    EXPECT_GT(sim.doublees(), 0U);
    // Each cycle was acknowledged, processed once by the server, and the last
    // quantity the server holds for each line is the simulator's truth.
    quint64 acquittees = 0;
    for (const auto& a : sim.automates()) {
        for (const auto& l : a.lignes) {
            EXPECT_EQ(l.acquittees, l.nbCycle);
            EXPECT_GT(l.nbCycle, 10U);
            acquittees += l.acquittees;
            const auto cle = std::make_pair(a.adresse.toString(), l.numero);
            EXPECT_EQ(serveur.quantites[cle][1], l.verite.at(1).quantite) << qPrintable(cle.first) << " " << cle.second;
        }
    }
    EXPECT_EQ(static_cast<quint64>(serveur.traites), acquittees);
}

// Runs the real program given by VELT_SIMULATEUR and checks its exit code, its text output and its
// JSON against what the server recorded. Skipped when the variable is unset.
TEST(Outil, PlaysAProductionAndWritesItsTruth)
{
    const QByteArray programme = qgetenv("VELT_SIMULATEUR");
    if (programme.isEmpty()) {
        GTEST_SKIP() << "VELT_SIMULATEUR not set";
    }
    QUdpSocket sonde;
    ASSERT_TRUE(sonde.bind(QHostAddress("127.0.0.4"), 0));
    const quint16 port = sonde.localPort();
    sonde.close();

    ServeurAcquittant serveur;
    serveur.setAddrReception("127.0.0.1");
    serveur.setPortListen(0);
    serveur.setPortEmission(port);
    serveur.chercheAutomate(QHostAddress("127.0.0.4"), true);
    serveur.Demarre();

    QTemporaryDir dossier;
    const QString json = dossier.filePath("verite.json");
    QProcess outil;
    outil.start(QString::fromLocal8Bit(programme), {"--automates",
                                                    "127.0.0.4",
                                                    "--lignes",
                                                    "2",
                                                    "--port",
                                                    QString::number(port),
                                                    "--serveur",
                                                    QStringLiteral("127.0.0.1:%1").arg(serveur.portLie()),
                                                    "--production",
                                                    "--cycle",
                                                    "100",
                                                    "--empreintes",
                                                    "3",
                                                    "--rebut",
                                                    "4",
                                                    "--repetition",
                                                    "200",
                                                    "--duree",
                                                    "2",
                                                    "--json",
                                                    json});
    ASSERT_TRUE(outil.waitForStarted());
    QElapsedTimer chrono;
    chrono.start();
    // The server lives in this process and needs its event loop to receive and acknowledge; a
    // blocking waitForFinished would leave the tool without answers.
    while (outil.state() != QProcess::NotRunning && chrono.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(outil.exitCode(), 0) << outil.readAllStandardError().constData();
    EXPECT_TRUE(outil.readAllStandardOutput().contains("ligne 2 OF 1 : cycles="));

    QFile fichier(json);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const QJsonObject racine = QJsonDocument::fromJson(fichier.readAll()).object();
    const QJsonObject automate = racine["automates"].toArray().at(0).toObject();
    EXPECT_EQ(automate["adresse"].toString(), "127.0.0.4");
    const QJsonArray lignes = automate["lignes"].toArray();
    ASSERT_EQ(lignes.size(), 2);
    for (const auto& l : lignes) {
        const QJsonObject ligne = l.toObject();
        const QJsonObject of = ligne["ofs"].toArray().at(0).toObject();
        EXPECT_GT(of["cycles"].toInt(), 5);
        // Three cavities, three pieces a cycle, and the scrap asked for with --rebut is not taken
        // off this quantity.
        EXPECT_EQ(of["quantite"].toInt(), 3 * of["cycles"].toInt());
        const auto cle = std::make_pair(QStringLiteral("127.0.0.4"), ligne["ligne"].toInt());
        // At least, not equal: the server records a quantity before it queues the acknowledgement,
        // so it may be ahead of the tool when that one stops.
        EXPECT_GE(static_cast<qint64>(serveur.quantites[cle][1]), of["quantite"].toInteger());
    }
    // The acknowledgement words the server wrote are in the register image.
    EXPECT_TRUE(automate["MMW"].toObject().contains("2497"));
}

}  // namespace
