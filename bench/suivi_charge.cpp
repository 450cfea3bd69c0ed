// The tracking path under load, in one run on one database file (forced writes
// on): (1) the raw ceiling of SP_SCENARIO_TOP_CYCLE calls with a commit each, from
// one connection; (2) the end-to-end rate with the controller simulator (a
// separate process) driving N controllers x 12 lines at rising rates against the
// velt-server program, with the acknowledgement delay seen by the controllers;
// (3) the ratio, and the server's resident memory.
#include "db/firebird.h"
#include "db/procedure.h"
#include "db/schema.h"
#include "db/session.h"
#include "testing/attente.h"
#include "usine_bench.h"
#ifdef VELT_SERVEUR_PRIVE
#include "testing/basetest.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace velt;
using bench::adresseAutomate;

namespace {

class SansInterface : public db::InterfaceSession {
public:
    void message(const QString& texte) override { std::fprintf(stderr, "%s\n", qPrintable(texte)); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
};

// Busy time of each core from /proc/stat: user, nice, system, irq, softirq,
// steal against the total.
using CpuParCoeur = std::vector<double>;
CpuParCoeur litCpu()
{
    CpuParCoeur valeurs;
    std::ifstream stat("/proc/stat");
    std::string nom;
    while (stat >> nom) {
        if (nom.rfind("cpu", 0) == 0 && nom.size() > 3) {
            double v[8] = {};
            for (double& x : v) {
                stat >> x;
            }
            const double occupe = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
            const double total = occupe + v[3] + v[4];
            valeurs.push_back(occupe);
            valeurs.push_back(total);
        }
        stat.ignore(1 << 12, '\n');
    }
    return valeurs;
}
CpuParCoeur chargeCpu(const CpuParCoeur& avant, const CpuParCoeur& apres)
{
    CpuParCoeur charge;
    for (std::size_t i = 0; i + 1 < avant.size() && i + 1 < apres.size(); i += 2) {
        const double total = apres[i + 1] - avant[i + 1];
        charge.push_back(total > 0 ? 100.0 * (apres[i] - avant[i]) / total : 0);
    }
    return charge;
}

// Pages this attachment has written since it opened.
qint64 pagesEcrites(db::Connexion& connexion)
{
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("SELECT I.MON$PAGE_WRITES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I "
                                    "ON I.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    r.execute();
    return r.suivant() ? r.valeur(0).toLongLong() : 0;
}

// Cycle reports of `lignes` lines in turn for 3 s, as calls per second; a
// commit after each when `valider`, else all in one transaction undone after
// (`avantAnnulation` runs before, with the number of calls).
double appelsTopCycle(db::Connexion& connexion, int lignes, bool valider,
                      const std::function<void(int)>& avantAnnulation = {})
{
    db::Transaction transaction(connexion);
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName("SP_SCENARIO_TOP_CYCLE");
    QElapsedTimer chrono;
    chrono.start();
    int appels = 0;
    while (chrono.elapsed() < 3000) {
        const int l = appels % lignes;
        const QVariantList entrees{10001 + l, 100000 + l, 2 * (appels / lignes + 1), appels / lignes + 1, 60, 0, 1};
        for (int i = 0; i < entrees.size(); ++i) {
            procedure.entree(i).valeur = entrees[i];
        }
        procedure.ExecProc(false);
        procedure.fermeCurseur();
        if (valider) {
            transaction.valide();
        }
        ++appels;
    }
    const double taux = appels * 1000.0 / static_cast<double>(chrono.elapsed());
    if (!valider) {
        if (avantAnnulation) {
            avantAnnulation(appels);
        }
        transaction.annule();
    }
    return taux;
}

// The engine's own ceiling for this work: cycle reports of every line of the
// plant in turn in one transaction, no commit, and the pages each one writes.
double appelsNus(db::Connexion& connexion, int lignes, double& ecrituresParAppel)
{
    const qint64 avant = pagesEcrites(connexion);
    return appelsTopCycle(connexion, lignes, false, [&](int appels) {
        ecrituresParAppel = static_cast<double>(pagesEcrites(connexion) - avant) / std::max(appels, 1);
    });
}

// Cycle reports committed as the server's passes commit them: `parPasse`
// reports of lines drawn in a shuffled order, then a commit, for 4 s after a
// warm-up round over every line; calls per second and pages written per call.
double passesValidees(db::Connexion& connexion, int lignes, int parPasse, double& ecrituresParAppel)
{
    std::vector<int> ordre(static_cast<std::size_t>(lignes));
    for (int l = 0; l < lignes; ++l) {
        ordre[static_cast<std::size_t>(l)] = l;
    }
    std::vector<int> compte(static_cast<std::size_t>(lignes), 0);
    std::mt19937 hasard(7);
    db::Transaction transaction(connexion);
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName("SP_SCENARIO_TOP_CYCLE");
    const auto rapporte = [&](int l) {
        const int n = ++compte[static_cast<std::size_t>(l)];
        const QVariantList entrees{10001 + l, 100000 + l, 2 * n, n, 60, 0, 1};
        for (int i = 0; i < entrees.size(); ++i) {
            procedure.entree(i).valeur = entrees[i];
        }
        procedure.ExecProc(false);
        procedure.fermeCurseur();
    };
    for (int l = 0; l < lignes; ++l) {
        rapporte(l);
    }
    transaction.valide();
    const qint64 avant = pagesEcrites(connexion);
    QElapsedTimer chrono;
    chrono.start();
    int appels = 0;
    std::size_t suivant = ordre.size();
    while (chrono.elapsed() < 4000) {
        for (int i = 0; i < parPasse; ++i, ++appels) {
            if (suivant == ordre.size()) {
                std::shuffle(ordre.begin(), ordre.end(), hasard);
                suivant = 0;
            }
            rapporte(ordre[suivant++]);
        }
        transaction.valide();
    }
    const double taux = appels * 1000.0 / static_cast<double>(chrono.elapsed());
    ecrituresParAppel = static_cast<double>(pagesEcrites(connexion) - avant) / std::max(appels, 1);
    return taux;
}

// p50, p99 and max of the simulators' acknowledgement delays put together.
QJsonObject centiles(const std::map<qint64, qint64>& histogramme)
{
    qint64 total = 0;
    for (const auto& [ms, n] : histogramme) {
        total += n;
    }
    QJsonObject resultat{{"p50", 0}, {"p99", 0}, {"max", histogramme.empty() ? 0 : histogramme.rbegin()->first}};
    for (const auto& [nom, p] : {std::pair{"p50", 0.5}, std::pair{"p99", 0.99}}) {
        const auto rang = static_cast<qint64>(p * static_cast<double>(std::max<qint64>(total - 1, 0)));
        qint64 vus = 0;
        for (const auto& [ms, n] : histogramme) {
            vus += n;
            if (vus > rang) {
                resultat[nom] = ms;
                break;
            }
        }
    }
    return resultat;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool rampe = arguments.removeAll(QStringLiteral("--rampe")) > 0;
    // The server's cores ("0,1": the server on two cores, the simulator on the others).
    QString coeurs;
    if (const auto i = arguments.indexOf(QStringLiteral("--coeurs")); i >= 0 && i + 1 < arguments.size()) {
        coeurs = arguments[i + 1];
        arguments.remove(i, 2);
    }
    // The database on a Firebird server (Super mode, shared cache) of the run's
    // own on loopback, as several plants' server would have it, rather than the
    // embedded engine's file.
    const bool serveurFirebird = arguments.removeAll(QStringLiteral("--serveur-firebird")) > 0;
    // The tracking server's page cache (its setting "PagesCacheBase"), given
    // to the benchmark's own attachment too.
    int pagesCache = 8192;
    if (const auto i = arguments.indexOf(QStringLiteral("--cache")); i >= 0 && i + 1 < arguments.size()) {
        pagesCache = arguments[i + 1].toInt();
        arguments.remove(i, 2);
    }
    // Simulator processes sharing the controllers: one alone tops out before
    // the server does.
    int nbSimulateurs = 4;
    if (const auto i = arguments.indexOf(QStringLiteral("--simulateurs")); i >= 0 && i + 1 < arguments.size()) {
        nbSimulateurs = std::max(1, arguments[i + 1].toInt());
        arguments.remove(i, 2);
    }
    // The engine alone at the server's commit sizes, no server.
    const bool passes = arguments.removeAll(QStringLiteral("--passes")) > 0;
    // One step only, at this cycle (ms per line): what a profiler attaches to.
    int cycleSeul = 0;
    if (const auto i = arguments.indexOf(QStringLiteral("--cycle")); i >= 0 && i + 1 < arguments.size()) {
        cycleSeul = arguments[i + 1].toInt();
        arguments.remove(i, 2);
    }
    const int automates = arguments.size() > 0 ? arguments[0].toInt() : (rampe ? 500 : 200);
    nbSimulateurs = std::min(nbSimulateurs, std::max(automates, 1));
    const int secondes = arguments.size() > 1 ? arguments[1].toInt() : 30;
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dossier;
    db::ParametresConnexion parametres;
    parametres.emplacement = dossier.filePath("charge.fdb");
#ifdef VELT_SERVEUR_PRIVE
    std::unique_ptr<test::ServeurPrive> firebird;
    if (serveurFirebird) {
        qputenv("VELT_SOURCE_DIR", VELT_SOURCE_DIR);
        qputenv("VELT_BUILD_DIR", VELT_BUILD_DIR);
        firebird = std::make_unique<test::ServeurPrive>();
        if (!firebird->demarre()) {
            std::fprintf(stderr, "no Firebird server could be started\n");
            return 2;
        }
        parametres.emplacement = firebird->serveur() + u':' + parametres.emplacement;
        parametres.motDePasse = firebird->motDePasse();
        std::printf("database on a Firebird server of its own: %s\n", qPrintable(firebird->serveur()));
    }
#else
    if (serveurFirebird) {
        std::fprintf(stderr, "--serveur-firebird needs the tests' database library\n");
        return 2;
    }
#endif
    {
        db::ApplicateurSchema applicateur;
        db::Connexion creation;
        if (!applicateur.applique(creation, parametres.emplacement, "SYSDBA", parametres.motDePasse,
                                  db::ApplicateurSchema::scripts(QDir(bin).filePath("db"), true))) {
            std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
            return 2;
        }
        bench::plante(creation, automates);
    }
    SansInterface interface;
    db::Connexion connexion;
    db::SessionBase session(connexion, interface);
    parametres.pagesCache = pagesCache;
    session.setParametres(parametres);
    session.Connecte(false, {}, true);

    if (passes) {
        std::printf("reports committed per pass, %d lines in a shuffled order, %d pages of cache\n", automates * 12,
                    pagesCache);
        for (const int parPasse : {1, 10, 50, 125, 250, 1000}) {
            double ecritures = 0;
            const double taux = passesValidees(connexion, automates * 12, parPasse, ecritures);
            std::printf("%6d per commit: %6.0f calls/s, %.2f pages written per call\n", parPasse, taux, ecritures);
            std::fflush(stdout);
        }
        return 0;
    }

    // (1) The raw ceiling: one line, a commit after each report.
    const double plafond = appelsTopCycle(connexion, 1, true);
    std::printf("(1) raw ceiling: %.0f SP_SCENARIO_TOP_CYCLE calls/s, one commit each, forced writes on\n", plafond);
    double ecritures = 0;
    const double nus = rampe ? appelsNus(connexion, automates * 12, ecritures) : 0;
    if (rampe) {
        std::printf(
            "    bare calls: %.0f SP_SCENARIO_TOP_CYCLE calls/s in one transaction, %.2f pages written per call\n", nus,
            ecritures);
    }

    // (2) The velt-server program on the same database file, the simulator as a
    // separate process; "processed" is what the controllers saw acknowledged.
    connexion.ferme();
    const quint16 port = test::portUdpLibre(adresseAutomate(0));
    const quint16 portServeur = test::portUdpLibre();
    bench::ServeurProcessus serveur(dossier.path(), parametres.emplacement, parametres.motDePasse, portServeur, port,
                                    test::portTcpLibre());
    QSettings(dossier.filePath("config/ZAFO/VELTDemo.conf"), QSettings::IniFormat)
        .setValue("PagesCacheBase", pagesCache);
    serveur.demarre();
    QStringList autresCoeurs;
    if (!coeurs.isEmpty()) {
        QProcess::execute(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"),
                                                      coeurs, QString::number(serveur.pid())});
        const QStringList siens = coeurs.split(u',');
        for (int c = 0; c < QThread::idealThreadCount(); ++c) {
            if (!siens.contains(QString::number(c))) {
                autresCoeurs << QString::number(c);
            }
        }
        std::printf("velt-server on cores %s, the simulator on the others\n", qPrintable(coeurs));
    }
    const long memoireDepart = bench::residentMo(serveur.pid());
    QStringList adresses;
    for (int i = 0; i < automates; ++i) {
        adresses.append(adresseAutomate(i));
    }
    std::printf("(2) end to end: %d controllers x 12 lines, %d s per step, velt-server as a process\n", automates,
                secondes);
    if (rampe) {
        std::printf("%12s %14s %8s %8s %8s %12s %8s\n", "offered f/s", "processed f/s", "ack p50", "ack p99", "ack max",
                    "cpu/core %", "RSS MB");
    } else {
        std::printf("%12s %14s %10s %10s\n", "offered f/s", "processed f/s", "ack p50", "ack p99");
    }
    double soutenu = 0;
    double tenu = 0;
    int p99Tenu = 0;
    const int ofBase = 100000;
    // The ramp: every line of every controller once per `cycle` ms, up to
    // 6,000 frames per second for 500 controllers.
    const QList<int> cycles = cycleSeul > 0 ? QList<int>{cycleSeul}
                              : rampe       ? QList<int>{12000, 6000, 3000, 2000, 1500, 1200, 1000}
                                            : QList<int>{10000, 5000, 2500, 1250};
    for (const int cycle : cycles) {
        const CpuParCoeur cpuAvant = litCpu();
        const double offert = automates * 12 * 1000.0 / cycle;
        // The controllers shared among the simulators, each a process of its own.
        const QString programme = QDir(bin).filePath("velt-simulateur");
        std::vector<std::unique_ptr<QProcess>> simulateurs;
        QStringList jsons;
        for (int k = 0; k < nbSimulateurs; ++k) {
            // A run of neighbouring controllers each: line l of controller i
            // runs order base + i x 12 + l - 1 in the plant, the simulator's
            // base counts from its first controller.
            const qsizetype debut = adresses.size() * k / nbSimulateurs;
            const qsizetype fin = adresses.size() * (k + 1) / nbSimulateurs;
            jsons << dossier.filePath(QStringLiteral("verite-%1-%2.json").arg(cycle).arg(k));
            auto& simulateur = simulateurs.emplace_back(std::make_unique<QProcess>());
            simulateur->setStandardOutputFile(QProcess::nullDevice());
            const QStringList argumentsSimulateur =
                bench::argumentsProduction(adresses.mid(debut, fin - debut), 12, port, portServeur, cycle) +
                QStringList{"--of-base",    QString::number(ofBase + debut * 12),
                            "--repetition", "1000",
                            "--duree",      QString::number(secondes),
                            "--json",       jsons.back()};
            if (autresCoeurs.isEmpty()) {
                simulateur->start(programme, argumentsSimulateur);
            } else {
                simulateur->start(
                    QStringLiteral("taskset"),
                    QStringList{QStringLiteral("-c"), autresCoeurs.join(u','), programme} + argumentsSimulateur);
            }
        }
        qint64 acquittees = 0;
        std::map<qint64, qint64> histogramme;
        for (int k = 0; k < nbSimulateurs; ++k) {
            simulateurs[static_cast<std::size_t>(k)]->waitForFinished((secondes + 60) * 1000);
            QFile fichier(jsons[k]);
            fichier.open(QIODevice::ReadOnly);
            const QJsonObject verite = QJsonDocument::fromJson(fichier.readAll()).object();
            acquittees += verite["acquittees"].toInteger();
            const QJsonObject h = verite["latenceAcquittementMs"].toObject()["histogramme"].toObject();
            for (auto it = h.begin(); it != h.end(); ++it) {
                histogramme[it.key().toLongLong()] += it.value().toInteger();
            }
        }
        const QJsonObject latence = centiles(histogramme);
        // A line's first cycle ends one cycle after the start: the rate is taken
        // over the time production actually ran.
        const double traite = static_cast<double>(acquittees) / (secondes - cycle / 1000.0);
        if (rampe) {
            const CpuParCoeur cpu = chargeCpu(cpuAvant, litCpu());
            // The server's cores when it has its own, else every core.
            QStringList charges;
            const QStringList siens = coeurs.split(u',', Qt::SkipEmptyParts);
            for (std::size_t c = 0; c < cpu.size(); ++c) {
                if (siens.isEmpty() || siens.contains(QString::number(c))) {
                    charges << QString::number(cpu[c], 'f', 0);
                }
            }
            std::printf("%12.0f %14.0f %5d ms %5d ms %5d ms %12s %8ld\n", offert, traite, latence["p50"].toInt(),
                        latence["p99"].toInt(), latence["max"].toInt(), qPrintable(charges.join('/')),
                        bench::residentMo(serveur.pid()));
        } else {
            std::printf("%12.0f %14.0f %7d ms %7d ms\n", offert, traite, latence["p50"].toInt(),
                        latence["p99"].toInt());
        }
        std::fflush(stdout);
        if (traite >= 0.9 * offert) {
            soutenu = std::max(soutenu, traite);
        }
        if (traite >= 0.97 * offert && latence["p99"].toInt() < 50 && traite > tenu) {
            tenu = traite;
            p99Tenu = latence["p99"].toInt();
        }
    }
    std::printf("(3) sustained end-to-end rate / raw ceiling = %.0f / %.0f = %.2f\n", soutenu, plafond,
                soutenu / plafond);
    std::printf("server resident memory: %ld MB after start-up, %ld MB at the end\n", memoireDepart,
                bench::residentMo(serveur.pid()));
    serveur.arrete();
    if (rampe) {
        std::printf("held: %.0f frames/s at p99 %d ms, bare calls %.0f/s\n", tenu, p99Tenu, nus);
    }
    return 0;
}
