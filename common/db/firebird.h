#pragma once

#include "erreur.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class IMaster;
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
}  // namespace Firebird

namespace velt::db {

// Prepares the process for Firebird before its first call: the embedded engine
// reads our private configuration (several processes may then share one database
// file) and every process uses the same lock folder, as it must for one file.
// A FIREBIRD or FIREBIRD_LOCK set by the site is kept.
void ConfigureFirebird();
Firebird::IMaster* maitre();

struct ParametresConnexion {
    QString emplacement;  // a local file (embedded engine) or "host:path" / "host/port:path"
    QString utilisateur = QStringLiteral("SYSDBA");
    QString motDePasse;  // installation secret; never logged
    QString role;        // "ROLE_PLANNING" for the planning client
    QString jeuCaracteres = QStringLiteral("ISO8859_1");
    // Pages this attachment keeps in memory (0: the engine's default). Each
    // local process has a cache of its own, and the default is small: a
    // tracking server whose cache cannot hold the pages of one commit writes
    // some of them several times.
    int pagesCache = 0;
};

class Transaction;

// One attachment to the production database.
class Connexion {
public:
    Connexion();
    ~Connexion();
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    void ouvre(const ParametresConnexion& parametres);
    // Creates the database file (forced writes on, ISO8859_1 by default, dialect 3).
    void cree(const ParametresConnexion& parametres, int taillePage = 8192);
    void ferme();
    // Removes the database it is attached to (used to leave no half-made file).
    void supprime();
    bool estOuverte() const { return m_attachement != nullptr; }
    // Asks the server whether the attachment still lives.
    bool vivante();
    // Stops the statement running on this attachment (from any thread): it
    // fails with Firebird's "operation was cancelled". Nothing running: nothing done.
    void annuleOperation();
    const ParametresConnexion& parametres() const { return m_parametres; }

    // Runs one statement without parameters in its own transaction.
    void executeImmediat(const QString& sql);
    void executeImmediat(Transaction& transaction, const QString& sql);

    // "SELECT Gen_id(<generateur>, <pas>) FROM RDB$DATABASE"
    qint64 generateur(const QString& nom, int pas = 1);

    Firebird::IAttachment* attachement() const { return m_attachement; }
    // The attachment to call through; a closed or lost connection is an error
    // the caller handles (kConnexionFermee), never a call through null.
    Firebird::IAttachment* attachementOuvert() const;

private:
    Firebird::IAttachment* m_attachement = nullptr;
    ParametresConnexion m_parametres;
};

// Transactions: read committed with record versions, waiting on lock conflicts,
// unless asked otherwise. A transaction still active when destroyed is rolled back.
class Transaction {
public:
    enum class Acces { Ecriture, Lecture };
    enum class Verrou { Attente, SansAttente };

    explicit Transaction(Connexion& connexion, Acces acces = Acces::Ecriture, Verrou verrou = Verrou::Attente);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void demarre();
    void valide();
    // Commits and keeps the transaction open (its context stays).
    void valideEtGarde();
    void annule();
    bool active() const { return m_transaction != nullptr; }
    Connexion& connexion() { return m_connexion; }
    Firebird::ITransaction* interne();  // starts when needed

private:
    Connexion& m_connexion;
    Acces m_acces;
    Verrou m_verrou;
    Firebird::ITransaction* m_transaction = nullptr;
};

// SQL types as Firebird names them (SQL_TEXT, SQL_LONG...), without the null bit.
enum class TypeSql {
    Texte = 452,
    Variable = 448,
    Double = 480,
    Flottant = 482,
    DFlottant = 530,
    Date = 570,
    Heure = 560,
    Horodatage = 510,
    Blob = 520,
    Tableau = 540,
    Quad = 550,
    Court = 500,
    Long = 496,
    Int64 = 580,
    Booleen = 32764,
    Null = 32766,
};

struct InfoChamp {
    QString nom;    // alias in the select list
    QString champ;  // column name
    QString relation;
    TypeSql type = TypeSql::Null;
    int sousType = 0;
    unsigned longueur = 0;  // bytes in the message
    int echelle = 0;
    unsigned jeuCaracteres = 0;
    bool nullable = true;
};

// A prepared statement with named parameters and a result set.
// Values travel as QVariant: integers (qint64, or int for 16/32-bit), double for
// scaled numbers and floating point, double days since 30 December 1899 for dates
// and times, QString for text (Windows-1252 in the database), QByteArray for
// binary blobs, a null QVariant for NULL.
class Requete {
public:
    explicit Requete(Transaction& transaction);
    Requete(Transaction& transaction, const QString& sql);
    ~Requete();
    Requete(const Requete&) = delete;
    Requete& operator=(const Requete&) = delete;

