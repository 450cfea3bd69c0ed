#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velt::db {
class Connexion;
}

namespace velt::bench {

// Resident memory of this process, or of another one, in MB.
long residentMo(long pid = 0);
// The loopback address of the benchmark plant's i-th controller.
QString adresseAutomate(int i);
// Replaces the demo's controllers with `automates` controllers of 12 lines,
// each line running an order of its own: 100000 + controller x 12 + line - 1.
void plante(db::Connexion& connexion, int automates);

// The velt-server program run by a benchmark: its own settings profile under
// `dossier` (database, loopback ports, no start script), offscreen, its output
// appended to `dossier`/serveur.txt.
class ServeurProcessus {
public:
    ServeurProcessus(const QString& dossier, const QString& emplacement, const QString& motDePasse, quint16 portServeur,
                     quint16 portAutomates, quint16 portInterface);
    void demarre();
    void tue();
    void arrete();
    long pid() const { return m_processus.processId(); }

private:
    QString m_dossier;
    QProcess m_processus;
    int m_demarrages = 0;
};

// The simulator's arguments for these controllers of `lignes` lines producing on
// their own, a cycle every `cycle` ms per line, two cavities; each benchmark
// adds its faults, duration and outputs.
QStringList argumentsProduction(const QStringList& adresses, int lignes, quint16 portAutomates, quint16 portServeur,
                                int cycle);

// Runs the event loop for `ms`.
void patiente(int ms);

}  // namespace velt::bench
