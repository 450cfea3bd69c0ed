// The velt-server program under hostile and careless peers, as a process on a
// demo database, while the demo's three controllers produce (a cycle every
// 200 ms per line, the controller simulator as another process): its resident
// memory and the controllers' acknowledgement delay with no flood, then during
// each flood: 1,000 terminals that ask for every line 20 times and never read
// (each from an address of its own), 2 million datagrams from an address that is no
// controller, 1,000 password guesses from one terminal, a terminal's FTP session
// asking for 8 large downloads it never reads, 2,000 FTP connections of a stranger,
// 20 HTTP heads that never end, 1,000 slow HTTP connections.
//   bench_serveur_attaques [seconds per phase=20] [datagrams=2000000]
#include "db/firebird.h"
#include "db/schema.h"
#include "messages.h"
#include "testing/attente.h"
#include "usine_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velt;

namespace {

// Measures what three kinds of unruly peer cost a velt-server process in memory and
// acknowledgement delay. One server lives through the whole run, and main calls the phase lambda
// four times, the first without a flood as the reference. Each phase starts a new simulator,
// launches its flood, samples the server's memory until the simulator exits, withdraws the flood
// and reads the delays from the simulator's JSON file. As the server is not restarted, memory it
// keeps from one phase shows in the next one's starting figure.
struct Resultat {
    long rssAvant = 0;
    long rssMax = 0;
    long rssApres = 0;
    int p50 = 0;
    int p99 = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int secondes = argc > 1 ? std::atoi(argv[1]) : 20;
    const long datagrammes = argc > 2 ? std::atol(argv[2]) : 2000000;
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dossier;
    const QString base = dossier.filePath("attaques.fdb");
    {
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        if (!applicateur.applique(creation, base, "SYSDBA", {},
                                  db::ApplicateurSchema::scripts(QDir(bin).filePath("db"), true))) {
            std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
            return 1;
        }
    }
    const quint16 portAutomates = test::portUdpLibre("127.0.0.2");
    const quint16 portServeur = test::portUdpLibre("127.0.0.1");
    const quint16 portInterface = test::portTcpLibre();
    bench::ServeurProcessus serveur(dossier.path(), base, {}, portServeur, portAutomates, portInterface);
    // The file service on a port of its own, with a large file to fetch.
    const quint16 portFtp = test::portTcpLibre();
    const quint16 portHttp = test::portTcpLibre();
    const QString dossierFtp = dossier.filePath("KEP");
    {
        QSettings reglages(dossier.filePath("config/ZAFO/VELTDemo.conf"), QSettings::IniFormat);
        reglages.setValue("PortHTTP", QString::number(portHttp));
        reglages.setValue("PortFTP", QString::number(portFtp));
        reglages.setValue("DossierTravailFTP", dossierFtp);
        QDir().mkpath(dossierFtp);
        QFile gros(QDir(dossierFtp).filePath("gros.bin"));
        gros.open(QIODevice::WriteOnly);
        gros.write(QByteArray(64 * 1024 * 1024, 'x'));
    }
    serveur.demarre();
    bench::patiente(2000);

    const auto phase = [&](const char* nom, const std::function<void()>& attaque, const std::function<void()>& fin) {
        Resultat r;
        r.rssAvant = bench::residentMo(serveur.pid());
        const QString json = dossier.filePath(QStringLiteral("verite-%1.json").arg(QString::fromLatin1(nom)));
        QProcess simulateur;
        simulateur.setStandardOutputFile(QProcess::nullDevice());
        simulateur.start(
            QDir(bin).filePath("velt-simulateur"),
            {"--automates", "127.0.0.2/5,127.0.0.3/4,127.0.0.4/3", "--port", QString::number(portAutomates),
             "--serveur", QStringLiteral("127.0.0.1:%1").arg(portServeur), "--production", "--cycle", "200",
             "--empreintes", "2", "--ofs", "1", "--duree", QString::number(secondes), "--json", json});
        bench::patiente(1000);
        QElapsedTimer chrono;
        chrono.start();
        if (attaque) {
            attaque();
        }
        while (simulateur.state() != QProcess::NotRunning) {
            r.rssMax = std::max(r.rssMax, bench::residentMo(serveur.pid()));
            bench::patiente(200);
        }
        if (fin) {
            fin();
        }
        bench::patiente(2000);
        r.rssApres = bench::residentMo(serveur.pid());
        QFile fichier(json);
        fichier.open(QIODevice::ReadOnly);
        const QJsonObject latence =
            QJsonDocument::fromJson(fichier.readAll()).object()["latenceAcquittementMs"].toObject();
        r.p50 = latence["p50"].toInt();
        r.p99 = latence["p99"].toInt();
        std::printf("%-34s RSS %5ld MB before, %5ld MB max, %5ld MB after; ack p50 %4d ms, p99 %4d ms\n", nom,
                    r.rssAvant, r.rssMax, r.rssApres, r.p50, r.p99);
        std::fflush(stdout);
        return r;
    };

    phase("no flood", {}, {});

