#pragma once

#include <QByteArray>
#include <QString>

namespace velt {

// Texts travel as Windows-1252 bytes (database columns, controller frames, wire
// records). Latin-1 alone would lose the 0x80-0x9F characters (€, œ, ’...).
QString depuisWin1252(const char* octets, qsizetype taille);
QString depuisWin1252(const QByteArray& octets);
// Characters with no Windows-1252 form become '?'.
QByteArray versWin1252(QStringView texte);

}  // namespace velt
