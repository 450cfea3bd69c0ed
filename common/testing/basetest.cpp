/*
 * Builds throwaway databases and servers for the tests, and writes the settings a child server
 * starts with. A database is made by running the schema scripts found through VELT_SOURCE_DIR,
 * while a private server is driven by one shell script that takes the command as its argument. The
 * address and password of that server are read back from what the script prints, so they stay
 * empty until demarre() has succeeded.
 */
#include "basetest.h"

#include "db/schema.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <stdexcept>

namespace velt::test {

QString dossierScripts() { return qEnvironmentVariable("VELT_SOURCE_DIR") + QStringLiteral("/db"); }

void ecritReglagesServeur(const QString& profil, const QString& emplacement, quint16 portAutomates,
                          quint16 portInterface)
{
    QSettings s(profil + QStringLiteral("/ZAFO/VELTDemo.conf"), QSettings::IniFormat);
    s.setValue(QStringLiteral("Alias"), emplacement);
    s.setValue(QStringLiteral("AdresseEcoute"), QStringLiteral("127.0.0.1"));
    s.setValue(QStringLiteral("PortServeur"), 0);
    s.setValue(QStringLiteral("PortAutomates"), portAutomates);
    s.setValue(QStringLiteral("PortInterface"), portInterface);
    s.setValue(QStringLiteral("ScriptBatDemarrage"), QString());
    // No status pages nor file service unless a test asks for them (the
    // standard ports would clash between tests).
    s.setValue(QStringLiteral("PortHTTP"), QString());
    s.setValue(QStringLiteral("PortFTP"), QString());
}

QString serveurTest() { return qEnvironmentVariable("VELT_TEST_FB_SERVER"); }

QString motDePasseServeurTest() { return qEnvironmentVariable("VELT_TEST_FB_PASSWORD"); }

QVariant litValeur(db::Connexion& connexion, const QString& sql)
{
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, sql);
    r.execute();
    // A query without rows gives an invalid QVariant, which toInt() turns into 0 and isNull()
    // reports as null.
    return r.suivant() ? r.valeur(0) : QVariant();
}

void executeSql(db::Connexion& connexion, const QString& sql, const QVariantList& valeurs)
{
    db::Transaction t(connexion);
    db::Requete r(t, sql);
    for (int i = 0; i < valeurs.size(); ++i) {
        r.parametre(i, valeurs[i]);
    }
    r.execute();
    r.libere();
    t.valide();
}

// The path is computed from m_dossier, so that member must stay declared before m_emplacement.
BaseTemporaire::BaseTemporaire(bool demo, const QString& nom) : m_emplacement(m_dossier.filePath(nom))
{
    db::ApplicateurSchema applicateur;
    db::Connexion connexion;
    // The report models are installed only once the schema has been applied; a failure of either
    // step throws, so no test gets a half-built database.
    if (!applicateur.applique(connexion, m_emplacement, QStringLiteral("SYSDBA"), QString(),
                              db::ApplicateurSchema::scripts(dossierScripts(), demo)) ||
        !applicateur.installeModeles(connexion, dossierScripts() + QStringLiteral("/rapports"))) {
        throw std::runtime_error(applicateur.erreur().toStdString());
    }
}

db::ParametresConnexion BaseTemporaire::parametres() const
{
    db::ParametresConnexion p;
    p.emplacement = m_emplacement;
    return p;
}

ServeurPrive::ServeurPrive() : m_dossier(m_parent.filePath(QStringLiteral("serveur"))) {}

// The stop runs before the members are destroyed, so the server's folder still exists at that
// moment. It is also sent after tue() or a failed start, and its result is ignored.
ServeurPrive::~ServeurPrive() { script(QStringLiteral("stop")); }

bool ServeurPrive::script(const QString& commande, QByteArray* sortie)
{
    QProcess processus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELT_TEST_FB_DIR"), m_dossier);
    env.insert(QStringLiteral("VELT_BUILD"), qEnvironmentVariable("VELT_BUILD_DIR"));
    processus.setProcessEnvironment(env);
    processus.start(qEnvironmentVariable("VELT_SOURCE_DIR") + QStringLiteral("/scripts/firebird-test-server.sh"),
                    {commande});
    // A script that cannot start, takes over 60 seconds or ends with a non-zero code counts as
    // failed, and sortie is then left untouched.
    if (!processus.waitForFinished(60000) || processus.exitCode() != 0) {
        return false;
    }
    if (sortie != nullptr) {
        *sortie = processus.readAllStandardOutput();
    }
    return true;
}

bool ServeurPrive::demarre()
{
    QByteArray sortie;
    if (!script(QStringLiteral("start"), &sortie)) {
        return false;
    }
    for (const QByteArray& ligne : sortie.split('\n')) {
        if (ligne.startsWith("VELT_TEST_FB_SERVER=")) {
            // 20 is the length of "VELT_TEST_FB_SERVER=", and 22 below that of the password's
            // prefix.
            m_serveur = QString::fromLatin1(ligne.mid(20));
        } else if (ligne.startsWith("VELT_TEST_FB_PASSWORD=")) {
            m_motDePasse = QString::fromLatin1(ligne.mid(22));
        }
    }
    return !m_serveur.isEmpty();
}

void ServeurPrive::tue()
{
    QFile pid(m_dossier + QStringLiteral("/pid"));
    if (pid.open(QIODevice::ReadOnly)) {
        // SIGKILL leaves the server no chance to shut down in order. Without a pid file nothing is
        // done.
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::fromLatin1(pid.readAll().trimmed())});
    }
}

bool ServeurPrive::redemarre() { return script(QStringLiteral("restart")); }

}  // namespace velt::test
