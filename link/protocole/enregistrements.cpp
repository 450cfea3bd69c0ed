/*
 * Turns the link's records into byte strings and back. Fixed-size records put each value at a set
 * offset in a buffer of kTaille bytes, so encode and decode must agree on offsets and text widths.
 * Request results have variable length: EncodeEntete describes the fields, EncodeLigne writes one
 * row against that same description, and EncodeFin writes a row count. DecodeLigne finds no types
 * in the row itself, so it needs the field list that DecodeEntete gives, in the same order.
 */
#include "enregistrements.h"

#include "core/octets.h"
#include "core/win1252.h"

#include <algorithm>
#include <cstring>

namespace velt::liaison {

using octets::aTaille;
using octets::ecrit;
using octets::ecritReel;
using octets::ecritTexte;
using octets::lit;
using octets::litReel;
using octets::litTexte;

QByteArray InfoDemarrage::encode() const
{
    // Filled with zeros first, so that a byte no field writes has a known value.
    QByteArray o(kTaille, '\0');
    ecrit<qint32>(o, 0, un);
    ecrit<qint32>(o, 4, CodeSociete);
    ecrit<qint32>(o, 8, NbLignes);
    ecrit<qint32>(o, 12, NbAteliers);
    ecritTexte(o, 16, 31, NomSociete);
    return o;
}

InfoDemarrage InfoDemarrage::decode(const QByteArray& octets)
{
    const QByteArray o = aTaille(octets, kTaille);
    // Values are given by position: their order here must follow the order of the type's members,
    // not only the offsets.
    return {lit<qint32>(o, 0), lit<qint32>(o, 4), lit<qint32>(o, 8), lit<qint32>(o, 12), litTexte(o, 16, 31)};
}

QByteArray EtatPosteLien::encode() const
{
    QByteArray o(kTaille, '\0');
    ecrit<quint16>(o, 0, Code);
    ecrit<quint16>(o, 2, Famille);
    ecrit<quint16>(o, 4, SousEtat);
    ecritTexte(o, 6, 31, Libelle);
    // The text takes 31 bytes from offset 6, so the colour starts at 37: fields follow each other
    // without alignment padding.
    ecrit<qint32>(o, 37, Couleur);
    return o;
}

EtatPosteLien EtatPosteLien::decode(const QByteArray& octets)
{
    const QByteArray o = aTaille(octets, kTaille);
    return {lit<quint16>(o, 0), lit<quint16>(o, 2), lit<quint16>(o, 4), litTexte(o, 6, 31), lit<qint32>(o, 37)};
}

QByteArray AtelierLien::encode() const
{
    QByteArray o(kTaille, '\0');
    ecrit<qint32>(o, 0, Code);
    ecritTexte(o, 4, 51, Libelle);
    // 4 + 51 = 55: widening the text would move this offset, here and in decode.
    ecrit<qint32>(o, 55, NbPoste);
    return o;
}

AtelierLien AtelierLien::decode(const QByteArray& octets)
{
    const QByteArray o = aTaille(octets, kTaille);
    return {lit<qint32>(o, 0), litTexte(o, 4, 51), lit<qint32>(o, 55)};
}

QByteArray Constantes::encode() const
{
    QByteArray o(kTaille, '\0');
    // The place in this array sets the offset, 4 * i: CouleurQualiteInf, at index 3, goes to 12,
    // where decode reads it. Reordering the array changes the format.
    const qint32 couleurs[] = {CouleurCadenceInf, CouleurCadenceSup, CouleurCadenceEgale,
                               CouleurQualiteInf, CouleurQualiteSup, CouleurQualiteEgale};
    for (int i = 0; i < 6; ++i) {
        ecrit<qint32>(o, 4 * i, couleurs[i]);
    }
    o[24] = static_cast<char>(EgaleEnSecondes);
    // The single byte at 24 puts the two 8-byte reals at 25 and 33.
    ecritReel(o, 25, BandeSecondes);
    ecritReel(o, 33, BandePourcent);
    return o;
}

Constantes Constantes::decode(const QByteArray& octets)
{
    const QByteArray o = aTaille(octets, kTaille);
    Constantes c;
    c.CouleurCadenceInf = lit<qint32>(o, 0);
    c.CouleurCadenceSup = lit<qint32>(o, 4);
    c.CouleurCadenceEgale = lit<qint32>(o, 8);
    c.CouleurQualiteInf = lit<qint32>(o, 12);
    c.CouleurQualiteSup = lit<qint32>(o, 16);
    c.CouleurQualiteEgale = lit<qint32>(o, 20);
    c.EgaleEnSecondes = static_cast<quint8>(o[24]);
    c.BandeSecondes = litReel(o, 25);
    c.BandePourcent = litReel(o, 33);
    return c;
}

QByteArray ScenarioManuel::encode() const
{
    QByteArray o(kTaille, '\0');
    ecrit<qint32>(o, 0, NPoste);
    // At most 200 bytes are copied, which keeps byte 204 for Extra. A shorter Trame is followed by
    // zeros and its length is not written: 50 bytes come back from decode as 200, the last 150
    // zero.
    std::memcpy(o.data() + 4, Trame.constData(), static_cast<std::size_t>(std::min<qsizetype>(Trame.size(), 200)));
    o[204] = static_cast<char>(Extra);
    return o;
}

ScenarioManuel ScenarioManuel::decode(const QByteArray& octets)
{
    const QByteArray o = aTaille(octets, kTaille);
    return {lit<qint32>(o, 0), o.mid(4, 200), static_cast<quint8>(o[204])};
}

QByteArray EncodeEntete(const QVector<ChampRequete>& champs)
{
    QByteArray o(2, '\0');
    ecrit<quint16>(o, 0, static_cast<quint16>(champs.size()));
    for (const ChampRequete& c : champs) {
        // Cut before its size is taken, so that the length always fits its 16 bits and matches the
        // bytes appended.
        const QByteArray nom = versWin1252(c.nom).left(0xFFFF);
        QByteArray e(6, '\0');
        ecrit<quint16>(e, 0, static_cast<quint16>(c.type));
        ecrit<quint16>(e, 2, c.taille);
        ecrit<quint16>(e, 4, static_cast<quint16>(nom.size()));
        o.append(e).append(nom);
    }
    return o;
}

// On false, the list keeps the fields read before the break, so the caller must look at the result
// first. Bytes after the last field are ignored.
bool DecodeEntete(const QByteArray& o, QVector<ChampRequete>& champs)
{
    champs.clear();
    if (o.size() < 2) {
        return false;
    }
    const int n = lit<quint16>(o, 0);
    int pos = 2;
    for (int i = 0; i < n; ++i) {
        if (pos + 6 > o.size()) {
            return false;
        }
        ChampRequete c;
        c.type = static_cast<TypeChamp>(lit<quint16>(o, pos));
        c.taille = lit<quint16>(o, pos + 2);
        const int k = lit<quint16>(o, pos + 4);
        // Checked here because mid() would quietly return a shorter name.
        if (pos + 6 + k > o.size()) {
            return false;
        }
        c.nom = depuisWin1252(o.mid(pos + 6, k));
        champs.append(c);
        pos += 6 + k;
    }
    return true;
}

QByteArray EncodeLigne(const QVector<ChampRequete>& champs, const QVariantList& valeurs)
{
    QByteArray o;
    for (int i = 0; i < champs.size(); ++i) {
        // value(i) gives an invalid QVariant past the end of the list, so a row with too few
        // values is completed with nulls.
        const QVariant v = valeurs.value(i);
        QByteArray valeur;
        if (!v.isNull()) {
            switch (champs[i].type) {
                case TypeChamp::Chaine:
                    // 0xFFFD bytes of text, the final zero and the presence byte make 0xFFFF, the
                    // largest length the 16-bit prefix can hold.
                    valeur = versWin1252(v.toString()).left(0xFFFD) + '\0';
                    break;
                case TypeChamp::Court:
                case TypeChamp::CourtNonSigne:
                case TypeChamp::Booleen:
                    valeur = QByteArray(2, '\0');
                    // A negative Court keeps its bit pattern: -1 is written as 0xFFFF and read
                    // back as qint16, hence -1 again.
                    ecrit<quint16>(valeur, 0, static_cast<quint16>(v.toInt()));
                    break;
                case TypeChamp::Entier:
                    valeur = QByteArray(4, '\0');
                    ecrit<qint32>(valeur, 0, v.toInt());
                    break;
                default:
                    valeur = QByteArray(8, '\0');
                    ecritReel(valeur, 0, v.toDouble());
                    break;
            }
        }
        QByteArray entete(3, '\0');
        // The length counts the presence byte but not its own two bytes: an Entier has length 5
        // and takes 7 bytes, a null has length 1 and takes 3.
        ecrit<quint16>(entete, 0, static_cast<quint16>(valeur.size() + 1));
        entete[2] = v.isNull() ? '\0' : '\1';
        o.append(entete).append(valeur);
    }
    return o;
}

bool DecodeLigne(const QByteArray& o, const QVector<ChampRequete>& champs, QVariantList& valeurs)
{
    valeurs.clear();
    int pos = 0;
    for (const ChampRequete& c : champs) {
        if (pos + 3 > o.size()) {
            return false;
        }
        const int m = lit<quint16>(o, pos);
        // A length of 0 would leave no room for the presence byte, and would make the size given
        // to mid() below negative, which means "up to the end".
        if (m < 1 || pos + 2 + m > o.size()) {
            return false;
        }
        const bool present = o[pos + 2] != 0;
        const QByteArray valeur = o.mid(pos + 3, m - 1);
        if (!present) {
            valeurs.append(QVariant());
        } else {
            switch (c.type) {
                case TypeChamp::Chaine:
                    // The text stops at its first zero byte, or at the end of the value when there
                    // is none.
                    valeurs.append(depuisWin1252(valeur.left(
                        static_cast<qsizetype>(qstrnlen(valeur.constData(), static_cast<uint>(valeur.size()))))));
                    break;
                case TypeChamp::Court:
                    // A value too short for its type becomes null without refusing the row; the
                    // next field is still found, since the position moves by the length read.
                    valeurs.append(valeur.size() >= 2 ? QVariant(static_cast<int>(lit<qint16>(valeur, 0)))
                                                      : QVariant());
                    break;
                case TypeChamp::CourtNonSigne:
                    valeurs.append(valeur.size() >= 2 ? QVariant(static_cast<int>(lit<quint16>(valeur, 0)))
                                                      : QVariant());
                    break;
                case TypeChamp::Booleen:
                    valeurs.append(valeur.size() >= 2 ? QVariant(lit<quint16>(valeur, 0) != 0) : QVariant());
                    break;
                case TypeChamp::Entier:
                    valeurs.append(valeur.size() >= 4 ? QVariant(lit<qint32>(valeur, 0)) : QVariant());
                    break;
                default:
                    valeurs.append(valeur.size() >= 8 ? QVariant(litReel(valeur, 0)) : QVariant());
                    break;
            }
        }
        pos += m + 2;
    }
    return true;
}

QByteArray EncodeFin(quint16 lignes)
{
    QByteArray o(2, '\0');
    ecrit<quint16>(o, 0, lignes);
    return o;
}

}  // namespace velt::liaison
