#pragma once

#include <QString>

namespace velt::planning {

// An article whose reference begins with "0" is counted in pieces, any other
// in kilograms.
inline bool ArticleEnPieces(const QString& reference) { return reference.trimmed().startsWith(u'0'); }

// The unit of an order's hourly rate.
inline QString UniteCadence(bool pieces) { return pieces ? QStringLiteral("pièces/h") : QStringLiteral("kg/h"); }

}  // namespace velt::planning
