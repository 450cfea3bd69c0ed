#pragma once

#include <QString>
#include <QStringList>

namespace velt::db {

// Statements are written with named placeholders (":NAME", or ":"NAME"" for a
// quoted identifier); Firebird wants "?". Returns the statement with "?" and the
// names in order (a name used twice appears twice). Placeholders inside string
// literals, quoted identifiers and comments are left alone.
QString TraduitParametresNommes(const QString& sql, QStringList& noms);

}  // namespace velt::db
