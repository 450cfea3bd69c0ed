#pragma once

#include "miseenpage.h"
#include "modele.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPagedPaintDevice;

namespace velt::db {
class Connexion;
class Requete;
class Transaction;
enum class TypeSql;
}  // namespace velt::db

namespace velt::rapports {

// A data view's rows read from the database: the main one through an open
// cursor, row by row; the others whole when the report first asks for them.
class DonneesSql : public DonneesRapport {
public:
    // `parametres`: the main query's named values (the search fields').
    DonneesSql(db::Connexion& connexion, const ModeleRapport& modele, const QHash<QString, QVariant>& parametres);
    ~DonneesSql() override;

    QStringList champsPrincipaux() override;
    bool lignePrincipale(QVariantList& ligne) override;
    const TableLignes& vue(const QString& nom) override;

private:
    void ouvre();

    db::Connexion& m_connexion;
    const ModeleRapport& m_modele;
    QHash<QString, QVariant> m_parametres;
    std::unique_ptr<db::Transaction> m_transaction;
    std::unique_ptr<db::Requete> m_principale;
    QStringList m_champs;
    // By name; a view keeps its place while others are read (a sub-report holds its rows).
    std::map<QString, std::unique_ptr<TableLignes>> m_vues;
    bool m_fin = false;
};

// A row's value as the report computes with it: dates as dates, fixed-width
// texts without their padding.
QVariant ValeurRapport(const db::Requete& requete, int index);
// A query's fields (those `garde` keeps, by their type) and, when asked, its
// rows, read whole in a read-only transaction of its own.
TableLignes LitTable(db::Connexion& connexion, const QString& sql, bool avecLignes,
                     const std::function<bool(db::TypeSql)>& garde = {}, QList<db::TypeSql>* types = nullptr);

// What one print asks of a template: the main query to use instead of its own
// (or a condition to add to it), the search field the window gives, the
// secondary views' queries, the texts the template may show.
struct DemandeRapport {
    QString nom;
    QString titre;           // the document's name
    QString sql;             // empty: the template's own
    QString condition;       // added to the main query's WHERE when no SQL replaces it
    QString champRecherche;  // a search field given by the window: not asked
    QVariant valeurRecherche;
    QList<QPair<QString, QString>> secondaires;  // (view, SQL), six at most
    QHash<QString, QVariant> parametres;         // Parametre('Debut')...
    // May rewrite the template's lines before it is read.
    std::function<void(QStringList&)> reecrit;
};

// A search field still to be asked, and what the user typed for it.
struct Recherche {
    ChampRecherche champ;
    QString valeur;  // empty: no condition
};

// A template made ready for one print: read, rewritten, its queries replaced.
class RapportPrepare {
public:
    // ErreurModele / ErreurRapport when the template cannot be used.
    RapportPrepare(const QByteArray& modele, const DemandeRapport& demande);

    ModeleRapport& modele() { return m_modele; }
    // The search fields the user must still be asked (the window's is not).
    std::vector<Recherche>& aDemander() { return m_aDemander; }
    // Makes the conditions of the search fields (given and typed) into the
    // main query, each value bound as a parameter.
    QHash<QString, QVariant> appliqueRecherches();

private:
    ModeleRapport m_modele;
    std::vector<Recherche> m_aDemander;
    std::optional<Recherche> m_donnee;
};

// Adds a condition to a query's WHERE (before its ORDER BY).
QString AjouteCondition(const QString& sql, const QString& condition);
// Rewrites a template's text line by line.
QByteArray ReecritModele(const QByteArray& modele, const std::function<void(QStringList&)>& reecrit);

// Every page of a report into a printer or a PDF writer, one at a time (the
// pages drawn before are not kept); the number of pages. `annule` stops it.
int ImprimePages(MiseEnPage& mise, QPagedPaintDevice& sortie, const std::function<bool()>& annule = {});

}  // namespace velt::rapports
