#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velt::saisie {

// The kind of control a column is typed into.
enum class GenreControle { Texte, Entier, Reel, Case, Liste, Couleur };

// How a new record gets its key.
enum class AllocationCle {
    Generateur,          // always from the table's generator
    SaisieOuGenerateur,  // typed by the user; from the generator when left empty, 0 or less
    Saisie,              // typed by the user (a date, several columns): never generated
};

// A combo box filled by a query of (key, label) rows.
struct Recherche {
    QString sql;
    QString table;    // an alert naming it reloads the list
    QString fenetre;  // the window its jump button opens; empty: no jump button
};

struct ColonneFenetre {
    QString champ;
    QString libelle;  // the form's label
    GenreControle genre = GenreControle::Texte;
    QString obligatoire;  // the message when left empty; empty: optional
    QString titreGrille;  // the list's column title; empty: not in the list
    QVariant minimum;     // bounds of a number
    QVariant maximum;
    QVariant defaut;                       // a new record's value
    bool lue = false;                      // read through the window's view, never written
    bool affichee = false;                 // a read column shown, read-only, on the form
    bool masquee = false;                  // written, but given by the window itself: no control of its own
    QString cochee = QStringLiteral("1");  // what a ticked check box stores
    bool cle = false;                      // the table's key
    std::optional<Recherche> recherche;
};

// Rows of another table that keep a record from being deleted, said in the
// user's words: "3 automates".
struct Dependance {
    QString table;
    QString colonne;
    QString singulier;
    QString pluriel;
};

// What a master-data window is: its table, its key, its columns and what it
// says. The statements, the list's columns, the form's rows and the mandatory
// list all come from here, so a column is written once.
struct DescriptionFenetre {
    QString nom;    // settings section and rights key: "FormMachine"
    QString titre;  // "Gestion des postes"
    QString liste;  // the list page: "Liste des " + this
    QString table;
    QString source;     // the view the list reads; the table when empty
    QString tableCles;  // the table whose generator gives new keys; this one when empty
    AllocationCle allocation = AllocationCle::Generateur;
    QList<ColonneFenetre> colonnes;
    QString ordre;                    // the list's ORDER BY
    QString confirmationSuppression;  // empty: none asked
    QString rapport;                  // the report's name; empty: the grid is printed
    QString questionImpression;       // asked at a print: yes prints the record shown alone; empty: the list
    QStringList alertes;              // tables whose alerts refresh the list
    bool desactivation = false;       // a delete sets ACTIF to 0 and keeps the row
    QString filtre;                   // column of the list's filter; empty: none
    QString filtreLibelle;            // its check box: "Atelier :"
    QString filtreSql;                // its choices: (key, label) rows
    QString titrePage = QStringLiteral("Modification");  // the record's page
    QList<Dependance> dependances;
    QString ceRecord;   // "cet atelier", in the refusal of a delete
    QString condition;  // rows the window is about ("N_POSTE = 101"); empty: every row

    // The key's first column (the one a jump locates).
    const ColonneFenetre& colonneCle() const;
    // Every column of the key, in order (a key may be made of several).
    QStringList champsCles() const;
    const ColonneFenetre* colonne(const QString& champ) const;
    QString generateur() const { return QStringLiteral("GEN_") + table; }
    QString titreListe() const { return QStringLiteral("Liste des ") + liste; }

    // The list's statement: every column, the key first, with the condition
    // (empty: none) and the order.
    QString selectSQL(const QString& condition = {}, const QString& ordre = {}) const;
    QString insertSQL() const;
    QString modifySQL() const;
    QString deleteSQL() const;
    // How many rows of each dependence name the key.
    QString comptesDependancesSQL() const;
    // "EditLibelle=message" lines for the mandatory-field checker.
    QStringList champsObligatoires() const;
};

// A description's columns as the windows write them.
ColonneFenetre Colonne(const QString& champ, const QString& libelle, GenreControle genre,
                       const QString& titreGrille = {});
ColonneFenetre ColonneCle(const QString& champ, const QString& libelle = {}, const QString& titreGrille = {});
ColonneFenetre ColonneTexte(const QString& champ, const QString& libelle, const QString& titreGrille = {},
                            const QString& obligatoire = {});
ColonneFenetre ColonneEntier(const QString& champ, const QString& libelle, int minimum, int maximum,
                             const QString& titreGrille = {}, const QVariant& defaut = {});
ColonneFenetre ColonneCase(const QString& champ, const QString& libelle, int defaut = 0);
ColonneFenetre ColonneListe(const QString& champ, const QString& libelle, Recherche recherche,
                            const QString& obligatoire = {});
// A column read through the window's view: in the list only (a title), or nowhere.
ColonneFenetre ColonneLue(const QString& champ, const QString& titreGrille = {});

// The name of a column's control: "Edit" + the column ("EditLIB_POSTE").
QString NomControle(const ColonneFenetre& colonne);
// The refusal of a delete from the dependences' counts (same order); empty
// when nothing depends on the record.
QString TexteDependances(const DescriptionFenetre& description, const QList<int>& comptes);

}  // namespace velt::saisie
