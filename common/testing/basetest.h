#pragma once

#include "db/firebird.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace velt::test {

// The schema scripts of the source tree.
QString dossierScripts();

// A database built from the schema scripts (and the demo plant when asked) in a
// temporary folder, removed with the object.
class BaseTemporaire {
public:
    explicit BaseTemporaire(bool demo = true, const QString& nom = QStringLiteral("test.fdb"));
    QString emplacement() const { return m_emplacement; }
    db::ParametresConnexion parametres() const;
    QString dossier() const { return m_dossier.path(); }

private:
    QTemporaryDir m_dossier;
    QString m_emplacement;
};

// The first column of the first row of a query, read in its own read-only transaction.
QVariant litValeur(db::Connexion& connexion, const QString& sql);
// One statement with its values by position, committed.
void executeSql(db::Connexion& connexion, const QString& sql, const QVariantList& valeurs = {});

// The tracking server's settings for a test, in a settings profile folder (the
// XDG_CONFIG_HOME of a child process, or QSettings' user path in this one): this
// database, listening on loopback on these ports, no start script.
void ecritReglagesServeur(const QString& profil, const QString& emplacement, quint16 portAutomates,
                          quint16 portInterface);

// The loopback Firebird server the test script started, if any: "127.0.0.1/port".
QString serveurTest();
QString motDePasseServeurTest();

// A Firebird server of one test's own (through scripts/firebird-test-server.sh),
// for the tests that stop and restart it while other tests use the shared one.
class ServeurPrive {
public:
    ServeurPrive();
    ~ServeurPrive();
    ServeurPrive(const ServeurPrive&) = delete;
    ServeurPrive& operator=(const ServeurPrive&) = delete;
    bool demarre();
    void tue();
    bool redemarre();
    QString serveur() const { return m_serveur; }
    QString motDePasse() const { return m_motDePasse; }

private:
    bool script(const QString& commande, QByteArray* sortie = nullptr);
    QTemporaryDir m_parent;
    QString m_dossier;
    QString m_serveur;
    QString m_motDePasse;
};

}  // namespace velt::test
