#pragma once

// Reading a stored procedure's outputs by position: a null output reads as the default.
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>

namespace velt::scenarios::sorties {

inline int entier(const QVariantList& sorties, int index, int defaut = 0)
{
    const QVariant v = sorties.value(index);
    return v.isNull() ? defaut : v.toInt();
}

inline double reel(const QVariantList& sorties, int index)
{
    const QVariant v = sorties.value(index);
    return v.isNull() ? 0.0 : v.toDouble();
}

// A text output, trimmed and cut to its width on the line's record.
inline QString texte(const QVariantList& sorties, int index, int largeur)
{
    return sorties.value(index).toString().trimmed().left(largeur);
}

// A signed count as the controller's unsigned double word.
inline std::uint32_t d(int v) { return static_cast<std::uint32_t>(v); }

}  // namespace velt::scenarios::sorties
