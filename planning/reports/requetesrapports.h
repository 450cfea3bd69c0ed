#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace velt::rapports {

// A date as report SQL writes it: 'yyyy/mm/dd'.
QString DateSQL(const QDate& date);
// A text between single quotes, each quote doubled: what a user typed stays a value.
QString TexteSQL(const QString& texte);

// The reports between two dates, in the order of the "Rapports" menu.
enum class GenreRapportDates { BilanEtats, OFsTermines, BilanProduction, ListeEvenements, BilanMatiere };

// The articles' or the materials' panel.
enum class ChoixReference { Tous = 0, Un = 1, Prefixe = 2 };

struct ParametresRapportDates {
    QDate debut;
    QDate fin;
    std::optional<int> groupe;  // none: every group
    std::optional<int> poste;   // none: every line
    ChoixReference choix = ChoixReference::Tous;
    std::optional<int> reference;  // the article's or material's key, with ChoixReference::Un
    QString prefixe;               // with ChoixReference::Prefixe
};

struct RequeteRapport {
    QString nom;         // the template's name
    QString sql;         // the main query
    QString vue;         // the secondary view it fills ("SP_BILAN"); empty: none
    QString secondaire;  // its query
};

// The report's name and queries for a kind and its parameters, as printing and
// the export window need them.
RequeteRapport ConstruitRapportDates(GenreRapportDates genre, const ParametresRapportDates& p);

// The order report: its main query and the views "SP_EVT" and "SP_COMP".
struct RequetesBilanOF {
    QString sql;
    QString evenements;
    QString composants;
};
// `operation`: the chosen operation's key; -1 for every one.
RequetesBilanOF ConstruitBilanOF(const QString& numero, int operation);

}  // namespace velt::rapports
