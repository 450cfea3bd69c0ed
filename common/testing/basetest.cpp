#include "basetest.h"

#include "db/schema.h"

#include <stdexcept>

namespace velt::test {

QString dossierScripts() { return qEnvironmentVariable("VELT_SOURCE_DIR") + QStringLiteral("/db"); }

QString serveurTest() { return qEnvironmentVariable("VELT_TEST_FB_SERVER"); }

QString motDePasseServeurTest() { return qEnvironmentVariable("VELT_TEST_FB_PASSWORD"); }

QVariant litValeur(db::Connexion& connexion, const QString& sql)
{
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, sql);
    r.execute();
    return r.suivant() ? r.valeur(0) : QVariant();
}

BaseTemporaire::BaseTemporaire(bool demo, const QString& nom) : m_emplacement(m_dossier.filePath(nom))
{
    db::ApplicateurSchema applicateur;
    db::Connexion connexion;
    if (!applicateur.applique(connexion, m_emplacement, QStringLiteral("SYSDBA"), QString(),
                              db::ApplicateurSchema::scripts(dossierScripts(), demo))) {
        throw std::runtime_error(applicateur.erreur().toStdString());
    }
}

db::ParametresConnexion BaseTemporaire::parametres() const
{
    db::ParametresConnexion p;
    p.emplacement = m_emplacement;
    return p;
}

}  // namespace velt::test