    void prepare(const QString& sql);
    bool preparee() const { return m_instruction != nullptr; }
    void libere();
    QString sql() const { return m_sql; }

    const QStringList& nomsParametres() const { return m_noms; }
    bool aParametre(const QString& nom) const;
    // Sets every placeholder of that name.
    void parametre(const QString& nom, const QVariant& valeur);
    void parametre(int index, const QVariant& valeur);
    std::vector<InfoChamp> infoParametres() const;

    // Runs the statement. A select opens its cursor (read rows with suivant());
    // anything else runs at once, and its outputs (EXECUTE PROCEDURE ... RETURNING)
    // become the current row.
    void execute();
    bool suivant();
    void ferme();
    bool ouverte() const { return m_curseur != nullptr; }
    bool estSelect() const;

    int nbChamps() const { return static_cast<int>(m_champs.size()); }
    const InfoChamp& champ(int index) const { return m_champs.at(static_cast<std::size_t>(index)); }
    int indexChamp(const QString& nom) const;  // -1 when absent
    QVariant valeur(int index) const;
    QVariant valeur(const QString& nom) const;
    bool estNul(int index) const;

private:
    void ecritParametre(int index, const QVariant& valeur);
    QVariant litChamp(int index) const;

    Transaction& m_transaction;
    QString m_sql;
    QStringList m_noms;
    Firebird::IStatement* m_instruction = nullptr;
    Firebird::IMessageMetadata* m_metaEntree = nullptr;
    Firebird::IMessageMetadata* m_metaSortie = nullptr;
    Firebird::IResultSet* m_curseur = nullptr;
    std::vector<unsigned char> m_entree;
    std::vector<unsigned char> m_sortie;
    std::vector<InfoChamp> m_champs;
    std::vector<InfoChamp> m_parametres;
    unsigned m_typeInstruction = 0;
    bool m_ligneValide = false;
    bool m_ligneRendue = false;
};

// Database events: registers names on a connection; each alert arrives on the
// main thread with the name and how many times it was posted, and the listener
// is re-armed at once. Cancelled on destruction or before the connection closes.
class EcouteurEvenements : public QObject {
    Q_OBJECT
public:
    explicit EcouteurEvenements(QObject* parent = nullptr);
    ~EcouteurEvenements() override;

    void enregistre(Connexion& connexion, const QStringList& noms);
    void annule();
    bool enregistre() const { return !m_blocs.empty(); }
    // Every name's count as it stood at registration is known: an event posted
    // from now on is reported (one posted before is part of that count).
    bool pret() const;

Q_SIGNALS:
    void alerte(const QString& nom, int nombre);

private:
    struct Bloc;
    void arme(const std::shared_ptr<Bloc>& bloc);
    void recoit(const std::shared_ptr<Bloc>& bloc, const QByteArray& tampon);

    Connexion* m_connexion = nullptr;
    std::vector<std::shared_ptr<Bloc>> m_blocs;
};

// Every row of a statement (its parameters by position), read in a read-only
// transaction of its own.
QList<QVariantList> LitLignes(Connexion& connexion, const QString& sql, const QVariantList& parametres = {});

// Converts Firebird's status into our error (used by every wrapper).
[[noreturn]] void leveErreur(const void* statusVector);

}  // namespace velt::db
