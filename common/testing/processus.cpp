/*
 * Runs one of the suite's programs as a child process and lets a test wait for its end or for a
 * text on its error output. The constructor only prepares the process; demarre launches it. The
 * waits block on QProcess directly, so they need no running event loop.
 */
#include "processus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace velt::test {

QString programme(const QString& nom) { return qEnvironmentVariable("VELT_BUILD_DIR") + QStringLiteral("/bin/") + nom; }

QProcessEnvironment environnementIsole(const QString& dossierProfil, const QString& portee)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dossierProfil);
    env.insert(QStringLiteral("VELT_GUARD_SCOPE"), portee);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

Processus::Processus(const QString& nom, const QStringList& arguments, const QProcessEnvironment& environnement,
                     const QString& dossierCourant)
    : m_processus(std::make_unique<QProcess>())
{
    m_processus->setProgram(programme(nom));
    m_processus->setArguments(arguments);
    m_processus->setProcessEnvironment(environnement);
    if (!dossierCourant.isEmpty()) {
        m_processus->setWorkingDirectory(dossierCourant);
    }
}

Processus::~Processus()
{
    // A test that fails midway leaves no child running behind it.
    if (enCours()) {
        tue();
    }
}

bool Processus::demarre(int ms)
{
    m_processus->start();
    return m_processus->waitForStarted(ms);
}

bool Processus::termine(int ms)
{
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended.
    return m_processus->state() == QProcess::NotRunning || m_processus->waitForFinished(ms);
}

// A crash or a kill gives -1, so it cannot be mistaken for a normal exit code.
int Processus::code() const { return m_processus->exitStatus() == QProcess::NormalExit ? m_processus->exitCode() : -1; }

qint64 Processus::pid() const { return m_processus->processId(); }

bool Processus::enCours() const { return m_processus->state() != QProcess::NotRunning; }

void Processus::arrete() { m_processus->terminate(); }

void Processus::tue()
{
    m_processus->kill();
    m_processus->waitForFinished(5000);
}

QByteArray Processus::erreurs()
{
    // Reading empties the QProcess buffer, so the text is accumulated and attendErreur can still
    // find earlier output.
    m_erreurs += m_processus->readAllStandardError();
    return m_erreurs;
}

bool Processus::attendErreur(const QByteArray& texte, int ms)
{
    const QDeadlineTimer limite(ms);
    while (!erreurs().contains(texte)) {
        if (limite.hasExpired() || !enCours()) {
            // One last look catches text that arrived between the loop's test and the end of the
            // process.
            return erreurs().contains(texte);
        }
        // Short waits let the deadline and the process state be checked again about every 50 ms.
        m_processus->waitForReadyRead(50);
    }
    return true;
}

}  // namespace velt::test
