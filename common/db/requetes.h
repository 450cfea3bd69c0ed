#pragma once

#include <QString>

#include <functional>

namespace velt::db {

// Rebuilding the filter and the sort of a window's SELECT. Keywords are found
// without regard to case ("where", "Order By").

// The condition between "WHERE " and "ORDER BY "; empty when either is missing.
QString ExtraitWhere(const QString& requete);

// Replaces the WHERE condition by base AND extra (either alone when the other is
// empty; no WHERE at all with neither), keeping the ORDER BY part. A statement
// without WHERE only gets the extra condition.
QString RemplaceWhere(const QString& requete, const QString& conditionSup, const QString& conditionBase);

// Drops the ORDER BY part, applies RemplaceWhere, then appends the order: after a
// space when it already begins with "ORDER BY", else after " ORDER BY ".
QString ConstruitRequete(const QString& requete, const QString& conditionSup, const QString& ordre,
                         const QString& conditionBase);

class DataSet;

// Opens a dataset that is closed, applying the amounts' format; with `avance`,
// reads ahead past the first screen. A parameterised query without master is
// refused (message through `erreur`), since its parameters are not set here.
void OuvreSiBesoin(DataSet& dataset, bool avance, const std::function<void(const QString&)>& erreur);
// Reads an open, browsing dataset again and comes back to the record of the
// same first field (pick lists after another window changed their table).
void RafraichitSiPerime(DataSet& dataset, bool forcer);

}  // namespace velt::db
