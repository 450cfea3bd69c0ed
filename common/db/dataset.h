#pragma once

#include "db/firebird.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace velt::db {

// One column of a dataset.
struct ChampDataset {
    QString nom;
    TypeSql type = TypeSql::Variable;
    int echelle = 0;
    bool requis = false;
    QString libelle;       // column title; the name when empty
    QString format;        // "#,##0.00" for the "E_" amounts, else empty
    int taille = 0;        // characters a text column holds; 0 unbounded
    QString relation;      // table or view the column comes from; empty for an expression
    QString colonne;       // its column there
    bool calcule = false;  // computed by the window, not read: no sort, no write
    QVariant minimum;      // a window's bounds for a number, beyond its type's
    QVariant maximum;
    bool estNumerique() const;
    bool estDate() const { return type == TypeSql::Date || type == TypeSql::Horodatage || type == TypeSql::Heure; }
};

// How Locate compares: the start of the text only, and without regard to case.
struct OptionsRecherche {
    bool clePartielle = false;
    bool sansCasse = false;
    bool lusSeulement = false;  // only among the rows already read: no fetch
};

// The rows of a SELECT (or of memory), a current record, and the edit cycle
// every data window works with: insert/edit, post/cancel, delete, locate,
// refresh. Rows are fetched on demand, so a large table opens at once.
//
// With a connection the dataset reads through a read-only transaction kept for
// the cursor and writes each post or delete in a transaction of its own,
// committed at once. Without one it holds its rows in memory.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class Etat { Ferme, Consultation, Insertion, Modification };
    static constexpr int kBlocLecture = 200;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // Database mode.
    void setConnexion(Connexion* connexion) { m_connexion = connexion; }
    Connexion* connexion() const { return m_connexion; }
    void setSelectSQL(const QString& sql) { m_selectSQL = sql; }
    QString selectSQL() const { return m_selectSQL; }
    // Statements with ":FIELD" for the new values and ":OLD_FIELD" for the values
    // as they were read.
    void setInsertSQL(const QString& sql) { m_insertSQL = sql; }
    void setModifySQL(const QString& sql) { m_modifySQL = sql; }
    void setDeleteSQL(const QString& sql) { m_deleteSQL = sql; }
    // Builds the three statements for one table and its key fields.
    void setTableModifiable(const QString& table, const QStringList& cles);
    void setParametre(const QString& nom, const QVariant& valeur);
    QVariant parametre(const QString& nom) const;
    bool aParametres() const;
    // A detail dataset reopens with the master's values of its parameters.
    void setSourceMaitre(DataSet* maitre);
    DataSet* sourceMaitre() const { return m_maitre; }

    // Memory mode: the fields first, then the rows.
    void definitChamps(const QList<ChampDataset>& champs);
    void ajouteLigne(const QVariantList& valeurs);

    void Open();
    void Close();
    bool Active() const { return m_etat != Etat::Ferme; }
    Etat State() const { return m_etat; }

    // Rows read so far; all of them once toutLu() is true.
    int RecordCount() const { return static_cast<int>(m_lignes.size()); }
    bool toutLu() const { return m_toutLu; }
    // Reads up to n more rows; the number read.
    int litPlus(int n = kBlocLecture);
    void litTout();

    int RecNo() const { return m_courant; }
    void setRecNo(int index);
    void First();
    void Prior();
    void Next();
    void Last();
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_lignes.empty(); }

    int FieldCount() const { return static_cast<int>(m_champs.size()); }
    const ChampDataset& Field(int index) const { return m_champs.at(static_cast<std::size_t>(index)); }
    ChampDataset& Field(int index) { return m_champs.at(static_cast<std::size_t>(index)); }
    int FieldIndex(const QString& nom) const;
    // The current record's values, including an edit in progress.
    QVariant valeur(int index) const;
    QVariant valeur(const QString& nom) const;
    void setValeur(const QString& nom, const QVariant& valeur);
    void setValeur(int index, const QVariant& valeur);
    // A row's value as read (or as last posted).
    QVariant valeurLigne(int ligne, int champ) const;
    // The value as a grid shows it (formats of dates and amounts).
    QString texteAffiche(int ligne, int champ) const;
    static QString formate(const ChampDataset& champ, const QVariant& valeur);
    // A text typed by the user turned into the field's value; an empty result
    // when it fits, else the reason, naming the field.
    QString convertit(int champ, const QString& texte, QVariant& valeur) const;
    // Whether a value fits its field (length of a text, bounds of a number).
    QString verifie(int champ, const QVariant& valeur) const;
    QString titre(int champ) const;
    // A window's description of a field (its title, its bounds), kept across
    // reopenings.
    void decritChamp(const QString& nom, const QString& libelle, const QVariant& minimum = {},
                     const QVariant& maximum = {});

    void Insert();
    void Append();
    void Edit();
    // Writes the record. On failure the record stays in its edit state and the
    // error (with the database's code) is thrown.
    void Post();
    void Cancel();
    void Delete();

    // Moves to the first record whose fields match; false (and no move) when none.
    bool Locate(const QStringList& champs, const QVariantList& valeurs, OptionsRecherche options);
    bool Locate(const QString& champ, const QVariant& valeur, OptionsRecherche options = {})
    {
        return Locate(QStringList{champ}, QVariantList{valeur}, options);
    }
    // Reads the rows again and comes back to the current record (by its key
    // fields when the dataset is modifiable, else by its first field).
    void Refresh();
    // Rows of a statement of the same columns (records written elsewhere) put
    // at the current place without reading the whole list again, the first
    // becoming the current record; the list's own reading skips them later.
    // The number of rows put.
    int insereLignes(const QString& sql);
    // The current record read again by a statement of the same columns (the
    // row as the database holds it now), before it is changed or deleted;
    // false when the statement finds it no more (nothing changed then).
    bool relitCourant(const QString& sql);

