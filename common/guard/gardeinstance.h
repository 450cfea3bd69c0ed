#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace velt {

// The start-up guard: one lock per application name ("MUTEX_" + name) that dies
// with its process, so a crash never blocks the next start, and a local socket on
// which the running instance receives the parameter text of a later start.
class GardeInstance : public QObject {
    Q_OBJECT
public:
    explicit GardeInstance(QObject* parent = nullptr);
    ~GardeInstance() override;

    // Takes this application's lock. True when another instance already holds it;
    // then, with bringToFront, that instance is asked to show itself, and a
    // non-empty parameter text ("name:value") is handed over to it.
    bool VerifieInstanceUnique(const QString& nomApplication, bool amenerAuPremierPlan, const QString& texteParametre,
                               bool garderVerrou);

    // The hand-over to the running instance failed (the caller only beeps).
    bool echangeEchoue() const { return m_echangeEchoue; }

    // Tests another application's lock without keeping it.
    static bool autreInstanceActive(const QString& nomApplication);

    // Where the locks and sockets of this user live; a scope variable keeps test
    // runs apart from the programs a user is running.
    static QString dossierVerrous();
    // Lock file and socket share this path ("MUTEX_" + name), with ".lock" / ".sock".
    static QString cheminVerrou(const QString& nomApplication);

Q_SIGNALS:
    void premierPlanDemande();
    void parametreRecu(const QString& texte);

private:
    void ecoute(const QString& nomApplication);
    static bool envoie(const QString& nomApplication, bool amenerAuPremierPlan, const QString& texteParametre);
    void lireConnexion();

    std::unique_ptr<QLockFile> m_verrou;
    QLocalServer* m_serveur = nullptr;
    bool m_echangeEchoue = false;
};

}  // namespace velt