    // 1,000 terminals, each from its own loopback address, ask for every line
    // and then never read.
    std::vector<std::unique_ptr<QTcpSocket>> muets;
    phase(
        "1000 terminals that stop reading",
        [&] {
            for (int i = 0; i < 1000; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->setReadBufferSize(1);
                s->bind(QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250)), 0);
                s->connectToHost(QHostAddress::LocalHost, portInterface);
                for (int k = 0; k < 20; ++k) {
                    s->write(liaison::MessageTexte("INIT", "-1"));
                }
                muets.push_back(std::move(s));
                if (i % 50 == 49) {
                    bench::patiente(10);
                }
            }
        },
        [&] { muets.clear(); });

    phase("2M datagrams from an unknown address",
          [&] {
              QUdpSocket intrus;
              intrus.bind(QHostAddress("127.0.0.99"), 0);
              const QByteArray trame = QByteArray("CD") + QByteArray(30, '\1');
              for (long i = 0; i < datagrammes; ++i) {
                  intrus.writeDatagram(trame, QHostAddress("127.0.0.1"), portServeur);
                  if (i % 20000 == 19999) {
                      QCoreApplication::processEvents();
                  }
              }
          },
          {});

    QTcpSocket devin;
    phase(
        "1000 password guesses",
        [&] {
            devin.connectToHost(QHostAddress::LocalHost, portInterface);
            devin.waitForConnected(3000);
            QByteArray rafale;
            for (int i = 0; i < 1000; ++i) {
                rafale += liaison::MessageTexte("GET_MDP", QByteArray::number(10000 + i));
            }
            devin.write(rafale);
        },
        [&] { devin.abort(); });

    // One terminal's session asks for 8 downloads of 64 MiB and never reads them.
    std::vector<std::unique_ptr<QTcpSocket>> telechargements;
    QTcpSocket controle;
    int refusees = 0;
    phase(
        "FTP: 8 x 64 MiB downloads never read",
        [&] {
            const auto attend = [&controle](const QByteArray& code) {
                QByteArray recu;
                test::attend([&] {
                    recu += controle.readAll();
                    return recu.contains(code) || recu.contains("\r\n4") || recu.startsWith("4");
                });
                return recu;
            };
            controle.bind(QHostAddress("127.0.0.2"));
            controle.connectToHost(QHostAddress("127.0.0.1"), portFtp);
            controle.waitForConnected(3000);
            attend("220");
            controle.write("USER terminal\r\n");
            attend("331");
            controle.write("PASS x\r\n");
            attend("230");
            for (int i = 0; i < 8; ++i) {
                controle.write("PASV\r\n");
                const QByteArray pasv = attend("227");
                if (!pasv.contains("227")) {
                    ++refusees;
                    continue;
                }
                const QList<QByteArray> n = pasv.mid(pasv.indexOf('(') + 1).split(')').value(0).split(',');
                auto d = std::make_unique<QTcpSocket>();
                d->setReadBufferSize(1);
                d->bind(QHostAddress("127.0.0.2"));
                d->connectToHost(QHostAddress("127.0.0.1"),
                                 static_cast<quint16>(n.value(4).toInt() * 256 + n.value(5).toInt()));
                d->waitForConnected(3000);
                controle.write("RETR gros.bin\r\n");
                if (!attend("150").contains("150")) {
                    ++refusees;
                }
                telechargements.push_back(std::move(d));
                bench::patiente(1500);  // past the service's pause: the download is under way
            }
        },
        [&] {
            telechargements.clear();
            controle.abort();
            std::printf("%-34s %d of 8 refused while one ran\n", "", refusees);
        });

    // Connections from an address that may not log in, as fast as they come.
    std::vector<std::unique_ptr<QTcpSocket>> etrangers;
    phase(
        "FTP: 2000 connections of a stranger",
        [&] {
            for (int i = 0; i < 2000; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->bind(QHostAddress("127.0.0.99"), 0);
                s->connectToHost(QHostAddress("127.0.0.1"), portFtp);
                etrangers.push_back(std::move(s));
                if (i % 100 == 99) {
                    bench::patiente(10);
                    etrangers.clear();
                }
            }
        },
        [&] { etrangers.clear(); });

    // Heads that never end: each connection sends header lines and nothing else.
    std::vector<std::unique_ptr<QTcpSocket>> bavards;
    phase(
        "HTTP: 20 heads that never end",
        [&] {
            const QByteArray ligne = "X-Bavard: " + QByteArray(1000, 'a') + "\r\n";
            for (int i = 0; i < 20; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->bind(QHostAddress(QStringLiteral("127.0.6.%1").arg(1 + i)), 0);
                s->connectToHost(QHostAddress("127.0.0.1"), portHttp);
                s->waitForConnected(3000);
                s->write("GET /index.html HTTP/1.1\r\n");
                for (int k = 0; k < 1000 && s->state() == QAbstractSocket::ConnectedState; ++k) {
                    s->write(ligne);
                }
                bavards.push_back(std::move(s));
                bench::patiente(10);
            }
        },
        [&] { bavards.clear(); });

    // Slow clients: a head begun and never finished, from many addresses.
    std::vector<std::unique_ptr<QTcpSocket>> lents;
    int refusesLents = 0;
    phase(
        "HTTP: 1000 slow connections",
        [&] {
            for (int i = 0; i < 1000; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->bind(QHostAddress(QStringLiteral("127.0.%1.%2").arg(7 + i / 200).arg(1 + i % 200)), 0);
                s->connectToHost(QHostAddress("127.0.0.1"), portHttp);
                s->write("GET /index.html HTTP/1.1\r\nHost: 127");
                lents.push_back(std::move(s));
                if (i % 50 == 49) {
                    bench::patiente(10);
                }
            }
        },
        [&] {
            for (const auto& s : lents) {
                refusesLents += s->readAll().startsWith("HTTP/1.1 503") ? 1 : 0;
            }
            lents.clear();
            std::printf("%-34s %d of 1000 refused at once (the rest timed out)\n", "", refusesLents);
        });

    serveur.arrete();
    return 0;
}
