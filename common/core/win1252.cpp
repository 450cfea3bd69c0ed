/*
 * Converts between Windows-1252 bytes and UTF-16 text, one byte for one char16_t, so both sides
 * have the same length. kHaut serves both ways: indexed by the byte when reading, searched when
 * writing.
 */
#include "win1252.h"

#include <array>

namespace velt {

namespace {
// 0x80-0x9F; the five holes of the code page map to themselves.
constexpr std::array<char16_t, 32> kHaut = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString depuisWin1252(const char* octets, qsizetype taille)
{
    QString texte(taille, Qt::Uninitialized);
    for (qsizetype i = 0; i < taille; ++i) {
        const auto o = static_cast<unsigned char>(octets[i]);
        // Outside 0x80-0x9F the byte is already the code point: 0xE9 stays U+00E9, while 0x80
        // takes kHaut[0], U+20AC.
        texte[i] = (o >= 0x80 && o <= 0x9F) ? QChar(kHaut[o - 0x80]) : QChar(o);
    }
    return texte;
}

QString depuisWin1252(const QByteArray& octets) { return depuisWin1252(octets.constData(), octets.size()); }

QByteArray versWin1252(QStringView texte)
{
    QByteArray octets(texte.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const char16_t c = texte[i].unicode();
        // Stays '?' when no form is found; a character held as a surrogate pair gives two of them.
        char resultat = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            resultat = static_cast<char>(c);
        } else {
            // The position found gives the byte: U+0153 is at index 28, so 0x80 + 28 = 0x9C.
            for (std::size_t k = 0; k < kHaut.size(); ++k) {
                if (kHaut[k] == c) {
                    resultat = static_cast<char>(0x80 + k);
                    break;
                }
            }
        }
        octets[i] = resultat;
    }
    return octets;
}

}  // namespace velt
