#pragma once

// The database server's maintenance services: backup, restore, header
// statistics, sweep, shutdown and bringing online, through the client
// library's service manager (never the command-line tools).

#include <QString>
#include <QStringList>

#include <functional>

namespace Firebird {
class IService;
class IXpbBuilder;
}  // namespace Firebird

namespace velt::db {

class ServicesBase {
public:
    using Ligne = std::function<void(const QString&)>;

    // `emplacement` as for a connection: a local file (embedded engine) or
    // "host:path" / "host/port:path". The administrator's password comes from
    // the caller (the environment, as for the session), never from a setting.
    explicit ServicesBase(const QString& emplacement, QString utilisateur = QStringLiteral("SYSDBA"),
                          QString motDePasse = {});
    ~ServicesBase();
    ServicesBase(const ServicesBase&) = delete;
    ServicesBase& operator=(const ServicesBase&) = delete;

    // The database's path as the server sees it, and the service manager's name.
    QString fichier() const { return m_fichier; }
    QString gestionnaire() const { return m_gestionnaire; }
    // Where another file of the same server is named: the server part kept.
    QString emplacementDe(const QString& fichier) const;

    void attache();
    void detache();
    bool attache_() const { return m_service != nullptr; }

    void sauvegarde(const QString& fichierSauvegarde, bool sansRamasseMiettes, const Ligne& ligne);
    // Into a new database file (never over an existing one).
    void restaure(const QString& fichierSauvegarde, const QString& nouveauFichier, const Ligne& ligne);
    QStringList statistiquesEntete();
    void balaie(const Ligne& ligne);
    // Other attachments refused; `force`: those left are cut after `secondes`.
    void arrete(int secondes, bool force);
    void remetEnLigne();

private:
    void lance(const std::function<void(Firebird::IXpbBuilder*)>& parametres, const Ligne& ligne);

    QString m_gestionnaire;
    QString m_fichier;
    QString m_prefixe;
    QString m_utilisateur;
    QString m_motDePasse;
    Firebird::IService* m_service = nullptr;
};

}  // namespace velt::db
