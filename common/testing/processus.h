#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace velt::test {

// Path of one of the suite's programs in the build tree.
QString programme(const QString& nom);

// A program started for a test, with its own settings profile and lock scope so
// that it never meets the programs a developer is running.
class Processus {
public:
    Processus(const QString& nom, const QStringList& arguments, const QProcessEnvironment& environnement,
              const QString& dossierCourant = QString());
    ~Processus();
    bool demarre(int ms = 5000);
    bool termine(int ms);  // true when the process ended within ms
    int code() const;
    bool enCours() const;
    void arrete();  // SIGTERM
    void tue();     // SIGKILL
    qint64 pid() const;
    QByteArray erreurs();
    bool attendErreur(const QByteArray& texte, int ms);

private:
    std::unique_ptr<QProcess> m_processus;
    QByteArray m_erreurs;
};

// Environment of an isolated test run: fresh settings folder, private lock scope.
QProcessEnvironment environnementIsole(const QString& dossierProfil, const QString& portee);

}  // namespace velt::test
