// 50 terminals on loopback while the controller simulator drives the demo
// plant: the time from a cycle frame's arrival at the server to the line's new
// state reaching every terminal.
#include "db/firebird.h"
#include "db/schema.h"
#include "infoligne.h"
#include "inscription.h"
#include "messages.h"
#include "raccord.h"
#include "reseau.h"
#include "supervisionktr.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace velt;

namespace {

// Runs the simulated controllers, the supervision server, the terminal interface and 50 TCP
// clients in one process, then prints the spread of the latencies. A cycle frame reaches Serveur,
// which keeps its tick; the OnInfoChange handler files that tick under the station and its new
// quantity. Each client looks up the lines it receives in the same map, and the fiftieth receipt
// turns the entry into a latency. The server and the interface must be listening before the
// clients and the simulator are given their ports.
constexpr int kTerminaux = 50;

// The server, noting when each cycle frame arrived.
class Serveur : public scenarios::TDBSupervisionKTR {
public:
    using TDBSupervisionKTR::TDBSupervisionKTR;
    quint32 arrivee = 0;

protected:
    void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, plc::TMemoTrameRecue& trame,
                       quint32 tick) override
    {
        // Set before the base class handles the frame, so that a change notified during that
        // handling finds this frame's tick and not the previous one's.
        arrivee = tick;
        TDBSupervisionKTR::traiteTrameCD(scenario, ligne, msg, numeroOF, trame, tick);
    }
};

// One quantity change on its way to the terminals: the tick of its frame and the number of
// receipts so far.
struct Attente {
    quint32 arrivee = 0;
    int recus = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int secondes = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir dossier;
    db::ParametresConnexion parametres;
    parametres.emplacement = dossier.filePath("bench.fdb");
    db::ApplicateurSchema applicateur;
    db::Connexion connexion;
    const QString scripts = QDir(QCoreApplication::applicationDirPath()).filePath("db");
    if (!applicateur.applique(connexion, parametres.emplacement, "SYSDBA", {},
                              db::ApplicateurSchema::scripts(scripts, true))) {
        std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
        return 2;
    }
    connexion.ouvre(parametres);
    connexion.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 3, N_POSTE = 101 WHERE C_OF = 1");

    // Binding to port 0 makes the system pick a free port. The number is needed now, because the
    // server's sending port is set before the simulator exists; the socket is closed so that the
    // simulator can use that port.
    QUdpSocket sonde;
    sonde.bind(QHostAddress("127.0.0.2"), 0);
    const quint16 port = sonde.localPort();
    sonde.close();

    Serveur serveur;
    scenarios::InscriptionBase inscription(connexion);
    liaison::TCustomLiaisonInterface interface;
    liaison::RaccordInterface raccord(serveur, interface);
    serveur.setConnexion(&connexion);
    serveur.setProcSupervisionPC(&inscription);
    serveur.setAddrReception("127.0.0.1");
    // Port 0 again leaves the choice to the system. The real number is read from portLie once the
    // server has started, and from portEcoute for the interface.
    serveur.setPortListen(0);
    serveur.setPortEmission(port);
    serveur.EnvoiInitDemarrage = false;
    serveur.DemarreAvecInscription();
    interface.setConnexion(&connexion);
    interface.AdresseEcoute = QHostAddress::LocalHost;
    interface.PortInterface = 0;
    interface.Ecoute();

    QElapsedTimer horloge;
    horloge.start();
    std::map<std::pair<int, int>, Attente> attentes;  // (station, quantity)
    std::vector<double> latences;
    QObject::connect(&serveur, &scenarios::TDBSupervision2::OnInfoChange,
                     [&](scenarios::TDBAutomate*, int poste, int cause) {
                         // A quantity of 12 on station 101, from a frame at tick 5000, is filed as
                         // {101, 12} with {5000, 0}. Filing the same pair again replaces the entry
                         // and restarts its count.
                         if (cause == 3) {
                             attentes[{poste, serveur.lignePoste(poste)->QteProduite}] = {serveur.arrivee, 0};
                         }
                     });
    std::vector<std::unique_ptr<QTcpSocket>> terminaux;
    std::vector<std::unique_ptr<liaison::Tampon>> tampons;
    for (int i = 0; i < kTerminaux; ++i) {
        terminaux.push_back(std::make_unique<QTcpSocket>());
        tampons.push_back(std::make_unique<liaison::Tampon>());
        QTcpSocket* s = terminaux.back().get();
        liaison::Tampon* t = tampons.back().get();
        // s and t are captured by value because they are locals of this turn of the loop. They
        // stay valid when the vectors grow, since only the unique_ptr move and not the objects.
        QObject::connect(s, &QTcpSocket::readyRead, [&, s, t] {
            t->ajoute(s->readAll());
            liaison::Message m;
            // One read may bring several messages or a piece of one. The loop takes the complete
            // ones and waits for the next readyRead for the rest.
            while (t->suivant(m) == liaison::Statut::Complet) {
                if (m.nom != "LST_POSTE") {
                    continue;
                }
                scenarios::TInfoLigneKTR ligne;
                ligne.deserialise(m.charge);
                auto it = attentes.find({ligne.NPoste, ligne.QteProduite});
                // Lines with no entry waiting are ignored. The latency is that of the last
                // terminal served: a fiftieth receipt at tick 5012 for a frame at 5000 counts 12
                // ms.
                if (it != attentes.end() && ++it->second.recus == kTerminaux) {
                    latences.push_back(static_cast<double>(HorlogeSysteme().tick() - it->second.arrivee));
                    attentes.erase(it);
                }
            }
        });
        s->connectToHost(QHostAddress::LocalHost, interface.portEcoute());
        s->waitForConnected(2000);
        s->write(liaison::MessageTexte("INIT", "-1"));
    }

    simulateur::Configuration config;
    config.repetitionMs = 1000;
    config.production.active = true;
    config.production.cycleMs = 500;
    config.production.ofs = {1};
    simulateur::Simulateur sim(config);
    // 5, 4 and 3 lines on three loopback addresses make the 12 lines named in the report.
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 5);
    sim.ajouteAutomate(QHostAddress("127.0.0.3"), 4);
    sim.ajouteAutomate(QHostAddress("127.0.0.4"), 3);
    simulateur::SimulateurReseau reseau(sim, HorlogeSysteme(), port);
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur.portLie());
    reseau.ouvre();
    QTimer pas;
    QObject::connect(&pas, &QTimer::timeout, &reseau, &simulateur::SimulateurReseau::pas);
    pas.start(5);
    QTimer::singleShot(secondes * 1000, &application, &QCoreApplication::quit);
    application.exec();

    std::sort(latences.begin(), latences.end());
    // Needs the sorted list. The rank is cut down to a whole number: with 1000 latencies, p99
    // takes index 989 (0.99 × 999 = 989.01). An empty list gives 0.
    const auto centile = [&](double p) {
        return latences.empty() ? 0.0
                                : latences[static_cast<std::size_t>(p * static_cast<double>(latences.size() - 1))];
    };
    std::printf("%d terminals, demo plant (12 lines, a cycle every 500 ms per line), %d s\n", kTerminaux, secondes);
    std::printf(
        "frame arrival -> LST_POSTE at every terminal: %zu pushes measured, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        latences.size(), centile(0.5), centile(0.99), latences.empty() ? 0.0 : latences.back());
    interface.Arrete();
    serveur.Arrete();
    return 0;
}
