// The velt-server program's resident memory during long production: the server
// runs as its own process (offscreen, journal on) against a fresh database, the
// controller simulator plays the plant, and the server's RSS is sampled every
// 30 s. Two plants: the demo plant (3 controllers, its own lines), and N
// controllers x 12 lines.
//   bench_serveur_memoire [controllers=200] [minutes=10] [cycle ms=20000] [demo minutes=minutes]
#include "db/firebird.h"
#include "db/schema.h"
#include "testing/attente.h"
#include "usine_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

using namespace velt;

namespace {

using test::portTcpLibre;
using test::portUdpLibre;

// Follows the resident memory of a velt-server process while a simulator keeps it busy. Each call
// of tourne is a complete run with its own temporary database, server and simulator, so the large
// plant starts without memory left by the demo plant. It samples on a fixed rhythm, stops both
// processes, then condenses the samples into a Mesure and counts lines in the server's log. main
// leaves the returned Mesure unused: the printed lines are the result.
struct Mesure {
    long minimum = 0;
    long maximum = 0;
    long apresMontee = 0;
    long fin = 0;
};

// automates doubles as a switch: 0 keeps the demo data and its orders, a positive value adds a
// plant of that size and numbers orders from 100000. adresses must not be empty, since its first
// entry is used to probe the port.
Mesure tourne(const QString& nom, int automates, const QStringList& adresses, int lignes, int minutes, int cycle)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dossier;
    const QString base = dossier.filePath("memoire.fdb");
    {
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        if (!applicateur.applique(creation, base, "SYSDBA", {},
                                  db::ApplicateurSchema::scripts(QDir(bin).filePath("db"), true))) {
            std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
            return {};
        }
        if (automates > 0) {
            bench::plante(creation, automates);
        }
    }
    const quint16 portAutomates = portUdpLibre(adresses.first());
    const quint16 portServeur = portUdpLibre("127.0.0.1");
    bench::ServeurProcessus serveur(dossier.path(), base, {}, portServeur, portAutomates, portTcpLibre());
    serveur.demarre();

    QProcess simulateur;
    QStringList arguments = bench::argumentsProduction(adresses, lignes, portAutomates, portServeur, cycle);
    arguments << QStringList{"--rebut",      "20",   "--carton",      "50",   "--arret", "30",
                             "--etat-arret", "6000", "--etat-marche", "4000", "--duree", QString::number(minutes * 60)};
    arguments << (automates > 0 ? QStringList{"--of-base", "100000"} : QStringList{"--ofs", "1"});
    simulateur.setStandardOutputFile(QProcess::nullDevice());
    simulateur.start(QDir(bin).filePath("velt-simulateur"), arguments);

    std::printf("%s: %d controllers, cycle %d ms, %d min\n%8s %8s\n", qPrintable(nom),
                static_cast<int>(adresses.size()), cycle, minutes, "min", "RSS MB");
    Mesure m;
    std::vector<long> echantillons;
    // Both ends are sampled, with no sleep after the last: 10 minutes give 21 samples, from 0.0 to
    // 10.0.
    for (int t = 0; t <= minutes * 2; ++t) {
        const long rss = bench::residentMo(serveur.pid());
        echantillons.push_back(rss);
        std::printf("%8.1f %8ld\n", t / 2.0, rss);
        std::fflush(stdout);
        if (t < minutes * 2) {
            QThread::sleep(30);
        }
    }
    // The simulator runs for about as long as the sampling, so it gets up to a minute to finish
    // before the server is stopped.
    simulateur.waitForFinished(60000);
    serveur.arrete();
    // Skips the samples at 0 and 30 seconds, so start-up does not set the minimum. This needs a
    // run of at least 1 minute, which gives three samples.
    m.minimum = *std::min_element(echantillons.begin() + 2, echantillons.end());
    m.maximum = *std::max_element(echantillons.begin(), echantillons.end());
    // Index 2 is the sample at 1 minute, the base of the growth figure: 80 MB there and 95 MB at
    // the end print a growth of 15.
    m.apresMontee = echantillons.size() > 2 ? echantillons[2] : echantillons.front();
    m.fin = echantillons.back();
    // Read after the server has stopped, so that its last lines are counted.
    QFile journal(dossier.filePath("serveur.txt"));
    journal.open(QIODevice::ReadOnly);
    const QByteArray texte = journal.readAll();
    std::printf("journal lines: %lld, scenario lines: %lld\n", static_cast<long long>(texte.count('\n')),
                static_cast<long long>(texte.count("scénario TopCycle")));
    std::printf("RSS after 1 min %ld MB, at the end %ld MB, max %ld MB (growth after warm-up %ld MB)\n\n",
                m.apresMontee, m.fin, m.maximum, m.fin - m.apresMontee);
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int automates = argc > 1 ? std::atoi(argv[1]) : 200;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 10;
    const int cycle = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int minutesDemo = argc > 4 ? std::atoi(argv[4]) : minutes;
    // A fourth argument of 0 skips the demo plant.
    if (minutesDemo > 0) {
        tourne("demo plant", 0, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, 5, minutesDemo, 5000);
    }
    QStringList adresses;
    for (int i = 0; i < automates; ++i) {
        adresses << bench::adresseAutomate(i);
    }
    // With the defaults, 200 controllers of 12 lines and a 20 s cycle offer about 120 cycles a
    // second.
    tourne("large plant", automates, adresses, 12, minutes, cycle);
    return 0;
}
