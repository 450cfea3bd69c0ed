/*
 * Writes and reads text in fixed-width, zero-padded Windows-1252 fields of a byte buffer, and cuts
 * or pads a buffer to an exact size.
 */
#include "octets.h"

#include "win1252.h"

#include <algorithm>

namespace velt::octets {

void ecritTexte(QByteArray& o, qsizetype offset, qsizetype largeur, const QString& v)
{
    // One byte is kept for the final zero: a width of 8 holds 7 characters. The fill then clears
    // any longer earlier text.
    const QByteArray texte = versWin1252(QStringView(v).left(largeur - 1));
    std::memset(o.data() + offset, 0, static_cast<std::size_t>(largeur));
    std::memcpy(o.data() + offset, texte.constData(), static_cast<std::size_t>(texte.size()));
}

QString litTexte(const QByteArray& o, qsizetype offset, qsizetype largeur)
{
    const char* debut = o.constData() + offset;
    const auto fin = static_cast<qsizetype>(qstrnlen(debut, static_cast<uint>(largeur)));
    return depuisWin1252(QByteArray(debut, std::min(fin, largeur - 1)));
}

QByteArray aTaille(const QByteArray& octets, qsizetype taille)
{
    QByteArray o = octets.left(taille);
    o.append(QByteArray(taille - o.size(), '\0'));
    return o;
}

}  // namespace velt::octets