Q_SIGNALS:
    // "avant" signals may cancel the operation by setting `annuler`.
    void avantOuverture(bool& annuler);
    void apresOuverture();
    void avantFermeture();
    void apresFermeture();
    void avantInsertion(bool& annuler);
    void apresInsertion();
    void avantModification(bool& annuler);
    void apresModification();
    void avantValidation(bool& annuler);
    void apresValidation();
    void avantAnnulation(bool& annuler);
    void apresAnnulation();
    void avantSuppression(bool& annuler);
    void apresSuppression();
    void avantRafraichissement();
    void apresRafraichissement();
    void apresDeplacement();
    void etatChange(velt::db::DataSet::Etat etat);
    // For the item model: rows read, inserted, removed, changed; everything reset.
    void lignesAjoutees(int premiere, int derniere);
    void ligneInseree(int ligne);
    void ligneRetiree(int ligne);
    void ligneModifiee(int ligne);
    void reinitialise();

private:
    bool annule(void (DataSet::*signal)(bool&));
    void changeEtat(Etat etat);
    void deplace(int index);
    // A row's key fields as one text (the first field without keys).
    QString cleLigne(const QVariantList& ligne) const;
    void ecritLigne(const QString& sql, const QVariantList& nouvelles, const QVariantList& anciennes);
    void verifieRequis() const;

    Connexion* m_connexion = nullptr;
    QString m_selectSQL;
    QString m_insertSQL;
    QString m_modifySQL;
    QString m_deleteSQL;
    QStringList m_cles;
    QList<QPair<QString, QVariant>> m_parametres;
    QPointer<DataSet> m_maitre;
    bool m_memoire = false;
    std::vector<ChampDataset> m_champs;
    std::vector<QVariantList> m_lignes;
    std::vector<QVariantList> m_lignesMemoire;  // memory mode: the rows to open with
    std::vector<ChampDataset> m_descriptions;

    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Requete> m_requete;
    QSet<QString> m_clesInserees;  // the keys of the rows insereLignes put
    bool m_toutLu = true;

    Etat m_etat = Etat::Ferme;
    int m_courant = -1;
    bool m_bof = true;
    bool m_eof = true;
    QVariantList m_tampon;  // the record being edited or inserted
    int m_ligneInseree = -1;
    int m_avantEdition = -1;
};

}  // namespace velt::db
