/*
 * Manages a program's connection to the database and the keys taken from its generators.
 * PrepareConnexion() fills m_parametres, Connecte() opens with them and keeps a copy in
 * m_derniereConnexion, and Reconnecte() uses that copy to come back without asking for a login.
 * InitNouvelleCle() has to run before the first NouvelleCle(). Connecte() opens through
 * OuvreDansLeRoleDuMetier(), which may change the role in the parameters it is given.
 */
#include "db/session.h"

#include "core/paths.h"
#include "db/erreur.h"
#include "settings/parametres.h"

#include <QDir>

namespace velt::db {

// An absolute file name comes back unchanged, since QDir::filePath() only prefixes relative ones.
QString CheminBaseDefaut(const QString& nomFichier) { return QDir(DossierExecutable()).filePath(nomFichier); }

// Only fills in the parameters; nothing is opened. SYSDBA serves when ISC_USER is not set at all;
// a variable set to an empty text gives an empty user.
ParametresConnexion ParametresOutil(const QString& base)
{
    ParametresConnexion p;
    p.emplacement = base;
    if (p.emplacement.isEmpty()) {
        TParametres parametres;
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
        p.emplacement = parametres.LitChaine({}, QStringLiteral("Alias"), {});
    }
    p.utilisateur = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    p.motDePasse = qEnvironmentVariable("ISC_PASSWORD");
    return p;
}

// Closes what is open and sets the parameters anew, without connecting. A standard exception on
// the way gives a beep and false.
bool SessionBase::PrepareConnexion(TParametres* parametres, const QString& cheminDefaut, const QString& role)
{
    try {
        if (m_connexion.estOuverte()) {
            try {
                m_connexion.ferme();
            } catch (const ErreurBase&) {
                // A connection already lost: nothing left to close.
            }
        }
        QString emplacement;
        if (parametres != nullptr) {
            emplacement = parametres->LitChaine(QString(), QStringLiteral("Alias"), QString());
            if (emplacement.isEmpty()) {
                emplacement = cheminDefaut;
                parametres->EcritChaine(QString(), QStringLiteral("Alias"), emplacement);
            }
        } else {
            emplacement = cheminDefaut;
        }
        m_parametres = ParametresConnexion{};
        m_parametres.emplacement = emplacement;
        m_parametres.utilisateur = QStringLiteral("SYSDBA");
        m_parametres.motDePasse = qEnvironmentVariable("ISC_PASSWORD");
        m_parametres.role = role;
        m_parametres.jeuCaracteres = QStringLiteral("ISO8859_1");
        // The first attempt thus uses the password from the environment; the prompt comes only
        // after a refusal.
        m_demandeIdentifiant = false;
        return true;
    } catch (const std::exception&) {
        m_interface.bip();
        return false;
    }
}

// Chooses by classe(): 152 gives the [bdd05] text, while a class without its own case gives
// [bdd08] with the message and both codes.
QString SessionBase::MessageErreurConnexion(const ErreurBase& e)
{
    switch (e.classe()) {
        case 24:
            return QStringLiteral("[bdd04]Erreur : la base spécifiée semble incorrecte.");
        case 152:
            return QStringLiteral(
                "[bdd05]Erreur : utilisateur/mot de passe incorrect.\n\rRemarque : vous devez respecter les "
                "minuscules/majuscules pour le mot de passe.");
        case 145:
            return QStringLiteral("[bdd06]Erreur : la base réseau spécifiée semble incorrecte.");
        case 55:
            return QStringLiteral("[bdd07]Erreur : interbase non démarré.");
        default:
            return QStringLiteral("[bdd08]Erreur de connexion.\n\rValeur retournée : %1\n\r(sql=%2, erreur=%3).")
                .arg(e.message())
                .arg(e.codeSql())
                .arg(e.code());
    }
}

// Each turn of the loop is one attempt. After a server refusal the next turn asks for a login:
// starting without the prompt, three refusals show three messages and two prompts, then give
// false. m_demandeIdentifiant stays set, so a further call prompts from its first attempt unless
// PrepareConnexion() ran in between. With reessayer false no attempt is made.
bool SessionBase::Connecte(bool avecFenetre, const std::function<void(const QString&, const QString&)>& rappel,
                           bool reessayer)
{
    // The address correction through a local network server is a Windows Vista
    // fix for drive-letter paths; no other system needs it, so it never applies.
    int tentatives = 0;
    bool continuer = true;
    while (tentatives < 3 && continuer && reessayer) {
        if (avecFenetre) {
            m_interface.etat(QStringLiteral("[bdd03]Tentative de connexion..."));
        }
        ++tentatives;
        try {
            if (m_connexion.estOuverte()) {
                try {
                    m_connexion.ferme();
                } catch (const ErreurBase&) {
                }
            }
            if (m_parametres.jeuCaracteres.isEmpty()) {
                m_parametres.jeuCaracteres = QStringLiteral("ISO8859_1");
            }
            if (m_demandeIdentifiant) {
                // The prompt starts from the last user name and an empty password; the answers
                // replace the stored ones only when the user confirms.
                QString utilisateur = m_parametres.utilisateur;
                QString motDePasse;
                if (!m_interface.demandeIdentifiant(utilisateur, motDePasse)) {
                    throw ErreurBase(kConnexionAnnulee, 0, QStringLiteral("Connexion annulée"));
                }
                m_parametres.utilisateur = utilisateur;
                m_parametres.motDePasse = motDePasse;
            }
            OuvreDansLeRoleDuMetier(m_connexion, m_parametres);
            if (rappel) {
                rappel(m_parametres.utilisateur, m_parametres.motDePasse);
            }
            // Copied after the opening, so it holds the login that worked and the role settled on
            // the way.
            m_derniereConnexion = m_parametres;
            if (avecFenetre) {
                m_interface.etat(QStringLiteral("Connexion OK"));
            }
            return true;
        } catch (const ErreurBase& e) {
            // Tested before the range check, since the cancel code 10 is also below 335544320 and
            // would otherwise be shown as [bdd10].
            if (e.code() == kConnexionAnnulee) {
                m_interface.message(QStringLiteral("[bdd09]Connexion annulée."));
                continuer = false;
            } else if (e.code() < 335544320LL) {
                // Not a server status: the client library refused before talking to it.
                m_interface.message(QStringLiteral("[bdd10]Erreur.\n\rValeur retournée : %1\n\r(sql=%2, erreur=%3).")
                                        .arg(e.message())
                                        .arg(e.codeSql())
                                        .arg(e.code()));
                continuer = false;
            } else {
                m_interface.message(MessageErreurConnexion(e));
                m_demandeIdentifiant = true;
            }
        } catch (const std::exception& e) {
            m_interface.message(
                QStringLiteral("[bdd11]Erreur.\n\rValeur retournée : %1").arg(QString::fromUtf8(e.what())));
            continuer = false;
        }
    }
    return false;
}

// Makes a single attempt, with no login prompt. The messages flag governs the texts only; the
// beeps come either way. If termine() returns, the caller still gets 1.
int SessionBase::Reconnecte(bool messages, bool terminer)
{
    if (m_connexion.vivante()) {
        return 0;
    }
    m_interface.bip();
    if (messages) {
        m_interface.message(QStringLiteral(
            "Erreur : connection perdu\r\nTentative de reconnection\r\nRemarque : il est conseillé de redémarrer ce "
            "programme"));
    }
    try {
        try {
            m_connexion.ferme();
        } catch (const ErreurBase&) {
            // The lost attachment is released by ferme() even when it cannot detach.
        }
        // An empty location in the copy means that Connecte() has not filled it, so the prepared
        // parameters serve instead. A plain ouvre() is enough for the copy, whose role is already
        // settled.
        m_connexion.ouvre(m_derniereConnexion.emplacement.isEmpty() ? m_parametres : m_derniereConnexion);
        return 2;
    } catch (const ErreurBase& e) {
        m_interface.bip();
        if (messages) {
            m_interface.message(QStringLiteral("Erreur : connection perdu\r\n") + e.message() +
                                QStringLiteral("\r\nLe programme va être arrêté"));
        }
        if (terminer) {
            m_interface.termine();
        }
        return 1;
    }
}

// Opens first, because the granted roles are read from inside the database, then opens again if
// another role is to be used. A user granted ROLE_LECTURE and ROLE_ADMIN who asks for ROLE_LECTURE
// ends in ROLE_ADMIN. Database errors go to the caller.
void OuvreDansLeRoleDuMetier(Connexion& connexion, ParametresConnexion& parametres)
{
    connexion.ouvre(parametres);
    if (parametres.role.isEmpty()) {
        return;
    }
    // Firebird connects a user without the role asked with no role at all,
    // silently; one granted several job roles gets the one asked. Each user
    // works in the widest job role they are granted.
    QString role;
    {
        // The inner block ends the transaction before the connection is closed below.
        Transaction t(connexion, Transaction::Acces::Lecture);
        Requete r(t,
                  QStringLiteral("SELECT CURRENT_ROLE, (SELECT FIRST 1 P.RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES P "
                                 "WHERE P.RDB$USER = CURRENT_USER AND P.RDB$PRIVILEGE = 'M' AND "
                                 "P.RDB$RELATION_NAME IN ('ROLE_ADMIN', 'ROLE_PLANNING', 'ROLE_LECTURE') "
                                 "ORDER BY IIF(P.RDB$RELATION_NAME = 'ROLE_ADMIN', 0, "
                                 "IIF(P.RDB$RELATION_NAME = 'ROLE_PLANNING', 1, 2))) FROM RDB$DATABASE"));
        r.execute();
        // Trimmed because Firebird pads CHAR names with blanks. A user granted none of the three
        // roles gets null from the subquery, so role stays empty and the first connection is kept.
        if (r.suivant() && r.valeur(1).toString().trimmed() != r.valeur(0).toString().trimmed()) {
            role = r.valeur(1).toString().trimmed();
        }
        r.libere();
        t.valide();
    }
    if (role.isEmpty() || role == parametres.role) {
        return;
    }
    parametres.role = role;
    connexion.ferme();
    connexion.ouvre(parametres);
}

void SessionBase::InitNouvelleCle(const QString& prefixeTable, const QString& prefixeCle)
{
    m_prefixeTable = prefixeTable;
    m_prefixeCle = prefixeCle;
    m_cleInitialisee = true;
}

// The prefix is added only when missing, whatever the case: with "SP_", both "client" and
// "sp_client" give GEN_SP_CLIENT.
QString SessionBase::NomGenerateur(const QString& table, const QString& prefixeTable)
{
    const QString nom = table.trimmed().toUpper();
    return QStringLiteral("GEN_") + (nom.startsWith(prefixeTable.toUpper()) ? nom : prefixeTable.toUpper() + nom);
}

// A missing InitNouvelleCle() throws std::logic_error, as a mistake in the program, while an
// incorrect name or a database error shows a message and gives -1.
qint64 SessionBase::NouvelleCle(const QString& table)
{
    if (!m_cleInitialisee) {
        const QString texte = QStringLiteral("Erreur dans NouvelleCle : SPCle non défini");
        m_interface.message(texte);
        throw std::logic_error(texte.toStdString());
    }
    // A generator name is an identifier: only letters, digits and "_" may reach the statement.
    const QString generateur = NomGenerateur(table, m_prefixeTable);
    // The fallback query below puts the name into its text, since an identifier cannot be a
    // parameter. The limit of 127 is needed because isLetterOrNumber() also accepts accented
    // letters such as "É".
    for (const QChar c : generateur) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$') || c.unicode() > 127) {
            m_interface.message(QStringLiteral("Nom de table incorrect : %1").arg(table));
            m_interface.bip();
            return -1;
        }
    }
    try {
        Transaction transaction(m_connexion);
        // Through the procedure: a role may take the next key, never move a generator.
        qint64 cle = -1;
        try {
            Requete requete(transaction, QStringLiteral("SELECT ICLE FROM SP_NOUVELLE_CLE(?)"));
            requete.parametre(0, generateur);
            requete.execute();
            cle = requete.suivant() ? requete.valeur(0).toLongLong() : -1;
            requete.libere();
        } catch (const ErreurBase&) {
            // A table the procedure does not know (or a database without it): the
            // generator itself, which only the database's owner may move.
            Requete requete(transaction, QStringLiteral("SELECT Gen_id(%1, 1) FROM RDB$DATABASE").arg(generateur));
            requete.execute();
            cle = requete.suivant() ? requete.valeur(0).toLongLong() : -1;
            requete.libere();
        }
        // Firebird does not roll generators back, so a number taken and then not used leaves a gap
        // in the keys.
        transaction.valide();
        return cle;
    } catch (const ErreurBase& e) {
        m_interface.message(e.message());
        m_interface.bip();
        return -1;
    }
}

}  // namespace velt::db
