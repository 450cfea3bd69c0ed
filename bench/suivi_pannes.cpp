// Faults on the tracking path, bounded in time, run by hand (not in CI):
//   bench_suivi_pannes pertes   [minutes=30] [controllers=200] [cycle ms=5000]
//       5 % of datagrams lost and 5 % doubled both ways;
//   bench_suivi_pannes firebird [minutes=5]  [controllers=50]  [cycle ms=5000]
//       the database on a loopback Firebird server stopped for 20 s mid-run;
//   bench_suivi_pannes sigkill  [minutes=5]  [controllers=50]  [cycle ms=5000]
//       velt-server killed with SIGKILL mid-run and started again.
// The velt-server program and the controller simulator run as processes; at the
// end every order's totals in the database are compared with the simulator's
// truth (events it saw acknowledged), and the server's memory is printed.
#include "db/firebird.h"
#include "db/schema.h"
#include "testing/attente.h"
#include "testing/basetest.h"
#include "usine_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>

using namespace velt;

namespace {

using test::portTcpLibre;
using test::portUdpLibre;

}  // namespace

// The exit status is 0 when every compared total matches, 1 when at least one differs and 2 when
// the database could not be prepared; events left unacknowledged are printed but do not change it.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("pertes");
    const bool pertes = mode == "pertes";
    const int minutes = argc > 2 ? std::atoi(argv[2]) : (pertes ? 30 : 5);
    const int automates = argc > 3 ? std::atoi(argv[3]) : (pertes ? 200 : 50);
    const int cycle = argc > 4 ? std::atoi(argv[4]) : 5000;
    // Exported before the child processes are launched, because a child receives the environment
    // as it stands at its start.
    qputenv("VELT_SOURCE_DIR", VELT_SOURCE_DIR);
    qputenv("VELT_BUILD_DIR", VELT_BUILD_DIR);
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dossier;

    // Stays null outside the firebird mode, so it is used only under that test. Being declared
    // before the connection, it is destroyed after it.
    std::unique_ptr<test::ServeurPrive> firebird;
    QString emplacement = dossier.filePath("pannes.fdb");
    QString motDePasse;
    if (mode == "firebird") {
        firebird = std::make_unique<test::ServeurPrive>();
        if (!firebird->demarre()) {
            std::fprintf(stderr, "no Firebird server could be started\n");
            return 2;
        }
        // Puts the server in front of the path, so that this program and velt-server both reach
        // the database through the server that the run will stop.
        emplacement = firebird->serveur() + u':' + emplacement;
        motDePasse = firebird->motDePasse();
    }
    db::Connexion connexion;
    {
        db::ApplicateurSchema applicateur;
        if (!applicateur.applique(connexion, emplacement, "SYSDBA", motDePasse,
                                  db::ApplicateurSchema::scripts(QDir(bin).filePath("db"), true))) {
            std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
            return 2;
        }
        bench::plante(connexion, automates);
        // Closed until the final comparison, so this process holds no connection while the faults
        // are played.
        connexion.ferme();
    }
    QStringList adresses;
    for (int i = 0; i < automates; ++i) {
        adresses << bench::adresseAutomate(i);
    }
    // One port number serves all the controllers, each on its own address; it is looked for on the
    // first address, so at least one controller is needed.
    const quint16 portAutomates = portUdpLibre(adresses.first());
    const quint16 portServeur = portUdpLibre("127.0.0.1");
    bench::ServeurProcessus serveur(dossier.path(), emplacement, motDePasse, portServeur, portAutomates,
                                    portTcpLibre());
    serveur.demarre();

    const QString json = dossier.filePath("verite.json");
    QStringList arguments = bench::argumentsProduction(adresses, 12, portAutomates, portServeur, cycle);
    arguments << QStringList{"--rebut",      "7",
                             "--carton",     "20",
                             "--of-base",    "100000",
                             "--repetition", "1000",
                             "--duree",      QString::number(minutes * 60),
                             "--vidange",    "180",
                             "--json",       json};
    if (pertes) {
        arguments << QStringList{"--perte-emission", "0.05", "--perte-reception", "0.05",
                                 "--doublon",        "0.05", "--graine",          "7"};
    }
    QProcess simulateur;
    // Discarded because QProcess would otherwise keep the unread output in memory for the whole
    // run; the results come through the JSON file.
    simulateur.setStandardOutputFile(QProcess::nullDevice());
    simulateur.start(QDir(bin).filePath("velt-simulateur"), arguments);
    simulateur.waitForStarted();
    // With the pertes defaults the offered load is 200 x 12 x 1000 / 5000 = 480 frames/s.
    std::printf("%s: %d controllers x 12 lines, a cycle every %d ms per line (%.0f frames/s offered), %d min\n",
                qPrintable(mode), automates, cycle, automates * 12 * 1000.0 / cycle, minutes);
    std::fflush(stdout);

    QElapsedTimer chrono;
    chrono.start();
    long memoireMin = 1 << 30;
    long memoireMax = 0;
    bool panne = false;
    // The simulator's exit ends the run, not the clock. Waiting through the event loop lets
    // QProcess notice that exit.
    while (simulateur.state() != QProcess::NotRunning) {
        bench::patiente(1000);
        // Half of the run in milliseconds: 5 minutes give 150000, so the fault comes at 150 s. The
        // flag makes it happen once; in pertes mode nothing is done here, since the simulator
        // applies its losses itself.
        if (!panne && chrono.elapsed() > minutes * 30000LL) {
            panne = true;
            if (mode == "firebird") {
                std::printf("Firebird server stopped for 20 s at %.0f s\n", chrono.elapsed() / 1000.0);
                firebird->tue();
                // The simulator is a separate process and goes on producing during this wait,
                // while memory sampling pauses.
                bench::patiente(20000);
                firebird->redemarre();
            } else if (mode == "sigkill") {
                std::printf("velt-server killed (SIGKILL) at %.0f s, started again\n", chrono.elapsed() / 1000.0);
                // The same object is started again, so the new process keeps the ports the
                // simulator was given. Its pid changes, which is why the sampling below asks for
                // it each time.
                serveur.tue();
                serveur.demarre();
            }
            std::fflush(stdout);
        }
        // The first minute is left out so that start-up does not widen the range. After a SIGKILL
        // the range covers both processes.
        if (chrono.elapsed() > 60000) {
            const long rss = bench::residentMo(serveur.pid());
            memoireMin = std::min(memoireMin, rss);
            memoireMax = std::max(memoireMax, rss);
        }
    }
    // Stopped before the totals are read, so that they are not compared while the server is still
    // writing.
    serveur.arrete();

    QFile fichier(json);
    fichier.open(QIODevice::ReadOnly);
    const QJsonObject verite = QJsonDocument::fromJson(fichier.readAll()).object();
    std::printf("simulator: %lld events acknowledged, %lld datagrams lost, %lld doubled\n",
                verite["acquittees"].toInteger(), verite["perdues"].toInteger(), verite["doublees"].toInteger());
    connexion.ouvre([&] {
        db::ParametresConnexion p;
        p.emplacement = emplacement;
        p.motDePasse = motDePasse;
        return p;
    }());
    int ordres = 0;
    int ecarts = 0;
    int enAttente = 0;
    for (const QJsonValue a : verite["automates"].toArray()) {
        for (const QJsonValue l : a["lignes"].toArray()) {
            // Useful for reading a difference: an event stored by the server but never
            // acknowledged to the simulator makes the database total higher than the expected one.
            enAttente += l["enAttente"].toInt();
            // The limit bears on the running total of events, not on the lines printed: after 30
            // waiting on one line, a line with 15 brings it to 45 and is not shown.
            if (l["enAttente"].toInt() > 0 && enAttente < 40) {
                std::printf("  still waiting: %s line %d, sent %lld, repeated %lld, acknowledged %lld, waiting %d\n",
                            qPrintable(a["adresse"].toString()), l["ligne"].toInt(), l["emises"].toInteger(),
                            l["repetitions"].toInteger(), l["acquittees"].toInteger(), l["enAttente"].toInt());
            }
            for (const QJsonValue o : l["ofs"].toArray()) {
                const qint64 of = o["of"].toInteger();
                const auto valeur = [&](const char* sql) {
                    return test::litValeur(connexion, QString::fromLatin1(sql).arg(of)).toLongLong();
                };
                // The quantity is expected twice, as the order's own total and as the sum of its
                // production rows. Both arrays and the labels printed below share one index order,
                // so a new check must be added to all three and to the loop bound.
                const qint64 attendu[4] = {o["quantite"].toInteger(), o["quantite"].toInteger(), o["rebut"].toInteger(),
                                           o["cartons"].toInteger()};
                const qint64 lu[4] = {valeur("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1"),
                                      valeur("SELECT COALESCE(SUM(QTE), 0) FROM SP_SUIVI_PRODUCTION WHERE C_OF = %1"),
                                      valeur("SELECT COALESCE(SUM(QTE), 0) FROM SP_SUIVI_REBUT WHERE C_OF = %1"),
                                      valeur("SELECT COUNT(*) FROM SP_SUIVI_CARTON WHERE C_OF = %1")};
                ++ordres;
                for (int i = 0; i < 4; ++i) {
                    if (lu[i] != attendu[i]) {
                        // Every mismatch is counted but only ten are printed; one order can add up
                        // to four. A lower database value means lost events, a higher one events
                        // counted twice or never acknowledged.
                        if (++ecarts <= 10) {
                            std::printf("  OF %lld: %s %lld in the database, %lld acknowledged\n", of,
                                        i == 0   ? "quantity"
                                        : i == 1 ? "production rows"
                                        : i == 2 ? "scrap"
                                                 : "cartons",
                                        lu[i], attendu[i]);
                        }
                    }
                }
            }
        }
    }
    std::printf("orders compared: %d, differences: %d, events still unacknowledged at the end: %d\n", ordres, ecarts,
                enAttente);
    std::printf("server resident memory after the first minute: %ld..%ld MB\n", memoireMin, memoireMax);
    return ecarts == 0 ? 0 : 1;
}
