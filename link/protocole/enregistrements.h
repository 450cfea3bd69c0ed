#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

namespace velt::liaison {

// The binary records of the terminal link. Strings are fixed-size, zero-padded,
// Windows-1252; a record read from a shorter payload is zero-filled.

struct InfoDemarrage {  // "INFO", 47 bytes
    static constexpr int kTaille = 47;
    qint32 un = 1;
    qint32 CodeSociete = -1;
    qint32 NbLignes = 0;
    qint32 NbAteliers = 0;
    QString NomSociete;
    QByteArray encode() const;
    static InfoDemarrage decode(const QByteArray& octets);
};

struct EtatPosteLien {  // "LST_ETAT", 41 bytes
    static constexpr int kTaille = 41;
    quint16 Code = 0;
    quint16 Famille = 0;
    quint16 SousEtat = 0;
    QString Libelle;
    qint32 Couleur = 0;
    QByteArray encode() const;
    static EtatPosteLien decode(const QByteArray& octets);
};

struct AtelierLien {  // "LST_ATELIER", 59 bytes
    static constexpr int kTaille = 59;
    qint32 Code = 0;
    QString Libelle;
    qint32 NbPoste = 0;
    QByteArray encode() const;
    static AtelierLien decode(const QByteArray& octets);
};

struct Constantes {  // "REQ_CONST", 41 bytes
    static constexpr int kTaille = 41;
    qint32 CouleurCadenceInf = 0;
    qint32 CouleurCadenceSup = 0;
    qint32 CouleurCadenceEgale = 0;
    qint32 CouleurQualiteInf = 0;
    qint32 CouleurQualiteSup = 0;
    qint32 CouleurQualiteEgale = 0;
    quint8 EgaleEnSecondes = 1;
    double BandeSecondes = 0;
    double BandePourcent = 0;
    QByteArray encode() const;
    static Constantes decode(const QByteArray& octets);
};

struct ScenarioManuel {  // "MODIF_SCENARIO_MANUEL", 205 bytes
    static constexpr int kTaille = 205;
    qint32 NPoste = 0;
    QByteArray Trame;  // 200 bytes
    quint8 Extra = 0;
    QByteArray encode() const;
    static ScenarioManuel decode(const QByteArray& octets);
};

// Query results: the header, one row, the end.
enum class TypeChamp : quint16 {
    Chaine = 1,
    Court = 2,
    Entier = 3,
    CourtNonSigne = 4,
    Booleen = 5,
    Reel = 6,
    Monnaie = 7,
    Decimal = 8,
    Date = 9,
    Heure = 10,
    DateHeure = 11,
};
struct ChampRequete {
    TypeChamp type = TypeChamp::Chaine;
    quint16 taille = 0;
    QString nom;
};
QByteArray EncodeEntete(const QVector<ChampRequete>& champs);
// False when the header cannot be read; more than 40 fields is the terminal's limit.
bool DecodeEntete(const QByteArray& octets, QVector<ChampRequete>& champs);
// Dates, times and date-times travel as float64 days since 30/12/1899.
QByteArray EncodeLigne(const QVector<ChampRequete>& champs, const QVariantList& valeurs);
bool DecodeLigne(const QByteArray& octets, const QVector<ChampRequete>& champs, QVariantList& valeurs);
QByteArray EncodeFin(quint16 lignes);

}  // namespace velt::liaison
