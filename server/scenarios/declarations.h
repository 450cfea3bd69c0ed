/*
 * Decodes the raw bytes of a declaration into a small plain record. Each record's lit first brings
 * the payload to its fixed size with aTaille, then reads the fields at constant byte offsets
 * through i32 and f64 and fills the struct by position. The values in the braces must therefore
 * stay in the order of the fields, and each offset is the sum of the sizes before it.
 */
#pragma once

#include "core/octets.h"

#include <QByteArray>

namespace velt::scenarios {

// The declarations a terminal sends (little-endian, packed). A payload shorter
// than its record is completed with zeros.
namespace declaration {

using octets::aTaille;
inline qint32 i32(const QByteArray& o, int offset) { return octets::lit<qint32>(o, offset); }
inline double f64(const QByteArray& o, int offset) { return octets::litReel(o, offset); }

}  // namespace declaration

struct TModifRebut {  // MODIF_REBUT, 8 bytes
    qint32 NPoste = 0;
    qint32 Quantite = 0;
    static TModifRebut lit(const QByteArray& charge)
    {
        // A payload of 4 bytes thus gives its NPoste and a Quantite of 0, not an error.
        const QByteArray o = declaration::aTaille(charge, 8);
        return {declaration::i32(o, 0), declaration::i32(o, 4)};
    }
};

struct TModifEmpreinte {  // MODIF_EMPREINTE, 8 bytes
    qint32 NPoste = 0;
    qint32 NbEmpreinte = 0;
    static TModifEmpreinte lit(const QByteArray& charge)
    {
        const QByteArray o = declaration::aTaille(charge, 8);
        return {declaration::i32(o, 0), declaration::i32(o, 4)};
    }
};

struct TModifEtatPoste {  // MODIF_ETAT_POSTE, 12 bytes
    qint32 NPoste = 0;
    qint32 CodeOF = 0;
    qint32 Etat = 0;
    static TModifEtatPoste lit(const QByteArray& charge)
    {
        const QByteArray o = declaration::aTaille(charge, 12);
        return {declaration::i32(o, 0), declaration::i32(o, 4), declaration::i32(o, 8)};
    }
};

struct TModifChangementOF {  // MODIF_CHANGEMENT_OF, 15 bytes
    qint32 NPoste = 0;
    qint32 CodeOF = 0;
    bool Prepare = false;
    bool Finaliser = false;
    qint32 OFAPasser = 0;
    bool Arret = false;
    static TModifChangementOF lit(const QByteArray& charge)
    {
        const QByteArray o = declaration::aTaille(charge, 15);
        // A negative CodeOF is raised to 0, while OFAPasser passes through as sent. Any nonzero
        // flag byte counts as true. The two flags at 8 and 9 put OFAPasser at offset 10, which is
        // not aligned.
        return {declaration::i32(o, 0),
                std::max<qint32>(0, declaration::i32(o, 4)),
                o[8] != 0,
                o[9] != 0,
                declaration::i32(o, 10),
                o[14] != 0};
    }
};

struct TModifQuantite {  // MODIF_QUANTITE, 32 bytes
    qint32 NPoste = 0;
    qint32 CodeOF = 0;
    qint32 Cartons = 0;
    qint32 CartonsInterm = 0;
    qint32 Pieces = 0;
    double DateEquipe = 0;
    // The -1 holds for a record built without lit; a short payload completed with zeros gives
    // Equipe 0.
    qint32 Equipe = -1;
    static TModifQuantite lit(const QByteArray& charge)
    {
        const QByteArray o = declaration::aTaille(charge, 32);
        return {declaration::i32(o, 0),  declaration::i32(o, 4),  declaration::i32(o, 8), declaration::i32(o, 12),
                declaration::i32(o, 16), declaration::f64(o, 20), declaration::i32(o, 28)};
    }
};

struct TModifEquipeManuel {  // MODIF_EQUIPE_MANUEL, 52 bytes
    qint32 NPoste = 0;
    double DateEquipe = 0;
    qint32 Equipe = 0;
    qint32 CodeOF = 0;
    qint32 Quantite = 0;
    qint32 Cartons = 0;
    qint32 Rebut = 0;
    qint32 Cycles = 0;
    double Valeur1 = 0;
    double Valeur2 = 0;
    static TModifEquipeManuel lit(const QByteArray& charge)
    {
        const QByteArray o = declaration::aTaille(charge, 52);
        // The date takes bytes 4 to 11, six integers follow from 12 to 35, and two doubles at 36
        // and 44 end the 52 bytes.
        return {declaration::i32(o, 0),  declaration::f64(o, 4),  declaration::i32(o, 12), declaration::i32(o, 16),
                declaration::i32(o, 20), declaration::i32(o, 24), declaration::i32(o, 28), declaration::i32(o, 32),
                declaration::f64(o, 36), declaration::f64(o, 44)};
    }
};

}  // namespace velt::scenarios
