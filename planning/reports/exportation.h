#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QIODevice;

namespace velt::rapports {

// The rows of one data set as the export writes them.
struct TableExport {
    QStringList champs;
    QList<bool> texte;  // a character field (written between delimiters)
    QList<QVariantList> lignes;
};

// A field of the export's list: which data set, which of its fields.
struct ChampExport {
    int table = 0;
    int champ = 0;
};

struct OptionsExport {
    QString separateur = QStringLiteral(";");
    QString encadrement = QStringLiteral("\"");
    bool entete = false;
};

// A value as the export writes it: a character field between delimiters with
// every delimiter in it replaced by spaces ("Remarque" also loses its line
// ends), anything else in its usual text (numbers and dates as the plant
// writes them) without delimiters. `plusieurs`: the form of a report window's
// several data sets, where a null gives nothing at all.
QString ValeurExport(const TableExport& table, int champ, const QVariant& valeur, const OptionsExport& options,
                     bool plusieurs);

// Writes the checked fields (in list order) of one data set, or of several
// (every combination of one row of each, the first outermost), as lines
// ending with CR LF, in Windows-1252. False when the device refuses a write.
bool EcritExport(QIODevice& sortie, const QList<TableExport>& tables, const QList<ChampExport>& champs,
                 const OptionsExport& options);

}  // namespace velt::rapports
