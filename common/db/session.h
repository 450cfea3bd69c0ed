#pragma once

#include "db/firebird.h"

#include <QString>

#include <functional>

namespace velt {
class TParametres;
}

namespace velt::db {

// What a session shows and asks: message boxes, the start-up window's status,
// the login prompt, the end of the program. The programs give their windows;
// tests collect the texts.
class InterfaceSession {
public:
    virtual ~InterfaceSession() = default;
    virtual void message(const QString& texte) = 0;
    virtual void etat(const QString& /*texte*/) {}
    // The login prompt: false when the user cancelled it.
    virtual bool demandeIdentifiant(QString& utilisateur, QString& motDePasse) = 0;
    virtual void bip() {}
    virtual void termine() {}
};

// Thrown when the user cancels the login prompt (the client library's code 10).
constexpr long long kConnexionAnnulee = 10;

// The one session of a program on the production database: where it is, how it
// connects (three attempts, the login prompt after a refusal), how it comes back
// after a lost connection, and new keys from the generators.
class SessionBase {
public:
    SessionBase(Connexion& connexion, InterfaceSession& interface) : m_connexion(connexion), m_interface(interface) {}

    // Location from the "Alias" setting (the default path, stored, when empty);
    // user SYSDBA, ISO8859_1, the role when given. The password is installation
    // data: the environment's ISC_PASSWORD, never a text of the program.
    bool PrepareConnexion(TParametres* parametres, const QString& cheminDefaut, const QString& role);
    // Sets the parameters directly (tools and tests).
    void setParametres(const ParametresConnexion& parametres) { m_parametres = parametres; }
    const ParametresConnexion& parametres() const { return m_parametres; }

    bool Connecte(bool avecFenetre, const std::function<void(const QString&, const QString&)>& rappel, bool reessayer);
    // 0 alive, 2 reconnected, 1 failed (the program is ended when asked).
    int Reconnecte(bool messages, bool terminer);

    void InitNouvelleCle(const QString& prefixeTable = QStringLiteral("SP_"),
                         const QString& prefixeCle = QStringLiteral("SP_CLE_"));
    // The next value of the table's generator, or -1 (after a message) on failure.
    qint64 NouvelleCle(const QString& table);
    static QString NomGenerateur(const QString& table, const QString& prefixeTable);

    // The text shown for a failed attempt (the connection messages' table).
    static QString MessageErreurConnexion(const ErreurBase& erreur);

private:
    Connexion& m_connexion;
    InterfaceSession& m_interface;
    ParametresConnexion m_parametres;
    ParametresConnexion m_derniereConnexion;
    bool m_demandeIdentifiant = false;
    bool m_cleInitialisee = false;
    QString m_prefixeTable;
    QString m_prefixeCle;
};

// Opens the connection with the role asked; a user who is not granted it (Firebird
// then connects with no role) gets the planning job's role it has instead
// (administration, planning or reading), which `parametres` then names.
void OuvreDansLeRoleDuMetier(Connexion& connexion, ParametresConnexion& parametres);

// The database a program opens when nothing was configured: beside the executable.
QString CheminBaseDefaut(const QString& nomFichier);
// The database a command-line tool opens: the one it is given, else the
// settings' "Alias" (empty: none); its user from ISC_USER (SYSDBA by
// default), its password from ISC_PASSWORD.
ParametresConnexion ParametresOutil(const QString& base);

}  // namespace velt::db
