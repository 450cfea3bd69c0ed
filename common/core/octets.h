#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

// The fields of the records the programs exchange (line records, terminal
// records, declarations): little-endian numbers, doubles by their bits, and
// Windows-1252 texts of a fixed width ended by zeros. One codec for all.
namespace velt::octets {

template <typename T>
void ecrit(QByteArray& o, qsizetype offset, T v)
{
    qToLittleEndian(v, o.data() + offset);
}

template <typename T>
T lit(const QByteArray& o, qsizetype offset)
{
    return qFromLittleEndian<T>(o.constData() + offset);
}

inline void ecritReel(QByteArray& o, qsizetype offset, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    ecrit<quint64>(o, offset, bits);
}

inline double litReel(const QByteArray& o, qsizetype offset)
{
    const quint64 bits = lit<quint64>(o, offset);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// At most largeur - 1 characters, the rest of the field zeros.
void ecritTexte(QByteArray& o, qsizetype offset, qsizetype largeur, const QString& v);
// Up to the first zero, at most largeur - 1 characters.
QString litTexte(const QByteArray& o, qsizetype offset, qsizetype largeur);

// A payload at a record's size: cut, or completed with zeros.
QByteArray aTaille(const QByteArray& octets, qsizetype taille);

}  // namespace velt::octets
