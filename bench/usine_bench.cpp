/*
 * Builds the plant a benchmark runs against and drives the server process on it. The rows written
 * to the database and the simulator's arguments share the same controller addresses, which is what
 * lets the two sides meet. Constructing the server object just prepares its settings and
 * environment; it has to be started afterwards, and can be started again once killed. The waits
 * keep Qt's event loop running, so that process state stays current.
 */
#include "usine_bench.h"

#include "db/firebird.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <unistd.h>
#include <fstream>

namespace velt::bench {

// Takes the second field of statm, a count of pages, and converts it: 25600 pages of 4096 bytes
// give 100. When the process is gone the file cannot be read and the result is 0.
long residentMo(long pid)
{
    std::ifstream statm(pid == 0 ? std::string("/proc/self/statm") : "/proc/" + std::to_string(pid) + "/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

QString adresseAutomate(int i) { return QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250); }

void plante(db::Connexion& c, int automates)
{
    c.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 3 WHERE C_OF = 1");
    // The benchmark's plant replaces the demo's controllers.
    c.executeImmediat("UPDATE SP_POSTE SET C_AUTOMATE = NULL, N_MACHINE = -1");
    c.executeImmediat("DELETE FROM SP_AUTOMATE");
    // The new plant is inserted in one transaction, ended by valide() below; the three statements
    // above run outside it.
    db::Transaction t(c);
    for (int i = 0; i < automates; ++i) {
        c.executeImmediat(
            t, QStringLiteral("INSERT INTO SP_AUTOMATE (C_AUTOMATE, AD_TERM, N_TERM, C_ATELIER, ORDRE_AUTOMATE) "
                              "VALUES (%1, '%2', %1, 1, %1)")
                   .arg(100 + i)
                   .arg(adresseAutomate(i)));
        for (int l = 1; l <= 12; ++l) {
            // Twelve codes per controller leave no overlap: controller 0 takes 10001 to 10012 and
            // controller 1 starts at 10013.
            c.executeImmediat(
                t, QStringLiteral("INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, C_ATELIER, C_AUTOMATE, N_MACHINE) "
                                  "VALUES (%1, 'Machine %1', 1, %2, %3)")
                       .arg(10000 + i * 12 + l)
                       .arg(100 + i)
                       .arg(l));
            // Each line runs its own order: code 100000 + controller x 12 + line - 1.
            c.executeImmediat(
                t, QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, N_POSTE, QTE_LANCEE) "
                                  "VALUES (%1, 'B%1', 3, 1, %2, 1000000)")
                       .arg(100000 + i * 12 + l - 1)
                       .arg(10000 + i * 12 + l));
        }
    }
    t.valide();
}

void patiente(int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < ms) {
        // Returns as soon as no event is pending, so the short sleep keeps the wait from using a
        // whole core. The total can overrun the requested time slightly.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

QStringList argumentsProduction(const QStringList& adresses, int lignes, quint16 portAutomates, quint16 portServeur,
                                int cycle)
{
    return {"--automates",
            adresses.join(','),
            "--lignes",
            QString::number(lignes),
            "--port",
            QString::number(portAutomates),
            "--serveur",
            QStringLiteral("127.0.0.1:%1").arg(portServeur),
            "--production",
            "--cycle",
            QString::number(cycle),
            "--empreintes",
            "2"};
}

ServeurProcessus::ServeurProcessus(const QString& dossier, const QString& emplacement, const QString& motDePasse,
                                   quint16 portServeur, quint16 portAutomates, quint16 portInterface)
    : m_dossier(dossier)
{
    {
        // In a block of its own so that QSettings writes the file when destroyed, before the
        // server can be started. The folder must match XDG_CONFIG_HOME below.
        QSettings s(dossier + "/config/ZAFO/VELTDemo.conf", QSettings::IniFormat);
        s.setValue("Alias", emplacement);
        s.setValue("AdresseEcoute", "127.0.0.1");
        s.setValue("PortServeur", portServeur);
        s.setValue("PortAutomates", portAutomates);
        s.setValue("PortInterface", portInterface);
        s.setValue("ScriptBatDemarrage", "");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dossier + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The process id gives benchmarks running at the same time different values.
    env.insert("VELT_GUARD_SCOPE", "bench-" + QString::number(QCoreApplication::applicationPid()));
    if (!motDePasse.isEmpty()) {
        env.insert("ISC_PASSWORD", motDePasse);
    }
    m_processus.setProcessEnvironment(env);
}

void ServeurProcessus::demarre()
{
    m_processus.setStandardOutputFile(m_dossier + "/serveur.txt", QIODevice::Append);
    m_processus.setStandardErrorFile(m_dossier + "/serveur.txt", QIODevice::Append);
    m_processus.start(QCoreApplication::applicationDirPath() + "/velt-server", {"/redemarrer"});
    m_processus.waitForStarted();
    // Ready once it listens to the database's events, the last step of its start.
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 120000 && m_processus.state() == QProcess::Running) {
        QFile journal(m_dossier + "/serveur.txt");
        // The log is appended to across restarts, so markers of earlier starts are still in it:
        // the first start waits for one, the second for two. The wait also stops after 120 s or
        // when the process ends.
        if (journal.open(QIODevice::ReadOnly) && journal.readAll().count("Calcul index") > m_demarrages) {
            break;
        }
        patiente(200);
    }
    ++m_demarrages;
}

// SIGKILL cannot be caught, so the server gets no chance to flush or close anything.
void ServeurProcessus::tue()
{
    ::kill(static_cast<pid_t>(m_processus.processId()), SIGKILL);
    m_processus.waitForFinished(10000);
}

// Asks with SIGTERM first, so that the server can close by itself, and kills it when 30 s were not
// enough.
void ServeurProcessus::arrete()
{
    m_processus.terminate();
    if (!m_processus.waitForFinished(30000)) {
        std::fprintf(stderr, "velt-server did not stop within 30 s of SIGTERM: killed\n");
        m_processus.kill();
        m_processus.waitForFinished(5000);
    }
}

}  // namespace velt::bench
